// The files in parts (vimbro-encode --part-size) that one run of vimbro-decode joins, over every
// input: each file's joiner with its scratch files, the faults held for its parts, and the joined
// file written, or why it could not be, told.
//
// A file is joined as soon as its last piece and parity have come; one still missing pieces when
// the inputs end is rebuilt from its parity where that suffices. Faults that came after a part's
// prelude and before its section ended are held for that part's file: dropped, with its rebuilt
// parts named, when it is rebuilt from the parity, told before its own message otherwise (also
// when every part came whole: they concern a copy of a part).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "vimbro/format.h"
#include "written.h"

namespace decode_tool {

class Joins {
 public:
  // sections_started counts the sections over every input (a file's parts count as one), for
  // -o, which names one output; written, the files written over every input.
  Joins(const Options& options, WrittenFiles& written, std::size_t& sections_started);
  ~Joins();
  Joins(const Joins&) = delete;
  Joins& operator=(const Joins&) = delete;

  // A section starts whose prelude says it is a part (place, from the decoder) under the header
  // name header_name, at where ("INPUT:LINE"): false when it cannot be joined (its header name
  // does not end in its number), to be decoded as any section.
  bool start(std::string_view header_name, const vimbro::PartPlace& place, const std::string& where);
  void add(const char* bytes, std::size_t size);
  // The section passed every check; checked: its envelope checked it. listing: what -c prints
  // for it. Its file is joined when it is whole.
  void end(bool checked, const std::string& listing);
  void abandon();
  // A fault (message: its whole line) after the prelude at place.
  void hold(const vimbro::PartPlace& place, std::string message);
  // The inputs have ended: every file not yet joined is joined, rebuilt or told missing.
  void finish();
  // The worst status of what was told.
  int status() const { return status_; }

 private:
  struct Join;
  void report(const std::string& message);
  // Joins the file and writes it, or tells why not.
  void complete(Join& join);
  void deliver(Join& join, const std::string& what, bool rebuilt);

  const Options& options_;
  WrittenFiles& written_;
  std::size_t& sections_started_;
  std::vector<std::unique_ptr<Join>> joins_;
  Join* open_ = nullptr;
  std::string open_where_;
  vimbro::PartPlace open_place_{};
  // Faults held for files whose parts have not started yet.
  struct Held {
    vimbro::PartPlace place;
    std::string message;
  };
  std::vector<Held> pending_;
  int status_ = 0;
};

}  // namespace decode_tool
