// The envelope's lines (format.h): written for the encoder, read for the decoder.
//
// An envelope line is written whole, with its CR LF. It is read without its line end and its
// frame: read_envelope() tells whether its own check holds and, if so, what it says. A channel
// that cut the line at a width leaves it in pieces; EnvelopePieces joins them back, trying the
// blank that a cut after a blank took away (the decoder drops the blanks at the end of every line)
// at each place where two pieces meet, and takes the first joining whose check holds.
//
// Contract: the functions take any text and never fail or allocate; write_* write exactly the
// size that the matching *_size gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vimbro/format.h"

namespace vimbro::detail {

// ---- Writing ----

// The prelude of a section written with options (options.check is true), with its CR LF.
std::size_t prelude_size(const EncodeOptions& options) noexcept;
std::size_t write_prelude(const EncodeOptions& options, char* out) noexcept;

// What a trailer says of the bytes of its section.
struct TrailerValues {
  std::uint64_t size = 0;
  std::array<unsigned char, 16> xxh128{};
  std::uint32_t name_check = 0;
  std::uint32_t sum26_first = 0;  // written when options.sum26
  std::uint32_t sum26_second = 0;
  std::uint32_t hash26_first = 0;  // written when options.hash26
  std::uint32_t hash26_second = 0;
};
// The CR LF that ends the end marker's line and the trailer with its CR LF.
std::size_t trailer_size(std::uint64_t size, const EncodeOptions& options) noexcept;
std::size_t write_trailer(const TrailerValues& values, const EncodeOptions& options, char* out) noexcept;

// What both envelope lines of the repair data say (format.h): end for the closing one.
struct RepairValues {
  bool end = false;
  unsigned percent = 0;
  std::uint64_t size = 0;
  std::array<unsigned char, 16> xxh128{};
  std::uint32_t name_check = 0;
  std::uint64_t name_bytes = 0;
};
std::size_t repair_line_size(const RepairValues& values) noexcept;
std::size_t write_repair_line(const RepairValues& values, char* out) noexcept;
// A line (without its line end and frame) that is one of them, its own check holding and every
// field there and of its form; nothing for any other line.
std::optional<RepairValues> read_repair_line(std::string_view text) noexcept;

// The check of the header name that a trailer carries: over the name as the decoder reads it,
// without the blanks and tabs at its end.
std::uint32_t name_check(std::string_view name) noexcept;

// ---- Reading ----

// Whether a line (after its frame, and a byte-order mark) is one the envelope's reader is to look
// at: it begins with kEnvelopeMark and is none of the marker lines.
bool is_envelope_candidate(std::string_view text) noexcept;

enum class EnvelopeKind {
  kDamaged,  // its own check fails, or it is too long to be an envelope line
  kPrelude,  // a "Text" line of a form this version reads
  kTrailer,  // a "Check" line with its size, check value and name check
  kUnknown,  // its check holds, but its kind or a field of a kind this version reads is not one
             // it knows: a line of a later version
};

struct EnvelopeLine {
  EnvelopeKind kind = EnvelopeKind::kDamaged;
  // Its kind is the prelude's ("Text"), whether or not this version reads its fields: a line in
  // the place of a trailer that is one belongs to the next section.
  bool prelude_kind = false;
  // kPrelude: a trailer is announced (check_known: of the kind this version checks), and the
  // section's place (0 and 0 when the prelude gives none).
  bool check_announced = false;
  bool check_known = false;
  std::uint64_t section = 0;
  std::uint64_t sections = 0;
  // kPrelude: the repair data announced, in per cent; 0 when none is.
  unsigned repair = 0;
  // kPrelude: the section's place among the parts of a file (part 0 when it is none).
  PartPlace part{};
  // kTrailer.
  std::uint64_t size = 0;
  std::array<unsigned char, 16> xxh128{};
  std::uint32_t name_check = 0;
};

EnvelopeLine read_envelope(std::string_view text) noexcept;

// The pieces of an envelope line that a channel cut at a width, joined back.
class EnvelopePieces {
 public:
  // The most pieces joined: enough for the longest line this version writes cut at 13, the
  // narrowest cut the decoder undoes.
  static constexpr std::size_t kMaxPieces = 10;

  // Starts with the first piece, whose check failed.
  void start(std::string_view first) noexcept;
  // Joins the next piece: the line read, or nothing when piece cannot be one (too long, too many).
  // kDamaged while no joining holds so far.
  EnvelopeLine add(std::string_view piece) noexcept;
  // Whether piece could be joined at all.
  bool takes(std::string_view piece) const noexcept;
  std::size_t count() const noexcept { return count_; }
  // The line that the last add() read (what it returned was not kDamaged), as it was joined.
  std::string_view joined() const noexcept { return {joined_.data(), joined_length_}; }

 private:
  std::array<char, kMaxEnvelopeLine> text_{};   // the pieces one after another, no blanks between
  std::array<std::size_t, kMaxPieces> ends_{};  // where each ends in text_
  std::size_t count_ = 0;
  std::array<char, kMaxEnvelopeLine + kMaxPieces> joined_{};
  std::size_t joined_length_ = 0;
};

}  // namespace vimbro::detail
