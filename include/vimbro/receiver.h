// The receiver: the one place where the rules of receiving are written. Text in pieces, from one
// input or several; out come events that already carry their outcome: a section checked (or a
// copy of one taken before), a file rebuilt from its repair data, a file joined from its parts, a
// fault that nothing answered.
//
// A receiver reads the text through a Decoder (decoder.h) and, beside it, a Repairer (repair.h)
// over the same pieces, and joins parts with a Joiner (join.h) for each file. What must wait (the
// lines of a section with repair data until its repair data has ended, a file rebuilt from them,
// the pieces of a file in parts) is held in the caller's Store (store.h). The rules:
//   - A section's bytes come as they are decoded (kBytes, after kSectionStart) and count only
//     once its kSectionEnd comes; a section that fails ends in kFault, or, when its repair data
//     may still rebuild it, in kSectionHeld: its bytes count for nothing, and what becomes of it
//     comes later (a kFile, or its faults).
//   - A fault in the lines of a section whose prelude announced repair data waits for the end of
//     that repair data: a rebuild answers it (kFile, rebuilt), or it is told then, with why the
//     rebuild failed. A section that the decoder took whole is never rebuilt too: no section goes
//     out twice, and a fault among its other lines (a trailer doubled, its repair data damaged)
//     is told as found.
//   - A copy is a copy only when its name and its check value (a classic section: its bytes,
//     under a digest keyed by the caller) agree with a section taken before from the same input;
//     only a framed section (a quoted reply) is looked at as one. kSectionEnd says which section
//     it is a copy of, and a caller keeps its bytes once.
//   - A part of a file (its prelude says so) goes to its file's join, never out as a section of
//     its own: kPart tells what became of it, kFile the file once every piece is there or rebuilt
//     from the parity (or, at the end of every input, why it is not). Faults after a part's
//     prelude, before its section ended, are its file's: answered when the parity rebuilds the
//     file, told before the file's own report otherwise.
//   - A section named as a part of a file (NAME.003, NAME.003.parity) whose prelude did not come
//     waits in the store: a file joined from parts takes it where its name, size and check fit
//     (a part whose prelude was lost is no stray piece beside the file); at the end a section
//     that none took comes as a kFile of its own.
//   - A rebuilt or joined file comes between sections (never while a section's bytes are coming),
//     its bytes through read_file() until the next call of next().
//
//   vimbro::MemoryStore memory;
//   vimbro::Receiver receiver(memory.store());
//   for each input:  feed its pieces, draining next() to kNeedInput after each;
//                    finish_input() (or finish() after the last), draining to kInputDone / kFinished
//
// Contract. The receiver does no I/O (the store's calls do it) and never throws for bad text or
// misuse; it allocates as it reads (a section's held faults, the tables of a rebuild, a join's
// state), within bounds that repair.h and join.h state. Misuse is refused: feed() over an unread
// piece, after finish() or before the kInputDone of finish_input() has been handed out returns
// false; next() with no room is a kFault (kNoBuffer) that stops the receiver. A store call that
// fails ends what it held with a report that says so, never with other bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "api.h"
#include "decoder.h"
#include "join.h"
#include "repair.h"
#include "store.h"

namespace vimbro {

struct ReceiveOptions {
  // Parts are joined into their files; false: each part is a section of its own (its piece), as a
  // reader that knows nothing of parts takes it.
  bool join = true;
  // The key of the digests that tell a classic section's copy (draw it at random for each run, so
  // that no text can be made to look like a copy of another); a caller that never meets a hostile
  // text may leave it.
  std::array<std::uint64_t, 8> copy_key{{0x243F6A8885A308D3U, 0x13198A2E03707344U, 0xA4093822299F31D0U,
                                         0x082EFA98EC4E6C89U, 0x452821E638D01377U, 0xBE5466CF34E90C6CU,
                                         0xC0AC29B7C97C50DDU, 0x3F84D5B5B5470917U}};
};

enum class ReceivedKind {
  kNeedInput,     // every piece fed is read: feed() more, or finish_input() / finish()
  kSectionStart,  // a section whose bytes follow: name(), repairs(); may_be_copy
  kBytes,         // size decoded bytes of that section at the start of the buffer
  kSectionEnd,    // it passed every check: check, check_line; copy_of
  kSectionHeld,   // it failed, and its repair data may yet rebuild it: its bytes count for nothing
  kPart,          // a part's section ended: name() its header name, part(), taken, size, check
  kFault,         // fault: nothing answered it; an open section is abandoned
  kFile,          // file(): a file rebuilt or joined, or why it is not; when whole, read_file()
  kInputDone,     // after finish_input(): the next input may be fed (lines count from 1 again)
  kFinished,      // after finish(): nothing more comes
  kReread,        // after finish_input() or finish() of an input marked rereadable(): faults in
                  // it may be answered by its repair data: feed it again from its start, then
                  // call the same again (or call it at once: the faults are told)
};

struct Received {
  ReceivedKind kind = ReceivedKind::kNeedInput;
  std::size_t size = 0;   // kBytes: bytes placed in the buffer; kPart: the section's bytes
  std::size_t line = 0;   // the line it belongs to, in the input it came from
  std::size_t input = 0;  // that input, from 0 (finish_input() counts them)
  Fault fault{};          // kFault
  SectionCheck check = SectionCheck::kNotChecked;  // kSectionEnd, kPart
  std::size_t check_line = 0;                      // kSectionEnd, kPart
  std::size_t copy_of = 0;   // kSectionEnd: the header line of the section it is a copy of, or 0
  bool may_be_copy = false;  // kSectionStart: framed and named as a section taken before, or named
                             // as a file rebuilt before in this input
  // kSectionStart: its prelude announced repair data, so that a failure may end in kSectionHeld
  // (a caller that cannot take bytes back, a stream, holds it until its kSectionEnd).
  bool repairable = false;
  PartTaken taken = PartTaken::kTaken;  // kPart
};

// What became of a file that waited in the store.
struct ReceivedFile {
  // kSection: a section of its own that waited in the store because its name was that of a part
  // of a file (NAME.003) without the part's prelude: none of the files joined took it.
  enum class Source { kRebuilt, kJoined, kSection };
  Source source = Source::kRebuilt;
  bool whole = false;  // its bytes are in the store, and its size and check value hold
  std::string name;    // the header name (rebuilt), or the joined file's name
  std::uint64_t size = 0;
  std::size_t line = 0;   // the header line of the section (rebuilt), of its first part (joined)
  std::size_t input = 0;  // where that line stands
  RepairReport repair;    // kRebuilt
  JoinReport join;        // kJoined
  SectionCheck check = SectionCheck::kChecked;  // kSection: what its envelope checked
  bool store_failed = false;                    // a store call failed: nothing of it is whole
};

class VIMBRO_API Receiver {
 public:
  explicit Receiver(Store store, ReceiveOptions options = {});
  ~Receiver();
  Receiver(Receiver&&) noexcept;
  Receiver& operator=(Receiver&&) noexcept;

  // The next piece of the current input, read in place (as Decoder::feed()): it must stay
  // unchanged until next() says kNeedInput. False when refused (see the contract).
  [[nodiscard]] bool feed(std::string_view text) noexcept;
  bool feed(std::string&& text) = delete;
  // The current input can be fed again from its start (a file, not a stream), said before its
  // first piece: no repairer reads beside the decoder, which costs nothing for a text that needs
  // no rebuild; kReread asks for the input again when one may. A section rebuilt then comes at
  // the end of its input, after the others.
  void rereadable() noexcept;
  // The current input ends and another follows: after kInputDone, feed() starts it.
  void finish_input() noexcept;
  // The last input ends: files whose parts are not all there are rebuilt or told; then
  // kFinished. Right after a kInputDone, with nothing fed since, no input more is counted (a
  // caller that learns only after an input that it was the last; feed an empty piece to end an
  // input that is empty, which then has no section).
  void finish() noexcept;

  // The next event; bytes go to out (capacity bytes), as Decoder::next().
  Received next(char* out, std::size_t capacity);

  // The section of the events handed out (as the Decoder's name(), repairs() and part()).
  std::string_view name() const noexcept;
  Repairs repairs() const noexcept;
  PartPlace part() const noexcept;
  // The file of the last kFile, until the next call of next().
  const ReceivedFile& file() const noexcept;
  // Reads size bytes of that file at offset; false when it is not whole, the range is past its
  // end, or the store failed.
  bool read_file(std::uint64_t offset, void* bytes, std::size_t size);

 private:
  class State;
  std::unique_ptr<State> state_;
};

// The file's report in the words of vimbro-decode -c, after "NAME: ": "3,001 bytes, checked;
// rebuilt lines 10-15 from the repair data (6 of 20 lines that it can rebuild)", "12 parts
// joined", "parts 3 and 7 of 12 missing".
VIMBRO_API std::string describe(const ReceivedFile& file);

}  // namespace vimbro
