// The envelope's lines: their grammar (format.h) written and read.
#include "format/envelope.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "format/check.h"

namespace vimbro::detail {

namespace {

// Writes the lines that carry a section's place, size and check values, and reads them back. A
// line is a mark, a kind, ":", blank-separated pairs of key and value, then a short check over all
// of that. Each size function adds up what its write partner puts out through LineWriter, which
// tests no bounds, so the two must change together. Reading runs from the end: the check is tested
// before any field, then the kind picks the reader that takes its fields from read_fields().
// EnvelopePieces repeats that reading over joined pieces until a check holds.
constexpr char kHexDigits[] = "0123456789abcdef";

// Starts at 1 because 0 is written as one digit: 0 gives 1, 999 gives 3, 1000 gives 4. The size
// functions and LineWriter::decimal() both count through here, which keeps them in step.
std::size_t decimal_digits(std::uint64_t value) {
  std::size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

// A writer into a buffer that the sizes above say is large enough.
class LineWriter {
 public:
  explicit LineWriter(char* out) : start_(out), at_(out) {}
  LineWriter& text(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }
  LineWriter& decimal(std::uint64_t value, std::size_t width = 0) {
    // A width pads with zeros and never cuts: 42 at width 5 becomes "00042", but 123456 would
    // still take six bytes. A value given a width must therefore fit it, or the line outgrows the
    // size counted for it.
    const std::size_t digits = std::max(decimal_digits(value), width);
    for (std::size_t i = digits; i > 0; --i, value /= 10) at_[i - 1] = static_cast<char>('0' + value % 10);
    at_ += digits;
    return *this;
  }
  LineWriter& hex(const unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      *at_++ = kHexDigits[bytes[i] >> 4];
      *at_++ = kHexDigits[bytes[i] & 15];
    }
    return *this;
  }
  LineWriter& hex32(std::uint32_t value) {
    // High byte first, whatever the machine's byte order, so that 0x0a1b2c3d reads "0a1b2c3d" and
    // read_hex32() gets the same number back.
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return hex(bytes, 4);
  }
  LineWriter& field(std::string_view key) { return text(" ").text(key).text(" "); }
  // The line's own check over what was written since line_start, and its CR LF.
  LineWriter& close(const char* line_start) {
    // Taken before the separator is appended: the check covers the mark up to the last field and
    // nothing after it, which is the stretch the readers hash as body.
    const std::uint32_t check = short_check({line_start, static_cast<std::size_t>(at_ - line_start)});
    return text(kCheckSeparator).hex32(check).text(kLineEnd);
  }
  char* at() const { return at_; }
  std::size_t size() const { return static_cast<std::size_t>(at_ - start_); }

 private:
  char* start_;
  char* at_;
};

// The parts of every envelope line: the mark, the kind and ":", the check and the line end.
constexpr std::size_t line_frame(std::string_view kind) {
  // The lone 1 is the ":" after the kind. Fields are not in here; each caller adds its own.
  return kEnvelopeMark.size() + kind.size() + 1 + kCheckSeparator.size() + kEnvelopeCheckDigits +
         kLineEnd.size();
}

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Holds only for characters that is_lower_hex() accepts; read_hex() tests the whole text before it
// calls this.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

bool read_hex(std::string_view text, unsigned char* out, std::size_t count) {
  // The length must match exactly and capitals are refused, so a value has one spelling only. As
  // the test comes before the first write, out is untouched when the text is refused.
  if (text.size() != 2 * count || !std::all_of(text.begin(), text.end(), is_lower_hex)) return false;
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<unsigned char>(hex_value(text[2 * i]) << 4 | hex_value(text[2 * i + 1]));
  return true;
}

bool read_hex32(std::string_view text, std::uint32_t& value) {
  unsigned char bytes[4];
  if (!read_hex(text, bytes, 4)) return false;
  value =
      std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  return true;
}

// A decimal number without a leading zero (but 0 itself), below 2^64.
bool read_decimal(std::string_view text, std::uint64_t& value) {
  // 2^64 - 1 has 20 digits, so anything longer is out of range without looking at it.
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap unnoticed. At the last digit of
    // 18446744073709551615 value is 1844674407370955161 and the limit (UINT64_MAX - 5) / 10 is the
    // same, so it passes; with a last digit of 6 the limit is one lower and the number is refused.
    // After a refusal value holds a partial number.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_key(std::string_view word) {
  return !word.empty() && word[0] >= 'a' && word[0] <= 'z' &&
         std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || is_digit(c); });
}
bool is_value(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return is_letter(c) || is_digit(c) || c == '+' || c == ':' || c == '/';
  });
}

// The fields of a line: " KEY VALUE" pairs, each handed to take(key, value), which says whether
// a known key's value is of its form. False when the fields break the grammar or take() refuses.
template <typename Take>
bool read_fields(std::string_view fields, Take take) {
  while (!fields.empty()) {
    if (fields[0] != ' ') return false;
    fields.remove_prefix(1);
    const std::size_t key_end = fields.find(' ');
    // A key with no blank after it has no value. A single blank left at the end of the fields is
    // refused here too.
    if (key_end == std::string_view::npos) return false;
    const std::string_view key = fields.substr(0, key_end);
    fields.remove_prefix(key_end + 1);
    // find() gives npos for the last value, which min() turns into the rest of the text. The blank
    // that ends a value is left in place, as the next round expects to start on it.
    const std::size_t value_end = std::min(fields.find(' '), fields.size());
    const std::string_view value = fields.substr(0, value_end);
    fields.remove_prefix(value_end);
    // Two blanks in a row leave an empty key or value, which is_key() and is_value() refuse. The
    // form is tested first, so take() sees well-formed words only.
    if (!is_key(key) || !is_value(value) || !take(key, value)) return false;
  }
  return true;
}

bool read_place(std::string_view value, std::uint64_t& section, std::uint64_t& sections) {
  const std::size_t slash = value.find('/');
  // "2/5" gives 2 and 5; "0/5" and "6/5" fail the range, and "1/2/3" fails because the second
  // number would be "2/3".
  return slash != std::string_view::npos && read_decimal(value.substr(0, slash), section) &&
         read_decimal(value.substr(slash + 1), sections) && section >= 1 && section <= sections;
}

EnvelopeLine read_prelude(std::string_view fields) {
  EnvelopeLine line;
  line.kind = EnvelopeKind::kPrelude;
  // Set before any field is read, so it stays true when the line turns out to be kUnknown.
  line.prelude_kind = true;
  PartPlace& part = line.part;
  bool offset = false;
  bool parity_offset = false;
  bool piece_size = false;
  bool file_size = false;
  bool file_check = false;
  const bool known = read_fields(fields, [&](std::string_view key, std::string_view value) {
    if (key == kPartKey) return read_place(value, part.part, part.parts);
    if (key == kOffsetKey) return offset = read_decimal(value, part.offset);
    if (key == kParityOffsetKey) return parity_offset = read_decimal(value, part.offset);
    if (key == kPieceSizeKey) return piece_size = read_decimal(value, part.piece_size);
    if (key == kFileSizeKey) return file_size = read_decimal(value, part.file_size);
    if (key == kFileCheckKey)
      return file_check = read_hex(value, part.file_xxh128.data(), part.file_xxh128.size());
    if (key == kParityKey) {
      std::uint64_t percent = 0;
      if (!read_decimal(value, percent) || percent == 0 || percent > kMaxRepairPercent) return false;
      part.percent = static_cast<unsigned>(percent);
      return true;
    }
    if (key == kCheckKey) {
      line.check_announced = true;
      // Another kind of check does not spoil the line: it stays a prelude with a trailer
      // announced, only one whose check value cannot be compared.
      line.check_known = value == kCheckKind;
    } else if (key == kSectionKey) {
      return read_place(value, line.section, line.sections);
    } else if (key == kRepairKey) {
      std::uint64_t percent = 0;
      if (!read_decimal(value, percent) || percent == 0 || percent > kMaxRepairPercent) return false;
      line.repair = static_cast<unsigned>(percent);
    }
    return true;
  });
  // A part's prelude says where its bytes go and what they belong to, or it is of a later version.
  part.parity = parity_offset;
  // Both offset keys write part.offset, so exactly one may be there: with both or neither the two
  // flags are equal and the line is refused. A part's prelude may not announce repair data either.
  // part.parity is set above because is_part_place() gets the finished place.
  const bool part_known = part.part == 0 || (offset != parity_offset && piece_size && file_size &&
                                             file_check && line.repair == 0 && is_part_place(part));
  if (!known || !part_known) line.kind = EnvelopeKind::kUnknown;
  // Drops a half-read place, so that part.part is 0 for whoever looks at an unknown line.
  if (line.kind == EnvelopeKind::kUnknown) part = PartPlace{};
  return line;
}

EnvelopeLine read_trailer(std::string_view fields) {
  EnvelopeLine line;
  bool size = false;
  bool xxh128 = false;
  bool name = false;
  const bool known = read_fields(fields, [&](std::string_view key, std::string_view value) {
    if (key == kSizeKey) return size = read_decimal(value, line.size);
    if (key == kCheckKind) return xxh128 = read_hex(value, line.xxh128.data(), line.xxh128.size());
    if (key == kNameKey) return name = read_hex32(value, line.name_check);
    // Keys not read here pass, among them the sum26 and hash26 pairs that write_trailer() can add;
    // their values need only the general form of a value.
    return true;
  });
  line.kind = known && size && xxh128 && name ? EnvelopeKind::kTrailer : EnvelopeKind::kUnknown;
  return line;
}

}  // namespace

std::size_t prelude_size(const EncodeOptions& options) noexcept {
  // Each 2 is the blanks around a key, as LineWriter::field() writes them, and the 1 is the "/".
  // Section 9 of 12 thus takes 1 + 1 + 2 characters for its value. The conditions below must stay
  // those of write_prelude().
  std::size_t length = line_frame(kPreludeKind) + 2 + kCheckKey.size() + kCheckKind.size() + 2 +
                       kSectionKey.size() + decimal_digits(options.section) + 1 +
                       decimal_digits(options.sections);
  if (options.repair > 0) length += 2 + kRepairKey.size() + decimal_digits(options.repair);
  if (const PartPlace& part = options.part; part.part != 0) {
    length += 2 + kPartKey.size() + decimal_digits(part.part) + 1 + decimal_digits(part.parts) + 2 +
              (part.parity ? kParityOffsetKey : kOffsetKey).size() + decimal_digits(part.offset) + 2 +
              kPieceSizeKey.size() + decimal_digits(part.piece_size) + 2 + kFileSizeKey.size() +
              decimal_digits(part.file_size) + 2 + kFileCheckKey.size() + kXxh128Digits;
    if (part.percent > 0) length += 2 + kParityKey.size() + decimal_digits(part.percent);
  }
  return length;
}

std::size_t write_prelude(const EncodeOptions& options, char* out) noexcept {
  LineWriter line(out);
  line.text(kEnvelopeMark).text(kPreludeKind).text(":");
  line.field(kCheckKey).text(kCheckKind);
  line.field(kSectionKey).decimal(options.section).text("/").decimal(options.sections);
  if (options.repair > 0) line.field(kRepairKey).decimal(options.repair);
  if (const PartPlace& part = options.part; part.part != 0) {
    line.field(kPartKey).decimal(part.part).text("/").decimal(part.parts);
    line.field(part.parity ? kParityOffsetKey : kOffsetKey).decimal(part.offset);
    line.field(kPieceSizeKey).decimal(part.piece_size);
    line.field(kFileSizeKey).decimal(part.file_size);
    line.field(kFileCheckKey).hex(part.file_xxh128.data(), part.file_xxh128.size());
    if (part.percent > 0) line.field(kParityKey).decimal(part.percent);
  }
  return line.close(out).size();
}

std::size_t repair_line_size(const RepairValues& values) noexcept {
  return line_frame(values.end ? kRepairEndKind : kRepairKind) + 2 + kPercentKey.size() +
         decimal_digits(values.percent) + 2 + kSizeKey.size() + decimal_digits(values.size) + 2 +
         kCheckKind.size() + kXxh128Digits + 2 + kNameKey.size() + kEnvelopeCheckDigits + 2 +
         kNameBytesKey.size() + decimal_digits(values.name_bytes);
}

std::size_t write_repair_line(const RepairValues& values, char* out) noexcept {
  LineWriter line(out);
  line.text(kEnvelopeMark).text(values.end ? kRepairEndKind : kRepairKind).text(":");
  line.field(kPercentKey).decimal(values.percent);
  line.field(kSizeKey).decimal(values.size);
  line.field(kCheckKind).hex(values.xxh128.data(), values.xxh128.size());
  line.field(kNameKey).hex32(values.name_check);
  line.field(kNameBytesKey).decimal(values.name_bytes);
  return line.close(out).size();
}

// Takes the same steps as read_envelope(), but a damaged line, another kind and a missing field
// all give the same answer: nothing.
std::optional<RepairValues> read_repair_line(std::string_view text) noexcept {
  while (text.ends_with("=20") || text.ends_with("=09")) text.remove_suffix(3);
  const std::size_t check_length = kCheckSeparator.size() + kEnvelopeCheckDigits;
  // The lower bound also keeps the subtraction below from wrapping around for a short text.
  if (text.size() > kMaxEnvelopeLine || text.size() < kEnvelopeMark.size() + check_length ||
      !text.starts_with(kEnvelopeMark))
    return std::nullopt;
  const std::string_view body = text.substr(0, text.size() - check_length);
  std::uint32_t check = 0;
  if (text.substr(body.size(), kCheckSeparator.size()) != kCheckSeparator ||
      !read_hex32(text.substr(body.size() + kCheckSeparator.size()), check) || short_check(body) != check)
    return std::nullopt;
  std::string_view rest = body.substr(kEnvelopeMark.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  RepairValues values;
  const std::string_view kind = rest.substr(0, colon);
  if (kind != kRepairKind && kind != kRepairEndKind) return std::nullopt;
  values.end = kind == kRepairEndKind;
  rest.remove_prefix(colon + 1);
  bool percent = false;
  bool size = false;
  bool xxh128 = false;
  bool name = false;
  bool name_bytes = false;
  const bool known = read_fields(rest, [&](std::string_view key, std::string_view value) {
    if (key == kPercentKey) {
      std::uint64_t number = 0;
      percent = read_decimal(value, number) && number >= 1 && number <= kMaxRepairPercent;
      // A number too large for unsigned may be cut short here, but percent is then false and the
      // whole line is refused.
      values.percent = static_cast<unsigned>(number);
      return percent;
    }
    if (key == kSizeKey) return size = read_decimal(value, values.size);
    if (key == kCheckKind) return xxh128 = read_hex(value, values.xxh128.data(), values.xxh128.size());
    if (key == kNameKey) return name = read_hex32(value, values.name_check);
    if (key == kNameBytesKey)
      return name_bytes = read_decimal(value, values.name_bytes) && values.name_bytes >= 1 &&
                          values.name_bytes <= kMaxNameLength;
    return true;
  });
  if (!known || !percent || !size || !xxh128 || !name || !name_bytes) return std::nullopt;
  return values;
}

std::size_t trailer_size(std::uint64_t size, const EncodeOptions& options) noexcept {
  // Begins with the line end that write_trailer() puts before the trailer. The digits of size
  // count, so the section's size must be known before the room is measured.
  std::size_t length = kLineEnd.size() + line_frame(kTrailerKind) + 2 + kSizeKey.size() +
                       decimal_digits(size) + 2 + kCheckKind.size() + kXxh128Digits + 2 + kNameKey.size() +
                       kEnvelopeCheckDigits;  // the name's check is 32 bits, as the line's is
  // Both numbers are padded to a fixed width with a "/" between them, so the length does not
  // depend on the sums.
  if (options.sum26) length += 2 + kSum26Key.size() + 2 * kSum26Digits + 1;
  if (options.hash26) length += 2 + kHash26Key.size() + 2 * kHash26Digits + 1;
  return length;
}

std::size_t write_trailer(const TrailerValues& values, const EncodeOptions& options, char* out) noexcept {
  LineWriter line(out);
  line.text(kLineEnd);
  // The check must start at the mark, after the line end just written, because a reader gets the
  // line without it. The size returned still counts from out and includes that line end.
  const char* const start = line.at();
  line.text(kEnvelopeMark).text(kTrailerKind).text(":");
  line.field(kSizeKey).decimal(values.size);
  line.field(kCheckKind).hex(values.xxh128.data(), values.xxh128.size());
  line.field(kNameKey).hex32(values.name_check);
  if (options.sum26)
    line.field(kSum26Key)
        .decimal(values.sum26_first, kSum26Digits)
        .text("/")
        .decimal(values.sum26_second, kSum26Digits);
  if (options.hash26)
    line.field(kHash26Key)
        .decimal(values.hash26_first, kHash26Digits)
        .text("/")
        .decimal(values.hash26_second, kHash26Digits);
  return line.close(start).size();
}

std::uint32_t name_check(std::string_view name) noexcept {
  return short_check(without_trailing_blanks(name));
}

bool is_envelope_candidate(std::string_view text) noexcept {
  // The header prefix is compared without its last character, so a line that stops just short of
  // that character still counts as a marker line.
  return text.starts_with(kEnvelopeMark) &&
         !text.starts_with(kHeaderPrefix.substr(0, kHeaderPrefix.size() - 1)) &&
         !text.starts_with(kBeginLine) && !text.starts_with(kEndLine);
}

EnvelopeLine read_envelope(std::string_view text) noexcept {
  // No envelope line holds an "=": "=20" and "=09" at its end are the trailing blanks of a mail
  // saved with its quoted-printable transfer encoding, which a line's end may carry.
  while (text.ends_with("=20") || text.ends_with("=09")) text.remove_suffix(3);
  EnvelopeLine damaged;
  const std::size_t check_length = kCheckSeparator.size() + kEnvelopeCheckDigits;
  if (text.size() > kMaxEnvelopeLine || text.size() < kEnvelopeMark.size() + check_length ||
      !text.starts_with(kEnvelopeMark))
    return damaged;
  // The check has a fixed length, so the line is split by counting from its end rather than by
  // searching for the separator.
  const std::string_view body = text.substr(0, text.size() - check_length);
  std::uint32_t check = 0;
  if (text.substr(body.size(), kCheckSeparator.size()) != kCheckSeparator ||
      !read_hex32(text.substr(body.size() + kCheckSeparator.size()), check) || short_check(body) != check)
    return damaged;
  // The check holds: the line is as it was written, by this version or a later one.
  std::string_view rest = body.substr(kEnvelopeMark.size());
  const std::size_t colon = rest.find(':');
  const std::string_view kind = rest.substr(0, colon);
  EnvelopeLine unknown;
  // From here on the answer is never kDamaged, and EnvelopePieces::add() relies on this: it takes
  // any other kind as proof that the pieces were joined rightly.
  unknown.kind = EnvelopeKind::kUnknown;
  if (colon == std::string_view::npos) return unknown;
  rest.remove_prefix(colon + 1);
  if (kind == kPreludeKind) return read_prelude(rest);
  if (kind == kTrailerKind) return read_trailer(rest);
  return unknown;
}

void EnvelopePieces::start(std::string_view first) noexcept {
  // Resetting the count is enough, since entries of ends_ at or past count_ are not read. The
  // result of add() is dropped because the caller already knows that this piece fails alone.
  count_ = 0;
  (void)add(first);
}

bool EnvelopePieces::takes(std::string_view piece) const noexcept {
  const std::size_t used = count_ == 0 ? 0 : ends_[count_ - 1];
  // A piece that begins with the mark starts a line of its own. add() makes no such test, as
  // start() passes it the first piece, so ask here before adding a later one.
  return !piece.empty() && count_ < kMaxPieces && piece.size() <= text_.size() - used &&
         !piece.starts_with(kEnvelopeMark);
}

EnvelopeLine EnvelopePieces::add(std::string_view piece) noexcept {
  // No envelope line holds an "=": at the end of a piece it is the soft line break of a mail
  // saved with its quoted-printable transfer encoding.
  if (piece.ends_with('=')) piece.remove_suffix(1);
  while (piece.ends_with("=20") || piece.ends_with("=09")) piece.remove_suffix(3);
  const std::size_t used = count_ == 0 ? 0 : ends_[count_ - 1];
  // A refused piece changes nothing, so the pieces held so far can still be joined with another
  // one.
  if (piece.empty() || count_ >= kMaxPieces || piece.size() > text_.size() - used) return {};
  std::memcpy(text_.data() + used, piece.data(), piece.size());
  ends_[count_] = used + piece.size();
  const std::size_t count = ++count_;
  if (count < 2) {
    std::memcpy(joined_.data(), text_.data(), piece.size());
    joined_length_ = piece.size();
    return read_envelope({text_.data(), piece.size()});
  }
  // Every joining with the new piece: at each of the places where two pieces meet, a blank or
  // none. (The joinings without the new piece failed before it came.)
  const std::size_t places = count - 1;
  // Bit p - 1 of blanks puts a blank before piece p, counted from 0. With three pieces, 0 joins
  // them directly, 1 puts a blank before the second, 2 before the third and 3 before both. Ten
  // pieces make 9 places and so at most 512 joinings.
  for (std::size_t blanks = 0; blanks < (std::size_t{1} << places); ++blanks) {
    std::size_t length = 0;
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t from = p == 0 ? 0 : ends_[p - 1];
      if (p > 0 && (blanks >> (p - 1) & 1) != 0) joined_[length++] = ' ';
      // Cannot overrun joined_: the pieces together fit kMaxEnvelopeLine, and the blanks are fewer
      // than the kMaxPieces characters of extra room. The length can therefore wait to be tested
      // until the joining is built.
      std::memcpy(joined_.data() + length, text_.data() + from, ends_[p] - from);
      length += ends_[p] - from;
    }
    if (length > kMaxEnvelopeLine) continue;
    if (const EnvelopeLine line = read_envelope({joined_.data(), length});
        line.kind != EnvelopeKind::kDamaged) {
      joined_length_ = length;
      return line;
    }
  }
  // The pieces stay in text_ for the next add(), but joined_ now holds the last failed attempt, so
  // joined() means nothing until a later piece succeeds.
  return {};
}

}  // namespace vimbro::detail
