// The files that one run of vimbro-decode wrote, so that a later section of the same run never
// replaces one of them: -f is for files that were there before the run. A later section of the
// same name and the same bytes (the same text given twice) is no conflict; its bytes are compared
// with the file as it was written, read back block by block.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "block_reader.h"

namespace decode_tool {

class WrittenFiles {
 public:
  // destination (as the section's name gave it) was committed from place ("INPUT:LINE").
  void add(const std::string& destination, const std::string& place) { places_[destination] = place; }
  // Where destination was written from in this run, or nothing.
  const std::string* written_from(const std::string& destination) const {
    const auto found = places_.find(destination);
    return found == places_.end() ? nullptr : &found->second;
  }

 private:
  std::map<std::string, std::string> places_;
};

// The bytes of a section held against a file, as they come. Its block is made only for a section
// that needs it.
class SameBytes {
 public:
  // False when the file cannot be opened (it then differs from every section).
  bool open(const std::string& path);
  void add(const char* data, std::size_t size);
  // Whether every byte agreed and the file has no more: to be asked once, at the section's end.
  bool same();

 private:
  std::unique_ptr<tools::BlockReader> reader_;
  std::string_view block_;
  bool differs_ = false;
};

}  // namespace decode_tool
