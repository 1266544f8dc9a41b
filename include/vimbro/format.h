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
// its end) and, in texts for receivers that cannot compute XXH3, "sum26" (see kSum26Modulus).
//
// Contract: the constants are the format's; the functions take any value and never fail.
#pragma once

#include <cstddef>
#include <cstdint>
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
// The longest envelope line a decoder reads; a longer one is damaged.
inline constexpr std::size_t kMaxEnvelopeLine = 512;

// The longest line the decoder reads, not counting its line end and the blanks and tabs at its
// end; a longer line inside a section is damage.
inline constexpr std::size_t kMaxLine = std::size_t{64} * 1024;
// The longest header name: one that fills the longest line the decoder reads. Every encoder
// refuses a longer name, so the decoder reads every header line that an encoder writes.
inline constexpr std::size_t kMaxNameLength = kMaxLine - kHeaderPrefix.size();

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
};

// Whether an encoder takes the options: section from 1 to sections, and sum26 only with check.
constexpr bool are_encode_options(const EncodeOptions& options) noexcept {
  return options.section >= 1 && options.section <= options.sections && (options.check || !options.sum26);
}

// The size of the encoded text of n bytes under a header name of name_length bytes, written with
// the options given (options that are_encode_options() refuses give 0). Without the envelope:
// 41 + name_length + 4G + t + 2 (G div 17), with G = n div 3 and t = 0, 2, 3 for n mod 3 = 0, 1, 2;
// the envelope adds its two lines, each with its CR LF, and the CR LF after the end marker.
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
