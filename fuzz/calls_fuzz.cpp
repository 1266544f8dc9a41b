// The library's streaming calls in an order the fuzzer chooses: feed, next with capacities from 0
// up, finish, move, reset on a decoder; encode, finish with buffers from 0 up, move, reset on an
// encoder. Nothing may crash, nothing fed or taken may be lost, and what the objects give must
// equal what the whole-buffer helpers give for exactly the text or bytes they took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder_text.h"
#include "fuzz_kernels.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// The operations, one byte each, then the text or bytes they work on.
struct Script {
  std::string_view ops, data;
  explicit Script(std::string_view input) {
    const std::size_t count =
        input.empty() ? 0 : std::min<std::size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
    ops = input.substr(input.empty() ? 0 : 1, count);
    data = input.substr(input.empty() ? 0 : 1 + count);
  }
};

struct DecoderRun {
  vimbro::Decoder decoder;
  std::string accepted;  // every piece feed() took since the last reset
  std::vector<vimbro::Section> sections;
  std::string bytes;
  bool finished = false, stopped = false, drained = false;
  std::vector<char> out = std::vector<char>(256);

  void handle(const vimbro::Event& event, std::size_t capacity) {
    switch (event.kind) {
      case vimbro::EventKind::kSectionStart:
        bytes.clear();
        break;
      case vimbro::EventKind::kBytes:
        check(event.size > 0 && event.size <= capacity);
        bytes.append(out.data(), event.size);
        break;
      case vimbro::EventKind::kSectionEnd:
        sections.push_back({std::string(decoder.name()), bytes, 0, {}, {}, {}, {}});
        break;
      case vimbro::EventKind::kFault:
        if (event.fault.problem == vimbro::Problem::kNoBuffer) {
          check(capacity == 0);
          stopped = true;
        }
        break;
      case vimbro::EventKind::kFinished:
        check(finished || stopped);
        drained = true;
        break;
      case vimbro::EventKind::kNeedInput:
        check(decoder.unread() == 0);
        break;
    }
  }

  void next(std::size_t capacity) {
    handle(decoder.next(capacity ? out.data() : nullptr, capacity), capacity);
  }

  // What it gave must be what the decoder alone finds in what it took at once: all of it when it was read to
  // the end, the first sections when it stopped early.
  void compare() const {
    const vimbro::DecodedText whole = testkit::decoder_text(accepted);
    check(sections.size() <= whole.sections.size());
    if (drained && !stopped) check(sections.size() == whole.sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i)
      check(sections[i].name == whole.sections[i].name && sections[i].bytes == whole.sections[i].bytes);
  }

  void restart() {
    accepted.clear();
    sections.clear();
    bytes.clear();
    finished = stopped = drained = false;
  }
};

void run_decoder(const Script& script) {
  DecoderRun run;
  std::string_view text = script.data;
  for (const char op_byte : script.ops) {
    const auto op = static_cast<unsigned char>(op_byte);
    const std::size_t size = op >> 3;
    switch (op & 7) {
      case 0:
      case 1: {
        const std::string_view piece = text.substr(0, size * size + 1);
        const bool may = run.decoder.unread() == 0 && !run.finished && !run.stopped;
        const bool took = run.decoder.feed(piece);
        check(took == may);
        if (took) {
          run.accepted.append(piece);
          text.remove_prefix(piece.size());
        }
        break;
      }
      case 2:
      case 3:
        run.next(size * 9);  // 0, 9, ... 279: below, at and above a line's bytes
        break;
      case 4:
        run.decoder.finish();
        run.finished = true;
        break;
      case 5: {
        vimbro::Decoder moved = std::move(run.decoder);
        // NOLINTNEXTLINE(bugprone-use-after-move): the empty decoder must refuse everything.
        check(!run.decoder.feed("x") && run.decoder.unread() == 0 && run.decoder.name().empty());
        check(run.decoder.next(run.out.data(), run.out.size()).kind == vimbro::EventKind::kFinished);
        run.decoder = std::move(moved);
        break;
      }
      case 6:
        run.compare();
        run.decoder.reset();
        run.restart();
        break;
      default:
        break;
    }
  }
  // Read to the end, unless it stopped.
  while (run.decoder.unread() > 0 && !run.stopped) run.next(run.out.size());
  run.decoder.finish();
  run.finished = true;
  while (!run.drained) run.next(run.out.size());
  run.compare();
}

void run_encoder(const Script& script) {
  std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("calls");
  std::string taken, text;
  bool finishing = false, done = false;
  std::vector<char> out(300);
  std::string_view bytes = script.data;
  for (const char op_byte : script.ops) {
    const auto op = static_cast<unsigned char>(op_byte);
    const std::size_t size = op >> 3;
    switch (op & 7) {
      case 0:
      case 1: {
        const std::string_view chunk = bytes.substr(0, size * size + 1);
        const vimbro::EncodeResult result = encoder->encode(chunk, out.data(), size * 9);
        check(result.written <= size * 9 && result.consumed <= chunk.size());
        check((result.status == vimbro::EncodeStatus::kRefused) == finishing);
        check(result.status != vimbro::EncodeStatus::kDone || result.consumed == chunk.size());
        taken.append(chunk.substr(0, result.consumed));
        text.append(out.data(), result.written);
        bytes.remove_prefix(result.consumed);
        break;
      }
      case 2: {
        const vimbro::EncodeResult result = encoder->finish(out.data(), size * 3);
        check((result.status == vimbro::EncodeStatus::kRefused) == done && result.consumed == 0);
        text.append(out.data(), result.written);
        finishing = true;
        done = done || result.status == vimbro::EncodeStatus::kDone;
        check(encoder->finished() == done);
        break;
      }
      case 3: {
        vimbro::Encoder moved = std::move(*encoder);
        // NOLINTNEXTLINE(bugprone-use-after-move): the empty encoder must refuse everything.
        check(encoder->encode("x", out.data(), out.size()).status == vimbro::EncodeStatus::kRefused);
        check(encoder->finished() && encoder->name().empty());
        *encoder = std::move(moved);
        break;
      }
      case 4:
        encoder->reset();
        taken.clear();
        text.clear();
        finishing = done = false;
        break;
      default:
        break;
    }
  }
  while (!done) {
    const vimbro::EncodeResult result = encoder->finish(out.data(), out.size());
    text.append(out.data(), result.written);
    done = result.status == vimbro::EncodeStatus::kDone;
  }
  check(encoder->bytes_in() == taken.size());
  check(text == vimbro::encode("calls", taken));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::require_kernels_as_asked("calls_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  // The first byte's lowest bit chooses the object, the rest of it the number of operations.
  const Script script(input.substr(1));
  if (static_cast<unsigned char>(input[0]) & 1)
    run_encoder(script);
  else
    run_decoder(script);
  return 0;
}
