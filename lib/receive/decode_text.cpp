// decode(): a whole text through one receiver over a store in memory, its files and faults
// gathered as they come.
#include <string>
#include <string_view>
#include <vector>

#include "vimbro/decoder.h"
#include "vimbro/format.h"
#include "vimbro/receiver.h"
#include "vimbro/store.h"

namespace vimbro {

// Feeds the whole text to one receiver, ends the input at once, then pulls events until none are
// left. A section's bytes gather between its start and end events and become a Section unless it
// is a copy. Files that the receiver rebuilt, joined or kept aside are read back from the memory
// store.
DecodedText decode(std::string_view text) {
  DecodedText result;
  MemoryStore memory;
  // The receiver calls into memory through a pointer, even from its destructor to release areas,
  // so memory is declared first and destroyed after it.
  Receiver receiver(memory.store());
  std::vector<char> out(64 * kLineBytes);
  std::string bytes;
  std::size_t header_line = 0;
  (void)receiver.feed(text);  // a new receiver takes its first piece
  receiver.finish();
  for (;;) {
    const Received event = receiver.next(out.data(), out.size());
    switch (event.kind) {
      case ReceivedKind::kSectionStart:
        bytes.clear();
        header_line = event.line;
        break;
      case ReceivedKind::kBytes:
        bytes.append(out.data(), event.size);
        break;
      case ReceivedKind::kSectionEnd:
        // copy_of is the header line of the equal section taken before, 0 for a new one; a copy's
        // bytes are dropped.
        if (event.copy_of == 0) {
          Section section;
          section.name = std::string(receiver.name());
          section.bytes = std::move(bytes);
          section.line = header_line;
          section.repairs = receiver.repairs();
          section.check = event.check;
          result.sections.push_back(std::move(section));
        }
        bytes.clear();
        break;
      case ReceivedKind::kFault:
        result.faults.push_back(event.fault);
        break;
      case ReceivedKind::kFile: {
        const ReceivedFile& file = receiver.file();
        Section section;
        section.name = file.name;
        section.line = file.line;
        // The receiver fills in file.check only for a kSection file, so it is not read for the
        // other sources.
        section.check = file.source == ReceivedFile::Source::kSection ? file.check : SectionCheck::kChecked;
        section.source = file.source == ReceivedFile::Source::kRebuilt  ? Section::Source::kRebuilt
                         : file.source == ReceivedFile::Source::kJoined ? Section::Source::kJoined
                                                                        : Section::Source::kSection;
        if (section.source != Section::Source::kSection) section.report = describe(file);
        // (A file that is not whole has its faults told apart.)
        if (!file.whole) {
          result.unfinished.push_back(std::move(section));
          break;
        }
        section.bytes.resize(static_cast<std::size_t>(file.size));
        // The following next() releases the file's areas, so its bytes are copied out now.
        if (!receiver.read_file(0, section.bytes.data(), section.bytes.size())) break;  // memory holds
        result.sections.push_back(std::move(section));
        break;
      }
      // A held section leaves its bytes in the buffer; the next kSectionStart clears them.
      case ReceivedKind::kSectionHeld:
      case ReceivedKind::kPart:
      case ReceivedKind::kInputDone:
      case ReceivedKind::kReread:
        break;
      case ReceivedKind::kNeedInput:  // (not after finish(): the text is all there)
      case ReceivedKind::kFinished:
        return result;
    }
  }
}

}  // namespace vimbro
