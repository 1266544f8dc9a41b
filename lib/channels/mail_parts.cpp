// A mail's base64 text part decoded as its headers say.
#include "channels/mail_parts.h"

#include <algorithm>
#include <cstdint>

#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_without_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The length of a header field's name and its ":" at the start of line (RFC 5322: printable ASCII
// but ":"), 0 when it is none.
std::size_t field_name_length(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] > ' ' && line[at] <= '~' && line[at] != ':') ++at;
  return at > 0 && at < line.size() && line[at] == ':' ? at + 1 : 0;
}

// The value of a parameter (boundary=...) of a header field's value, quoted or not; "" when none.
std::string_view parameter(std::string_view value, std::string_view name) {
  for (std::size_t at = value.find(';'); at != std::string_view::npos; at = value.find(';', at + 1)) {
    std::string_view rest = trimmed(value.substr(at + 1));
    if (rest.size() <= name.size() || !equal_without_case(rest.substr(0, name.size()), name)) continue;
    rest = trimmed(rest.substr(name.size()));
    if (!rest.starts_with('=')) continue;
    rest = trimmed(rest.substr(1));
    if (rest.starts_with('"')) {
      rest.remove_prefix(1);
      return rest.substr(0, rest.find('"'));
    }
    return rest.substr(0, std::min(rest.find(';'), rest.find_first_of(" \t")));
  }
  return {};
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Whether line is a line of base64: its characters, "=" of its padding, blanks.
bool is_base64(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return base64_value(c) >= 0 || c == '=' || c == ' ' || c == '\t'; });
}

// The most boundaries of nested multipart bodies followed.
constexpr std::size_t kMaxDepth = 8;

}  // namespace

void MailParts::reset() { *this = MailParts{}; }

void MailParts::end_of_field() {
  // A whole header field: what it says of the body, if anything.
  const std::size_t name = field_name_length(field_);
  if (name > 0) {
    const std::string_view field(field_);
    const std::string_view value = trimmed(field.substr(name));
    if (equal_without_case(field.substr(0, name - 1), "content-transfer-encoding"))
      base64_ = equal_without_case(value, "base64");
    if (equal_without_case(field.substr(0, name - 1), "content-type") && value.size() >= 10 &&
        equal_without_case(value.substr(0, 10), "multipart/"))
      boundary_.assign(parameter(value, "boundary"));
  }
  field_.clear();
}

bool MailParts::structure_line(std::string_view line, bool after_empty) {
  // A mailbox's next mail: its "From " line after an empty line (or first).
  if (after_empty && line.starts_with("From ")) {
    boundaries_.clear();
    state_ = State::kStart;
    return true;
  }
  if (boundaries_.empty() || !line.starts_with("--")) return false;
  const std::string_view rest = trimmed(line.substr(2));
  for (std::size_t level = boundaries_.size(); level-- > 0;) {
    const std::string_view boundary = boundaries_[level];
    if (rest == boundary) {
      // The next part of that body, its header lines first.
      boundaries_.resize(level + 1);
      state_ = State::kStart;
      return true;
    }
    if (rest.size() == boundary.size() + 2 && rest.starts_with(boundary) && rest.ends_with("--")) {
      // That body's end: what follows is its epilogue, read as it stands.
      boundaries_.resize(level);
      state_ = State::kBody;
      return true;
    }
  }
  return false;
}

MailParts::Taken MailParts::take(std::string_view line, bool cut) {
  const bool empty = line.find_first_not_of(" \t") == std::string_view::npos;
  const bool after_empty = previous_empty_;
  previous_empty_ = empty;
  switch (state_) {
    case State::kStart:
    case State::kHeaders:
      // A mailbox's first mail, after its "From " line.
      if (state_ == State::kStart && after_empty && line.starts_with("From ")) return Taken::kAsItStands;
      if (state_ == State::kHeaders && !empty && (line[0] == ' ' || line[0] == '\t')) {
        // A field that goes on (folded).
        if (field_.size() + line.size() <= kMaxLine) field_.append(line);
        return Taken::kAsItStands;
      }
      end_of_field();
      if (!empty && !cut && field_name_length(line) > 0) {
        field_.assign(line);
        state_ = State::kHeaders;
        return Taken::kAsItStands;
      }
      // The end of the header lines (an empty line): the body as they said. A line that is no
      // header field ends them too, but says nothing of the body: the text is no mail.
      if (empty && !boundary_.empty() && boundaries_.size() < kMaxDepth) boundaries_.push_back(boundary_);
      state_ = empty && base64_ && boundary_.empty() ? State::kBase64 : State::kBody;
      base64_ = false;
      boundary_.clear();
      return Taken::kAsItStands;
    case State::kBody:
      structure_line(line, after_empty);
      return Taken::kAsItStands;
    case State::kBase64:
      if (structure_line(line, after_empty)) return after_text(line, cut);
      if (empty) return Taken::kTaken;
      if (cut || !is_base64(line)) {
        // No base64: the body ends here, and the line is read as it stands.
        state_ = State::kBody;
        return after_text(line, cut);
      }
      for (const char c : line) {
        if (c == '=') {
          bit_count_ = 0;  // the padding: the bits left over are none of the text
          continue;
        }
        const int value = base64_value(c);
        if (value < 0) continue;
        bits_ = (bits_ << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFFu;
        bit_count_ += 6;
        if (bit_count_ >= 8) {
          bit_count_ -= 8;
          decoded(static_cast<char>(bits_ >> bit_count_ & 0xFFu));
        }
      }
      return Taken::kTaken;
  }
  return Taken::kAsItStands;
}

MailParts::Taken MailParts::after_text(std::string_view line, bool cut) {
  const std::size_t before = ready_.size();
  end_text();
  if (ready_.size() == before) return Taken::kAsItStands;
  // The text's last line goes first, then this one.
  ready_.emplace_back(line);
  ready_cut_.push_back(cut);
  physical_ = ready_.size();
  return Taken::kWaits;
}

void MailParts::decoded(char c) {
  if (after_cr_) {
    after_cr_ = false;
    if (c == '\n') return;  // the LF of a CR LF that ended the line
  }
  if (c == '\r' || c == '\n') {
    after_cr_ = c == '\r';
    end_line();
    return;
  }
  if (text_.size() < kMaxLine)
    text_ += c;
  else if (c != ' ' && c != '\t')
    text_cut_ = true;
}

void MailParts::end_line() {
  ready_.push_back(text_);
  ready_cut_.push_back(text_cut_);
  text_.clear();
  text_cut_ = false;
}

void MailParts::end_text() {
  if (!text_.empty() || text_cut_) end_line();
  bits_ = 0;
  bit_count_ = 0;
  after_cr_ = false;
}

bool MailParts::next_line(Line& line, bool& physical) {
  if (ready_from_ == ready_.size()) {
    // (The lines handed out before are no longer read.)
    ready_.clear();
    ready_cut_.clear();
    ready_from_ = physical_ = 0;
    return false;
  }
  line.text = ready_[ready_from_];
  line.cut = ready_cut_[ready_from_];
  ++ready_from_;
  physical = ready_from_ == physical_;
  return true;
}

bool MailParts::finish() {
  if (state_ != State::kBase64) return false;
  state_ = State::kBody;
  const std::size_t before = ready_.size();
  end_text();
  return ready_.size() > before;
}

}  // namespace vimbro::detail
