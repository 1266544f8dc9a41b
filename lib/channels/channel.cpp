// The repairs of one line: frames, references, space-stuffing, byte-order marks.
#include "channels/channel.h"

#include <algorithm>

namespace vimbro::detail {

namespace {

// The characters of a frame: mail quotes and indentation.
bool is_frame_character(char c) { return c == '>' || c == ' ' || c == '\t'; }

// The character references of a web page's source that stand for characters of a text; "&" is no
// digit, so a reference is never taken for digits.
struct Reference {
  std::string_view text;
  char character;
};
constexpr std::array<Reference, 3> kReferences = {{{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}}};

const Reference* reference_at(std::string_view text) {
  if (text.empty() || text[0] != '&') return nullptr;
  for (const Reference& reference : kReferences)
    if (text.starts_with(reference.text)) return &reference;
  return nullptr;
}

// The elements whose tags a web page's source may put around a text: blocks of preformatted
// text and the inline elements that set it in a fixed-width font.
constexpr std::array<std::string_view, 6> kBlockElements = {"pre", "code", "tt", "samp", "kbd", "p"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of the tag of one of kBlockElements at the start of text, opening or (closing)
// closing, attributes allowed in an opening one; 0 when none stands there.
std::size_t block_tag_length(std::string_view text, bool closing) {
  const std::size_t name_at = closing ? 2 : 1;
  if (!text.starts_with(closing ? "</" : "<")) return 0;
  for (std::string_view element : kBlockElements) {
    if (text.size() <= name_at + element.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < element.size() && same; ++i) same = lower(text[name_at + i]) == element[i];
    if (!same) continue;
    const std::size_t after = name_at + element.size();
    if (text[after] == '>') return after + 1;
    if (closing || (text[after] != ' ' && text[after] != '\t')) continue;
    const std::size_t end = text.find('>', after);
    if (end != std::string_view::npos) return end + 1;
  }
  return 0;
}

}  // namespace

std::size_t opening_tags_length(std::string_view text) {
  std::size_t length = 0;
  while (const std::size_t tag = block_tag_length(text.substr(length), false)) length += tag;
  return length;
}

std::optional<std::size_t> joined_marker(std::string_view text) {
  for (std::size_t at = text.find(kEnvelopeMark, 1); at != std::string_view::npos;
       at = text.find(kEnvelopeMark, at + 1))
    if (text[at - 1] == ' ' || text[at - 1] == '\t') return at;
  return std::nullopt;
}

std::string_view without_closing_tags(std::string_view text) {
  // Closing tags end in ">", which no envelope line does: take them off from the end.
  for (;;) {
    const std::size_t open = text.rfind("</");
    if (open == std::string_view::npos || block_tag_length(text.substr(open), true) != text.size() - open)
      return text;
    text = text.substr(0, open);
  }
}

std::size_t frame_length_of(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && length <= kMaxFrame && is_frame_character(text[length])) ++length;
  return length;
}

bool is_header(std::string_view text) {
  return text.starts_with(kHeaderPrefix) || text == kHeaderPrefix.substr(0, kHeaderPrefix.size() - 1);
}

BodyLine prepare_body_line(std::string_view content, std::size_t frame, UndoneLine& undone) {
  BodyLine line{content, content.size(), content, frame};
  if (content.find('&') != std::string_view::npos) {
    std::size_t length = 0;
    for (std::size_t at = 0; at < content.size(); ++length) {
      const Reference* reference = reference_at(content.substr(at));
      if (length < undone.size()) undone[length] = reference ? reference->character : content[at];
      at += reference ? reference->text.size() : 1;
      line.undone = line.undone || reference != nullptr;
    }
    if (line.undone) {
      line.digits = std::string_view(undone.data(), std::min(length, undone.size()));
      line.length = length;
    }
  }
  // Space-stuffing: no body line begins with a blank.
  if (line.digits.size() >= 2 && line.digits[0] == ' ' && line.digits[1] == '>') {
    line.digits.remove_prefix(1);
    --line.length;
    line.stuffed = true;
  }
  return line;
}

std::size_t physical_column(const BodyLine& line, std::size_t column) {
  std::size_t at = line.stuffed ? 1 : 0;
  if (!line.undone) return line.frame + at + column;
  for (std::size_t i = 1; i < column && at < line.source.size(); ++i) {
    const Reference* reference = reference_at(line.source.substr(at));
    at += reference ? reference->text.size() : 1;
  }
  return line.frame + at + 1;
}

}  // namespace vimbro::detail
