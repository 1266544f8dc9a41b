// The damage campaign through the receiver: random files in one text (a run of sections, with
// or without repair data, or a file in parts), damaged at random and perhaps put through a
// channel (quoted, folded, its line ends changed), fed in random pieces. Whatever the damage,
// every section that the receiver takes as checked and every file it rebuilds or joins has the
// very name and bytes of a file that was encoded, and none comes twice but where the damaged
// text holds its header twice: the exact file or a fault, never other bytes.
//
// The input: a byte of options (what the text is, the channel), a byte of repair data (1 to 40
// %), a byte with the number of damages (up to 7), a byte that seeds the pieces, five bytes per
// damage (what and where), and the rest is the files' bytes, split in up to three.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_kernels.h"
#include "part_texts.h"
#include "text_damage.h"
#include "vimbro/encoder.h"
#include "vimbro/parts.h"
#include "vimbro/receiver.h"

namespace {

std::string through_channel(const std::string& text, unsigned channel) {
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(from, stop - from);
    from = stop;
    switch (channel) {
      case 1:  // a reply quotes every line
        out += "> " + line;
        break;
      case 2:  // a terminal cuts at 40
      {
        std::string body = line;
        std::string ending;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
          ending.insert(ending.begin(), body.back());
          body.pop_back();
        }
        for (std::size_t at = 0; at < body.size() || at == 0; at += 40) {
          out += body.substr(at, 40) + (ending.empty() && at + 40 >= body.size() ? "" : "\r\n");
          if (body.empty()) break;
        }
        break;
      }
      case 3:  // CR LF became LF
        if (line.size() >= 2 && line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
        out += line;
        break;
      default:
        out += line;
    }
  }
  return out;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::require_kernels_as_asked("receive_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 4) return 0;
  const unsigned options = static_cast<unsigned char>(input[0]);
  const unsigned percent = 1 + static_cast<unsigned char>(input[1]) % 40;
  const std::size_t damages = static_cast<unsigned char>(input[2]) % 8;
  std::mt19937 random(static_cast<unsigned char>(input[3]));
  input.remove_prefix(4);
  std::vector<std::pair<unsigned char, std::uint32_t>> steps;
  for (std::size_t i = 0; i < damages && input.size() >= 5; ++i) {
    std::uint32_t place = 0;
    for (int b = 1; b <= 4; ++b) place = place << 8 | static_cast<unsigned char>(input[b]);
    steps.emplace_back(static_cast<unsigned char>(input[0]), place);
    input.remove_prefix(5);
  }
  // The files: up to three, named apart.
  std::map<std::string, std::string> files;
  const std::size_t count = 1 + options % 3;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = input.size() * i / count;
    const std::size_t to = input.size() * (i + 1) / count;
    names.push_back("f" + std::to_string(i) + ".bin");
    files[names.back()] = std::string(input.substr(from, to - from));
  }
  std::string text;
  std::map<std::string, std::string> pieces;
  const unsigned kind = (options >> 2) % 3;
  if (kind == 2) {
    // One file in parts, with parity across them.
    const std::string bytes = files[names[0]];
    files = {{names[0], bytes}};
    const unsigned parity = percent % 25;
    for (const std::string& part : testkit::part_texts(names[0], bytes, 900, parity)) text += part;
    // A part whose prelude was lost reads as a section of its own: its piece, exact, is no
    // other bytes (the file that cat joins from the pieces).
    if (std::optional<vimbro::PartsPlan> plan =
            vimbro::PartsPlan::create(names[0], bytes.size(), 900, parity)) {
      plan->add(bytes.data(), bytes.size());
      if (plan->close()) {
        for (std::uint64_t i = 1; i <= plan->parts(); ++i) {
          pieces[plan->piece_name(i)] = bytes.substr(plan->piece_offset(i), plan->piece_size(i));
          if (plan->has_parity(i)) pieces[plan->parity_name(i)] = std::string(plan->parity_bytes(i));
        }
      }
    }
  } else {
    for (std::size_t i = 0; i < count; ++i) {
      vimbro::EncodeOptions encode;
      encode.section = i + 1;
      encode.sections = count;
      encode.repair = kind == 1 ? percent : 0;
      encode.size = files[names[i]].size();
      text += *vimbro::encode(names[i], files[names[i]], encode);
    }
  }
  if (text.empty()) return 0;
  for (const auto& [what, place] : steps) fuzz::damage(text, what, place);
  text = through_channel(text, (options >> 4) % 4);

  vimbro::MemoryStore memory;
  vimbro::Receiver receiver(memory.store());
  std::vector<char> out(1 + random() % 700);
  std::map<std::string, std::size_t> delivered;
  std::string bytes;
  const auto deliver = [&](const std::string& name, const std::string& got) {
    const std::string* sent = nullptr;
    if (const auto file = files.find(name); file != files.end()) sent = &file->second;
    if (const auto piece = pieces.find(name); piece != pieces.end()) sent = &piece->second;
    if (sent == nullptr || *sent != got) std::abort();  // other bytes, or another name
    // Twice only where the damaged text holds its header twice (a joined file, or a section
    // whose header was rebuilt: once).
    const std::size_t headers =
        kind == 2 ? 1
                  : std::max<std::size_t>(1, count_of(text, "+++ZQFile: " + name + "\r") +
                                                 count_of(text, "+++ZQFile: " + name + "\n"));
    if (++delivered[name] > headers) std::abort();
  };
  const auto drain = [&] {
    for (;;) {
      const vimbro::Received event = receiver.next(out.data(), out.size());
      switch (event.kind) {
        case vimbro::ReceivedKind::kNeedInput:
        case vimbro::ReceivedKind::kReread:
        case vimbro::ReceivedKind::kInputDone:
        case vimbro::ReceivedKind::kFinished:
          return;
        case vimbro::ReceivedKind::kSectionStart:
          bytes.clear();
          break;
        case vimbro::ReceivedKind::kBytes:
          bytes.append(out.data(), event.size);
          break;
        case vimbro::ReceivedKind::kSectionEnd:
          if (event.check == vimbro::SectionCheck::kChecked && event.copy_of == 0)
            deliver(std::string(receiver.name()), bytes);
          break;
        case vimbro::ReceivedKind::kFile: {
          const vimbro::ReceivedFile& file = receiver.file();
          // (A section that waited as a part is held to its bytes only when its envelope checked
          // it, as any section is.)
          if (!file.whole || (file.source == vimbro::ReceivedFile::Source::kSection &&
                              file.check != vimbro::SectionCheck::kChecked))
            break;
          std::string whole(file.size, '\0');
          if (!receiver.read_file(0, whole.data(), whole.size())) std::abort();
          deliver(file.name, whole);
          break;
        }
        default:
          break;
      }
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % 4096, text.size() - at);
    if (!receiver.feed(std::string_view(text).substr(at, chunk))) std::abort();
    drain();
    at += chunk;
  }
  receiver.finish();
  drain();
  if (memory.held() != 0) std::abort();  // nothing left in the store at the end
  // Undamaged and unchanged by a channel, every file comes, and once.
  if (steps.empty() && (options >> 4) % 4 == 0)
    for (const auto& [name, sent] : files)
      if (delivered[name] != 1) std::abort();
  return 0;
}
