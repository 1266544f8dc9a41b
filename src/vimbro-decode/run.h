// One run of vimbro-decode: every input read through the library's receiver, whose events say
// what became of each section and file; here they are written to files, standard output or
// nothing (-c), and told in the tool's words. The rules of receiving (what a rebuild answers,
// what a copy is, when a joined file is whole) are the receiver's; this file keeps the tool's own
// part: where each file goes, what may be replaced, what a stream may be sent, and the messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "options.h"
#include "output.h"
#include "platform/scratch.h"
#include "progress.h"
#include "scratch_areas.h"
#include "vimbro/receiver.h"
#include "written.h"

namespace decode_tool {

inline constexpr int kAllDecoded = 0;
inline constexpr int kSectionFailed = 1;
inline constexpr int kTrouble = 2;

void say(const std::string& message);

class Run {
 public:
  Run(const Options& options, tools::Progress& progress);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Reads every input of the options in turn, as if each were alone on its command line but for
  // the parts of a file, which are joined over all of them; returns the worst exit status.
  int decode();

 private:
  // Reads one input to its end (opened, as given on the command line); false after a read error.
  bool decode_input(const std::string& input);
  // Ends the input being read (the run, when last), reading it again when the receiver asks.
  void end_input(bool last);
  // Handles the receiver's events until it needs more input or has ended the input or the run.
  vimbro::ReceivedKind take_events();
  void handle(const vimbro::Received& event, const char* place);

  // "INPUT:LINE", or "INPUT" for line 0, of the input-th input read.
  std::string where(std::size_t input, std::size_t line) const;
  void report(const std::string& message);
  void report(std::size_t input, std::size_t line, const std::string& what);
  // A note, not a fault (a repair, a rebuild, a check of an unknown kind): said unless -q.
  void note(const std::string& message) const;
  // A section that cannot be written: reported at once, or, for a section that may be a quoted
  // copy, at its end when it is none.
  void refuse(std::size_t line, const std::string& what);

  void begin_section(const vimbro::Received& event);
  void end_section(const vimbro::Received& event);
  void part_ended(const vimbro::Received& event);
  void file_ready(const vimbro::Received& event);
  void rebuilt_file(const vimbro::ReceivedFile& file, std::size_t ordinal);
  // A section named as a part that no file took, which waited in the receiver's store.
  void waited_section(const vimbro::ReceivedFile& file, std::size_t ordinal);
  void joined_file(const vimbro::ReceivedFile& file, std::size_t ordinal);
  // The file of the last kFile, from the receiver's store, into the destination opened for it
  // (writing_ or comparing_); false after a failure, which is told (a store's that failed after
  // scratch_words, a joined file's write error without a line, as it concerns no one line).
  bool copy_file(const vimbro::ReceivedFile& file, std::size_t line, const std::string& scratch_words);

  // Opens the output of a section or file named name, the ordinal-th of the run, whose header is
  // at line: writing_ (or comparing_, for a file this run wrote), or told why not.
  void open_output(std::string_view name, std::size_t line, std::size_t ordinal);
  void commit_output(std::size_t line);
  // A section held for a stream: its bytes into the scratch file, and out once it is checked.
  void hold(const char* bytes, std::size_t size, std::size_t line);
  void send_held(std::size_t line);
  // Stops writing after a write error at line, and tells it.
  void write_failed(std::size_t line, int error);
  // Whether destination is one of the inputs (a link to one, another name of it): its decoded
  // bytes would replace the text they came from, -f or not.
  bool is_an_input(const std::string& destination) const;
  // Whether the destination of the section is a file this run wrote, and its bytes were the same.
  void compared(std::size_t line, const std::string& shown_name);

  const Options& options_;
  tools::Progress& progress_;
  ScratchAreas areas_;
  vimbro::Receiver receiver_;
  std::vector<std::string> shown_inputs_;  // of the inputs read, in turn
  std::size_t input_ = 0;                  // the one being read
  std::string input_path_;                 // as given on the command line
  bool discarding_ = false;                // its read failed: its events are no news
  int status_ = kAllDecoded;

  // The sections over every input, for -o, which names one output; each section's place among
  // them by its header (input, line), and each joined file's by its name.
  std::size_t sections_started_ = 0;
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> ordinals_;
  std::vector<std::pair<std::string, std::size_t>> file_ordinals_;
  WrittenFiles written_;

  // The section being read.
  tools::Output output_;
  std::vector<char> scratch_ = std::vector<char>(tools::UnitBuffer::kUnit);
  std::string destination_;
  std::string shown_destination_;
  std::size_t header_line_ = 0;
  std::size_t section_bytes_ = 0;
  bool writing_ = false;
  bool comparing_ = false;  // named as a file this run wrote: its bytes are held against it
  SameBytes same_bytes_;
  bool may_be_copy_ = false;
  std::string refused_;  // why the section that may be a copy cannot be written
  platform::ScratchFile held_bytes_;
  std::uint64_t held_size_ = 0;
  bool holding_ = false;
};

}  // namespace decode_tool
