// The encoded text file's facts as constants and small functions: its marker lines, its line
// geometry, its envelope, its repair data's layout, its parts, its limits and its size.
//
// doc/format.md describes the format whole, complete enough to write a reader or a writer from
// it (the digits and groups, the lines, the envelope's grammar and fields, the check values, the
// repair data's layout and code, the parts and their code, what a reader refuses, test vectors);
// this header does not restate it. The comments here say why a value is what it is, and what
// each function computes, in the document's terms.
//
// Why it is so, in short: the envelope's lines hold only letters, digits, blanks and "+ : / ~",
// which every channel that carries the body carries too, and none begins as a marker line does,
// so that every reader of the classic text passes over them; the classic text is kept byte for
// byte inside the envelope, so that an older reader reads the section as before; the repair data
// lays consecutive lines into different stripes, so that a burst of lines lost costs each stripe
// a line or a few; a part names its piece with its number in three digits at least, so that a
// reader that knows nothing of parts writes pieces that `cat NAME.[0-9][0-9][0-9]` joins.
//
// Contract: the constants are the format's; the functions take any value and never fail.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api.h"

namespace vimbro {

inline constexpr std::string_view kHeaderPrefix = "+++ZQFile: ";
inline constexpr std::string_view kBeginLine = "+++ZQBegin+++";
inline constexpr std::string_view kEndLine = "+++ZQEnd+++";
inline constexpr std::string_view kLineEnd = "\r\n";

// A full body line: 17 groups of 4 digits carry 51 bytes.
inline constexpr std::size_t kLineBytes = 51;
inline constexpr std::size_t kLineDigits = 68;

// The envelope: its lines begin with kEnvelopeMark, as the marker lines do.
inline constexpr std::string_view kEnvelopeMark = "+++ZQ";
inline constexpr std::string_view kPreludeKind = "Text";
inline constexpr std::string_view kTrailerKind = "Check";
inline constexpr std::string_view kCheckSeparator = " ~";
inline constexpr std::size_t kEnvelopeCheckDigits = 8;
// The check kind that a prelude announces, and the keys of the fields.
inline constexpr std::string_view kCheckKind = "xxh128";
inline constexpr std::string_view kCheckKey = "check";
inline constexpr std::string_view kSectionKey = "section";
inline constexpr std::string_view kSizeKey = "size";
inline constexpr std::string_view kNameKey = "name";
inline constexpr std::string_view kSum26Key = "sum26";
inline constexpr std::size_t kXxh128Digits = 32;
// "sum26 A/B" and "hash26 A/B" (doc/format.md, 5.3): for receivers that compute with 53-bit
// numbers only (POSIX awk), so every product stays below 2^52.
inline constexpr std::uint32_t kSum26Modulus = 67108859;  // the largest prime below 2^26
inline constexpr std::size_t kSum26Digits = 8;
// hash26 catches what sum26 misses (two lines of equal sums swapped, changes of +1, -2 and +1 at
// equal spacing): a group changed changes both hashes, as 0 < |g' - g| < 2^24 < P and P is
// prime; each base is a primitive root of its prime above 2^24, so lines swapped or changes at
// equal spacing pass only where their difference is 0 at both bases modulo both primes, about
// one case in 2^52.
inline constexpr std::string_view kHash26Key = "hash26";
inline constexpr std::uint32_t kHash26FirstModulus = 67108859;  // kSum26Modulus
inline constexpr std::uint32_t kHash26FirstBase = 33566782;
inline constexpr std::uint32_t kHash26SecondModulus = 67108837;  // the next prime below it
inline constexpr std::uint32_t kHash26SecondBase = 33608765;
inline constexpr std::size_t kHash26Digits = 8;
// The repair data: the prelude's key, its envelope lines' kinds and keys.
inline constexpr std::string_view kRepairKey = "repair";
inline constexpr std::string_view kRepairKind = "Repair";
inline constexpr std::string_view kRepairEndKind = "RepairEnd";
inline constexpr std::string_view kPercentKey = "percent";
inline constexpr std::string_view kNameBytesKey = "namebytes";
inline constexpr std::uint64_t kMaxRepairPercent = 100;
inline constexpr std::uint64_t kRepairSliceLines = 16;  // the most lines of a slice
inline constexpr std::uint64_t kRepairSmallBody = std::uint64_t{64} * 1024;
inline constexpr std::uint64_t kRepairChecksPerLine = 11;
inline constexpr std::uint64_t kRepairIndexBytes = 3;
inline constexpr std::uint64_t kMaxRepairCheckLines = std::uint64_t{1} << (8 * kRepairIndexBytes);
// The most lines of one code word: data and parity rows of a stripe together; and the most data
// rows of a stripe, which keeps the parity rows few (each one is a pass over the body when it
// is made) and each stripe's share of the damage it can take large.
inline constexpr std::uint64_t kRepairMaxShards = 255;
inline constexpr std::uint64_t kRepairMaxRows = 128;
// Parts: the prelude's keys, and the parts' header names.
inline constexpr std::string_view kPartKey = "part";
inline constexpr std::string_view kOffsetKey = "offset";
inline constexpr std::string_view kPieceSizeKey = "piecesize";
inline constexpr std::string_view kParityOffsetKey = "parityoffset";
inline constexpr std::string_view kFileSizeKey = "filesize";
inline constexpr std::string_view kFileCheckKey = "filexxh128";
inline constexpr std::string_view kParityKey = "parity";
inline constexpr std::string_view kParityNameSuffix = ".parity";
inline constexpr std::size_t kPartNameWidth = 3;
// The longest envelope line a decoder reads; a longer one is damaged.
inline constexpr std::size_t kMaxEnvelopeLine = 512;

// The longest line the decoder reads, not counting its line end and the blanks and tabs at its
// end; a longer line inside a section is damage.
inline constexpr std::size_t kMaxLine = std::size_t{64} * 1024;
// The longest header name: one that fills the longest line the decoder reads. Every encoder
// refuses a longer name, so the decoder reads every header line that an encoder writes.
inline constexpr std::size_t kMaxNameLength = kMaxLine - kHeaderPrefix.size();

// Where a section stands among the parts of a file (doc/format.md, 7), as its prelude says.
struct PartPlace {
  std::uint64_t part = 0;        // from 1; 0: the section is no part of a file
  std::uint64_t parts = 0;       // N
  bool parity = false;           // the section holds the part's parity lines, not its piece
  std::uint64_t offset = 0;      // where its bytes go: into the file, or into the parity lines' bytes
  std::uint64_t piece_size = 0;  // B
  std::uint64_t file_size = 0;
  std::array<unsigned char, 16> file_xxh128{};  // XXH3-128 of the whole file, canonical
  unsigned percent = 0;                         // the parity that the parts carry; 0: none
};

// The code of a file's parts (doc/format.md, 7.2).
struct PartCode {
  std::uint64_t parts = 0;    // N
  std::uint64_t lines = 0;    // L: the body lines of a piece
  std::uint64_t parity = 0;   // c: the parity lines of a part
  std::uint64_t stripes = 0;  // T = L + c, of every group
  std::uint64_t groups = 0;   // G
};
inline constexpr std::uint64_t kMaxPartGroup = 255;
// The most parts of a file: 1 GiB in parts of a thousand bytes.
inline constexpr std::uint64_t kMaxParts = std::uint64_t{1} << 20;
constexpr PartCode part_code(std::uint64_t parts, std::uint64_t piece_size, unsigned percent) noexcept {
  PartCode code;
  code.parts = parts;
  code.lines = piece_size / kLineBytes;
  code.parity = parts < 2 || percent == 0 ? 0 : (code.lines * percent + 99) / 100;
  code.stripes = code.lines + code.parity;
  code.groups = (parts + kMaxPartGroup - 1) / kMaxPartGroup;
  return code;
}
// The parts of group g.
constexpr std::uint64_t part_group_size(const PartCode& code, std::uint64_t group) noexcept {
  return group >= code.parts ? 0 : (code.parts - group + code.groups - 1) / code.groups;
}

// A part's place: from 1 to its count (kMaxParts at most), its piece size whole body lines that hold the
// file's bytes in parts pieces, its offset that of its piece (or of its parity lines), its parity per cent a
// repair percentage (or 0, then for a piece only).
constexpr bool is_part_place(const PartPlace& place) noexcept {
  const std::uint64_t b = place.piece_size;
  if (place.part < 1 || place.part > place.parts || place.parts > kMaxParts ||
      place.percent > kMaxRepairPercent || b == 0 || b % kLineBytes != 0)
    return false;
  // N pieces of B bytes (the last one not empty) hold the file's bytes.
  const bool pieces = place.file_size == 0 ? place.parts == 1
                                           : (place.parts - 1) <= (place.file_size - 1) / b &&
                                                 place.file_size - (place.parts - 1) * b <= b;
  if (!pieces) return false;
  if (!place.parity) return place.offset == (place.part - 1) * b;
  const PartCode code = part_code(place.parts, b, place.percent);
  return code.parity > 0 && place.offset == (place.part - 1) * code.parity * kLineBytes;
}

// What an encoder writes around a section, and where the section stands among those written
// together.
struct EncodeOptions {
  // The envelope: a prelude before the header and, after the end marker, a line end and the
  // trailer with the size and check value. Off: the classic text, byte for byte.
  bool check = true;
  // The section's place, from 1, among the sections that one run writes into one text, and their
  // number; a decoder reports the sections missing from a run. 1 of 1 unless given.
  std::uint64_t section = 1;
  std::uint64_t sections = 1;
  // The trailer also gives "sum26", for receivers that cannot compute XXH3. Needs check.
  bool sum26 = false;
  // The trailer also gives "hash26", for the same receivers. Needs check.
  bool hash26 = false;
  // Repair data after the trailer (needs check): parity lines for about repair per cent of the
  // body's lines, 1 to kMaxRepairPercent; 0 writes none. Its layout depends on the number of
  // bytes, so size must say how many bytes the encoder will take.
  unsigned repair = 0;
  std::uint64_t size = 0;
  // The section as a part of a file (needs check, and no repair: parts carry parity of their
  // own); part 0: none.
  PartPlace part{};
};

// How the repair data of a body of size bytes with percent per cent repair data is laid out
// (doc/format.md, 6.1). All zero for percent 0. A body of 0 bytes has no data lines and no parity.
struct RepairLayout {
  std::uint64_t lines = 0;          // data lines: size / 51 rounded up
  std::uint64_t stripes = 0;        // T, at least 1
  std::uint64_t rows = 0;           // k: data rows of every stripe, lines / T rounded up
  std::uint64_t parity = 0;         // parity lines in all: lines * percent / 100 rounded up
  std::uint64_t parity_rows = 0;    // m: parity / T rounded up
  std::uint64_t full_stripes = 0;   // the stripes with m parity lines, the first ones
  std::uint64_t slice_lines = 0;    // lines of a slice (the last of each kind may have fewer)
  std::uint64_t slices = 0;         // data slices: lines / slice_lines rounded up
  std::uint64_t parity_slices = 0;  // the same for the parity lines
  std::uint64_t check_lines = 0;    // (slices + parity_slices) / kRepairChecksPerLine rounded up
  std::uint64_t name_lines = 0;     // the name's length / 51 rounded up
};
constexpr std::uint64_t divide_up(std::uint64_t a, std::uint64_t b) noexcept { return a / b + (a % b != 0); }
constexpr RepairLayout repair_layout(std::uint64_t size, std::uint64_t name_length,
                                     unsigned percent) noexcept {
  RepairLayout layout;
  if (percent == 0 || percent > kMaxRepairPercent) return layout;
  layout.lines = divide_up(size, kLineBytes);
  layout.parity = layout.lines / 100 * percent + divide_up(layout.lines % 100 * percent, 100);
  // The fewest stripes (so that each stripe is long and takes many of the damaged lines) whose
  // rows fit: at most kRepairMaxRows of data, and kRepairMaxShards with the parity rows.
  layout.stripes =
      std::max<std::uint64_t>(1, std::max(divide_up(layout.lines, kRepairMaxRows),
                                          divide_up(layout.lines + layout.parity, kRepairMaxShards)));
  while (divide_up(layout.lines, layout.stripes) > kRepairMaxRows ||
         divide_up(layout.lines, layout.stripes) + divide_up(layout.parity, layout.stripes) >
             kRepairMaxShards)
    ++layout.stripes;
  layout.rows = divide_up(layout.lines, layout.stripes);
  layout.parity_rows = divide_up(layout.parity, layout.stripes);
  layout.full_stripes =
      layout.parity_rows == 0 ? 0 : layout.parity - (layout.parity_rows - 1) * layout.stripes;
  // A damaged slice costs each of its stripes a line or more: in a small body, whose stripes
  // have few parity lines, the slices are shorter (and their checks, a larger share, matter less).
  const std::uint64_t least_parity =
      layout.parity_rows == 0 ? 0 : layout.parity_rows - (layout.full_stripes < layout.stripes ? 1 : 0);
  layout.slice_lines = size > kRepairSmallBody ? kRepairSliceLines
                                               : std::clamp<std::uint64_t>(layout.stripes * least_parity / 2,
                                                                           1, kRepairSliceLines);
  layout.slices = divide_up(layout.lines, layout.slice_lines);
  layout.parity_slices = divide_up(layout.parity, layout.slice_lines);
  layout.check_lines = divide_up(layout.slices + layout.parity_slices, kRepairChecksPerLine);
  layout.name_lines = divide_up(name_length, kLineBytes);
  return layout;
}

// Whether an encoder takes the options: section from 1 to sections, sum26 and hash26 only with
// check, repair up to kMaxRepairPercent, only with check, for a size whose check lines can be
// numbered (about 140 GB), and a part's place that is_part_place() takes, without repair data.
constexpr bool are_encode_options(const EncodeOptions& options) noexcept {
  return options.section >= 1 && options.section <= options.sections && (options.check || !options.sum26) &&
         (options.check || !options.hash26) && options.repair <= kMaxRepairPercent &&
         (options.check || options.repair == 0) &&
         repair_layout(options.size, 0, options.repair).check_lines <= kMaxRepairCheckLines &&
         (options.part.part == 0 || (options.check && options.repair == 0 && is_part_place(options.part)));
}

// The digits of a part's number in its header name.
constexpr std::size_t part_name_width(std::uint64_t parts) noexcept {
  std::size_t digits = 1;
  for (; parts >= 10; parts /= 10) ++digits;
  return std::max(digits, kPartNameWidth);
}

// The header name of a part: the file's name, "." and the part's number (part_name_width()
// digits), and kParityNameSuffix for its parity section. Empty for a place that is no part.
VIMBRO_API std::string part_header_name(std::string_view name, const PartPlace& place);
// The file's name from a part's header name: nothing when the header name does not end as
// part_header_name() would have written it, or the place is no part.
VIMBRO_API std::optional<std::string> joined_name(std::string_view header_name, const PartPlace& place);

// The size of the encoded text of n bytes under a header name of name_length bytes, written with
// the options given (options that are_encode_options() refuses give 0): doc/format.md, 3.5, with
// the envelope's lines and, with options.repair, the repair data (laid out for n bytes).
// A size beyond UINT64_MAX gives UINT64_MAX.
VIMBRO_API std::uint64_t encoded_size(std::uint64_t name_length, std::uint64_t n,
                                      const EncodeOptions& options = EncodeOptions{}) noexcept;

// Whether name can stand in a header line and name a file there: it is 1 to kMaxNameLength
// bytes long, holds no CR, LF or zero byte, and is not made of blanks and tabs alone (the
// decoder drops the blanks and tabs at the end of every line, so it reads the name without
// them). The encoders take no other name.
constexpr bool is_header_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  bool only_blanks = true;
  for (const char c : name) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
    only_blanks = only_blanks && (c == ' ' || c == '\t');
  }
  return !only_blanks;
}

}  // namespace vimbro
