// One input of vimbro-decode: its sections decoded into files, standard output or nothing (-c).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "copies.h"
#include "input.h"
#include "joins.h"
#include "options.h"
#include "output.h"
#include "platform/scratch.h"
#include "progress.h"
#include "scratch_store.h"
#include "vimbro/decoder.h"
#include "written.h"

namespace decode_tool {

inline constexpr int kAllDecoded = 0;
inline constexpr int kSectionFailed = 1;
inline constexpr int kTrouble = 2;

void say(const std::string& message);

class Run {
 public:
  // sections_started counts the sections over every input, for -o, which names one output;
  // written, the files written over every input; joins, the files in parts joined over every
  // input; progress, the text read over every input.
  Run(const Options& options, const std::string& input, std::size_t& sections_started, WrittenFiles& written,
      Joins& joins, tools::Progress& progress);

  // Reads the input to its end; returns the exit status for it.
  int decode(tools::BlockReader& reader);

 private:
  // Handles the decoder's events until it needs more input or has finished.
  void take_events();
  // "INPUT:LINE", or "INPUT" for line 0.
  std::string where(std::size_t line) const;
  void report(std::size_t line, const std::string& what);
  // A section that cannot be written: reported at once, or, for a section that may be a quoted
  // copy, at its end when it is none.
  void refuse(std::size_t line, const std::string& what);
  // The bytes of a kBytes event are at place.
  void handle(const vimbro::Event& event, const char* place);
  void begin_section(std::size_t line);
  // Opens the output of the section named name, whose header is at line: writing_ (or
  // comparing_, for a file this run wrote), or told why not.
  void open_output(std::string_view name, std::size_t line);
  void commit_output(std::size_t line);
  // A section held for a stream: its bytes into the scratch file, and out once it is checked.
  void hold(const char* bytes, std::size_t size, std::size_t line);
  void send_held(std::size_t line);
  // The faults held for sections that announced repair data, at the end of the input: those
  // sections rebuilt from the input read again, or the faults told.
  struct Held {
    std::size_t line;
    std::string what;
  };
  void rebuild_held();
  std::vector<std::size_t> held_lines() const;
  // The faults held for the section of rebuilt, taken out of held_.
  std::vector<Held> take_held(const vimbro::RepairReport& rebuilt);
  // A section's report, with the faults held for it and its file's bytes through read_file (as
  // ScratchFile::read_at); scratch_error: the store's first error, for a report kStoreFailed.
  using FileReader = std::function<int(std::uint64_t offset, void* data, std::size_t size)>;
  void take_rebuilt(const vimbro::RepairReport& rebuilt, int scratch_error, std::vector<Held>& faults,
                    const FileReader& read_file);
  void end_section(const vimbro::Event& event);
  // Stops writing the section after a write error at line, and tells it.
  void write_failed(std::size_t line, int error);

  const Options& options_;
  const std::string input_;
  const std::string shown_input_;
  std::size_t& sections_started_;
  WrittenFiles& written_;
  Joins& joins_;
  // The prelude of the last part whose section ended: a fault after it is none of that part's.
  vimbro::PartPlace ended_part_{};
  // A section named as a file that this run wrote: its bytes are held against that file's.
  bool comparing_ = false;
  // Whether the input can be read again and a rebuilt section written: see rebuild_held().
  const bool rereadable_;
  SameBytes same_bytes_;
  std::string destination_;
  tools::Progress& progress_;
  vimbro::Decoder decoder_;
  tools::Output output_;
  // Where the bytes that are not written go: a unit's worth.
  std::vector<char> scratch_ = std::vector<char>(tools::UnitBuffer::kUnit);
  std::string shown_destination_;
  std::size_t section_bytes_ = 0;
  bool writing_ = false;
  Copies copies_;
  bool may_be_copy_ = false;  // a framed section named as one decoded before
  std::size_t header_line_ = 0;
  std::string refused_;  // why the section that may be a copy cannot be written
  int status_ = kAllDecoded;
  std::vector<Held> held_;
  // The header lines of the sections that ended checked after a prelude that announced repair
  // data: a rebuild of one of them would give it twice, so the faults held in its lines are told
  // instead.
  std::vector<std::size_t> delivered_;
  // The reports of sections rebuilt from a stream, with their files, waiting for its end.
  struct Waiting {
    vimbro::RepairReport report;
    std::uint64_t at;  // where its file starts in waiting_file_
    std::vector<Held> faults;
    int error;  // of the scratch files, or of the copy into waiting_file_
  };
  std::vector<Waiting> waiting_;
  platform::ScratchFile waiting_file_;
  std::uint64_t waiting_size_ = 0;
  platform::ScratchFile held_bytes_;
  std::uint64_t held_size_ = 0;
  bool holding_ = false;
  bool joining_ = false;  // the section is a part, given to joins_
};

}  // namespace decode_tool
