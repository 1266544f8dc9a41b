// The encoded text file: its marker lines, its line geometry, its envelope, its limits and its
// size.
//
//   +++ZQText: check xxh128 section 1/1 ~c1f55885     CR LF   the prelude (the envelope)
//   +++ZQFile: NAME                                    CR LF   the section: header,
//   +++ZQBegin+++                                      CR LF   begin line,
//   68 digits (51 bytes)                               CR LF   every full body line,
//   0 to 67 digits                                     CR LF   the last body line (the groups
//   +++ZQEnd+++                                                left and the tail group), end
//                                                      CR LF   marker
//   +++ZQCheck: size 61 xxh128 <32 hex> name <8 hex> ~<8 hex>  CR LF   the trailer
//
// Digit d is the byte 48 + d ("0" to "o"). A group of 3 bytes is their big-endian value in 4
// digits; the last 1 or 2 bytes are a tail group of 2 or 3 digits, zero fill bits in front.
//
// The section, header to end marker, is the classic text, byte for byte; a classic text has no
// envelope and nothing after its end marker. The envelope's lines are text outside sections to
// every reader of the classic text: none begins as a header, begin or end line does.
//
// Envelope grammar, one line each: kEnvelopeMark, a kind (letters, the first upper case), ":",
// then fields, each " KEY VALUE" (KEY: lower-case letters and digits, the first a letter; VALUE:
// letters, digits, "+", ":" and "/"), then " ~" and the line's own check: 8 lower-case hex digits,
// the low 32 bits of XXH3-64 (seed 0) of the line from its first "+" to the blank before "~".
// Only ASCII letters, digits, blanks and "+ : / ~" stand in them, which every channel that
// carries the body carries too. A reader skips fields whose key it does not know (later versions
// add fields); a line whose check fails is damaged, and one of a kind it does not know, whose
// check holds, is of a later version.
//
// The prelude (kind "Text") says what follows: "check xxh128" (a trailer with the check value
// follows the end marker) and "section I/N" (the section's place among those one run wrote). The
// trailer (kind "Check") gives "size" (the bytes, decimal), "xxh128" (XXH3-128 of the bytes, 32
// hex digits, its canonical big-endian form: what `xxh128sum` prints), "name" (8 hex digits, the
// low 32 bits of XXH3-64 of the header name as a decoder reads it, without the blanks and tabs at
// its end) and, in texts for receivers that cannot compute XXH3, "sum26" (see kSum26Modulus) and
// "hash26" (see kHash26FirstModulus).
//
// Repair data (kind "Repair") follows the trailer of a section whose prelude says "repair P":
//
//   +++ZQRepair: percent P size N xxh128 <32 hex> name <8 hex> namebytes L ~<8 hex>   CR LF
//   name lines, check lines, parity lines: 68 digits each, the body's alphabet          CR LF
//   +++ZQRepairEnd: the same fields ~<8 hex>                                            CR LF
//
// Its lines carry bytes in 51-byte lines, as the body does. The data lines of the erasure code
// are the body's lines of bytes (the last one filled up with zero bytes to 51); RepairLayout
// says how they are laid out:
//   - line i of the body belongs to stripe i mod T, at row i div T; each stripe is one code word
//     per byte column of the systematic Reed-Solomon code over GF(2^8) (lib/erasure/erasure.h), k rows
//     of data (rows past the body are zero lines) and m or m - 1 parity lines, so that a run of
//     consecutive lines lost costs each stripe a line or a few;
//   - parity line q stands for stripe q mod T, parity row q div T (the first full_stripes
//     stripes have m, the others m - 1);
//   - the body's lines and the parity lines are cut into slices of slice_lines lines (16, but for
//     a body of at most kRepairSmallBody bytes: there half the least parity of its stripes,
//     1 to 16, so that two damaged slices can still be rebuilt),
//     each with a check (the low 32 bits of XXH3-64 of its bytes, the last data line at its own
//     length): they tell which lines arrived as sent, and where a lost or doubled line shifted
//     the lines after it;
//   - a check line (51 bytes): its index (3 bytes, big-endian), kRepairChecksPerLine checks
//     (4 bytes each, big-endian; the data slices' first, then the parity slices', zero after the
//     last), and the low 32 bits of XXH3-64 of the 47 bytes before;
//   - name lines: the header name's bytes, zero bytes after them up to the line's end.
// The fields of both envelope lines are the trailer's ("size", "xxh128", "name"), "percent" and
// "namebytes", the header name's length: with either one the header, the begin and end lines and
// the trailer can all be rebuilt.
//
// A file sent in parts (for channels that carry a text of a limited size) is one text a part,
// each complete on its own: its section's header names the file with the part's number, three
// digits at least ("photo.jpg.001", kPartNameWidth), so that a reader that knows nothing of parts
// writes the pieces and `cat photo.jpg.[0-9][0-9][0-9]` joins them. Every part's prelude says
// "part I/N", where its bytes go ("offset O"), the size of every piece but the last ("piecesize
// B", a whole number of body lines), and the whole file's "filesize" and "filexxh128": so each
// part says by itself what it belongs to, and a joiner writes it at its place as it comes. The
// trailer checks the piece itself.
//
// Parts sent with parity ("parity P" in every part's prelude) carry, as a second section of
// their text, c = B / 51 * P / 100 parity lines each (rounded up; none for a file in one part),
// named as the piece with kParityNameSuffix and announced with "parityoffset O" instead of
// "offset O": its bytes are the parity lines (I - 1) * c to I * c - 1 of all the parts', O
// their first byte. The code (PartCode) makes each part one shard of every stripe:
//   - the parts form G = N / 255 groups (rounded up): part I is in group (I - 1) mod G, at index
//     t = (I - 1) div G; a group of n parts has T = L + c stripes, L = B / 51;
//   - position p of a part is its body line p (zero bytes past the file, and after the last
//     byte of its last line) for p < L, its parity line p - L for p >= L; it lies in stripe
//     (p + t * c) mod T;
//   - stripe j's parity shards are the parts t = (x - L) div c for every x = j, j + T, j + 2T,
//     ... with L <= x < L + n * c, in that order; its other parts are its data shards, by
//     index: one code word of the systematic Reed-Solomon code (lib/erasure/erasure.h) per byte column,
//     n - m_j data and m_j parity shards.
// The parity windows of the parts lie side by side around the stripes, so that every stripe has
// m_j = n * c / T parity shards, rounded down or up, and any part lost costs it one shard: any
// min(m_j) parts of a group can be lost, about n * P / (100 + P).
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
// "sum26 A/B": two sums over the bytes b1 .. bn, each 8 decimal digits, for receivers that
// compute with 53-bit numbers only (POSIX awk): A = 1 + b1 + ... + bn and B = the sum of A after
// each byte, both modulo the prime kSum26Modulus, so that lines swapped change B.
inline constexpr std::uint32_t kSum26Modulus = 67108859;  // the largest prime below 2^26
inline constexpr std::size_t kSum26Digits = 8;
// "hash26 A/B": two polynomial hashes of the bytes' groups, each 8 decimal digits, for the same
// receivers; sum26 misses two lines of equal sums swapped, and changes to three bytes at equal
// spacing by +1, -2 and +1. The bytes b1 .. bn are taken in groups of three from the first,
// g = 65536 b1 + 256 b2 + b3; a last group of one or two bytes is b1 or 256 b1 + b2. With
// g1 .. gm the groups, A = R^m + g1 R^(m-1) + ... + gm modulo P, for P = kHash26FirstModulus and
// R = kHash26FirstBase, computed as h = 1, then h = (h R + g) mod P for each group; B the same
// with kHash26SecondModulus and kHash26SecondBase. Every product stays below 2^52 (h and R below
// 2^26), so that 53-bit numbers compute it exactly. A change of one group changes both: the
// difference (g' - g) R^k is not 0 modulo P, as 0 < |g' - g| < 2^24 < P and P is prime. Each base
// is a primitive root of its prime above 2^24, so that R^d is not 1 for any distance d below
// P - 1, and no difference of groups (each below 2^24 in size) is 0 at R as a number: lines swapped
// or changes at equal spacing pass only where their difference is 0 at both bases modulo both
// primes, about one case in 2^52.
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

// Where a section stands among the parts of a file (see above), as its prelude says.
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

// The code of a file's parts (see above).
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
// (see above). All zero for percent 0. A body of 0 bytes has no data lines and no parity.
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
// check, and
// repair up to kMaxRepairPercent, only with check, for a size whose check lines can be numbered
// (about 140 GB).
// (about 140 GB), and a part's place that is_part_place() takes, without repair data.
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
// the options given (options that are_encode_options() refuses give 0). Without the envelope:
// 41 + name_length + 4G + t + 2 (G div 17), with G = n div 3 and t = 0, 2, 3 for n mod 3 = 0, 1, 2;
// the envelope adds its two lines, each with its CR LF, and the CR LF after the end marker, and
// with options.repair the repair data follows (laid out for n bytes).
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
