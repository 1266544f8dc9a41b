// Quoted-printable undone in a section's body lines.
#include "channels/quoted_printable.h"

#include <algorithm>

namespace vimbro::detail {

namespace {

constexpr std::string_view kEscapedEquals = "=3D";

}  // namespace

std::optional<std::string_view> undo_quoted_printable(std::string_view content,
                                                      std::array<char, kLineDigits + 1>& line) {
  // Blanks and tabs at the end of a line, which the decoder ignores, quoted-printable writes as
  // "=20" and "=09", or as they are before a soft line break.
  for (;;) {
    if (content.ends_with("=20") || content.ends_with("=09"))
      content.remove_suffix(3);
    else if (content.ends_with(' ') || content.ends_with('\t'))
      content.remove_suffix(1);
    else
      break;
  }
  std::size_t length = 0;
  for (std::size_t at = 0; at < content.size(); ++length) {
    if (length == line.size()) return std::nullopt;
    if (content[at] == '=') {
      if (content.substr(at, kEscapedEquals.size()) != kEscapedEquals) return std::nullopt;
      at += kEscapedEquals.size();
      line[length] = '=';
    } else {
      line[length] = content[at++];
    }
  }
  return std::string_view(line.data(), length);
}

std::optional<std::string_view> undo_quoted_printable_name(std::string_view name, char* out) noexcept {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::size_t length = 0;
  bool escaped = false;
  for (std::size_t at = 0; at < name.size(); ++length) {
    if (name[at] == '=' && at + 2 < name.size() && hex(name[at + 1]) >= 0 && hex(name[at + 2]) >= 0) {
      out[length] = static_cast<char>(hex(name[at + 1]) * 16 + hex(name[at + 2]));
      at += 3;
      escaped = true;
    } else {
      out[length] = name[at++];
    }
  }
  if (!escaped) return std::nullopt;
  return std::string_view(out, length);
}

QuotedPrintable::Step QuotedPrintable::undo(std::string_view text) noexcept {
  const std::optional<std::string_view> digits = undo_quoted_printable(text, line_);
  if (!digits) return {Step::Kind::kDamaged, {}};
  return {Step::Kind::kLine, *digits};
}

QuotedPrintable::Step QuotedPrintable::body(std::string_view content) noexcept {
  const bool soft_break = content.ends_with('=');
  if (held_length_ != 0) {
    // The rest of a line broken by soft line breaks.
    const std::string_view piece = soft_break ? content.substr(0, content.size() - 1) : content;
    if (piece.size() > held_.size() - held_length_) {
      held_length_ = 0;
      return {Step::Kind::kDamaged, {}};
    }
    // (An empty line's view may have no data at all.)
    std::copy(piece.begin(), piece.end(), held_.begin() + static_cast<std::ptrdiff_t>(held_length_));
    held_length_ += piece.size();
    if (soft_break) return {Step::Kind::kHeld, {}};
    const std::string_view whole(held_.data(), held_length_);
    held_length_ = 0;
    return undo(whole);
  }
  // Quoted-printable writes every byte beyond ASCII as "=XX": a line that holds one is not its.
  if (std::any_of(content.begin(), content.end(),
                  [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }))
    return {Step::Kind::kAsItStands, {}};
  // No body line is longer than 68, and in quoted-printable no "=" of the text ends a line: a
  // piece before a soft line break.
  if (soft_break && (content.size() > kLineDigits || shown_)) {
    shown_ = true;
    const std::string_view piece = content.substr(0, content.size() - 1);
    if (piece.size() > held_.size()) return {Step::Kind::kDamaged, {}};
    std::copy(piece.begin(), piece.end(), held_.begin());
    held_length_ = piece.size();
    return {Step::Kind::kHeld, {}};
  }
  if (content.find('=') == std::string_view::npos) return {Step::Kind::kAsItStands, {}};
  const Step step = undo(content);
  // Before the section showed quoted-printable, a line that it cannot explain stays as it is, to
  // be judged so.
  if (step.kind == Step::Kind::kDamaged && !shown_) return {Step::Kind::kAsItStands, {}};
  shown_ = true;
  return step;
}

}  // namespace vimbro::detail
