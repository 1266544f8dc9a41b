// A whole text through the streaming decoder alone, no repairer or joiner beside it: its sections
// that passed every check (copies and parts' pieces among them) and its faults, as a reader
// that knows nothing of repair data or parts takes them. (vimbro::decode() reads as the receiver
// does.)
#pragma once

#include <string>
#include <string_view>

#include "vimbro/decoder.h"
#include "vimbro/format.h"

namespace testkit {

inline vimbro::DecodedText decoder_text(std::string_view text) {
  vimbro::DecodedText result;
  vimbro::Decoder decoder;
  std::string bytes;
  std::size_t header_line = 0;
  std::string out(64 * vimbro::kLineBytes, '\0');
  (void)decoder.feed(text);  // a new decoder takes its first piece
  decoder.finish();
  for (;;) {
    const vimbro::Event event = decoder.next(out.data(), out.size());
    switch (event.kind) {
      case vimbro::EventKind::kSectionStart:
        bytes.clear();
        header_line = event.line;
        break;
      case vimbro::EventKind::kBytes:
        bytes.append(out.data(), event.size);
        break;
      case vimbro::EventKind::kSectionEnd: {
        vimbro::Section section;
        section.name = std::string(decoder.name());
        section.bytes = bytes;
        section.line = header_line;
        section.repairs = decoder.repairs();
        section.check = event.check;
        result.sections.push_back(std::move(section));
        break;
      }
      case vimbro::EventKind::kFault:
        result.faults.push_back(event.fault);
        break;
      case vimbro::EventKind::kNeedInput:
      case vimbro::EventKind::kFinished:
        return result;
    }
  }
}

}  // namespace testkit
