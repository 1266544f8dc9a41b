// The Repairer's reading: the text split into lines, each sorted into its place in a protected
// section (prelude, header, body, markers, trailer, repair data), the lines of bytes decoded and
// handed to the store where they arrived, and each section rebuilt at the end of its repair data.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "channels/lines.h"
#include "channels/repair_channel.h"
#include "channels/text_encoding.h"
#include "format/envelope.h"
#include "kernels/kernels.h"
#include "repair/rebuild.h"
#include "vimbro/format.h"
#include "vimbro/repair.h"

namespace vimbro {

using detail::Gathered;

namespace {

// The line ends in whole lines of text, as the line reader (lines.h) reads them: every LF, and
// every CR but one that a LF or a CR LF follows (CR LF, and a terminal log's CR CR LF, are one
// line end). In blocks of 255 bytes, whose 8-bit count cannot overflow, so that the compiler's
// vector loop adds 8-bit lanes. text ends in a whole line end.
std::size_t count_line_ends(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // The exact rule for the bytes from..to, each with the two after it when text has them.
  const auto exact = [&text](std::size_t from, std::size_t to) {
    std::size_t ends = 0;
    for (std::size_t i = from; i < to; ++i) {
      const bool lf_next = i + 1 < text.size() && text[i + 1] == '\n';
      const bool cr_lf_next = i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n';
      ends += static_cast<std::size_t>(text[i] == '\n' || (text[i] == '\r' && !lf_next && !cr_lf_next));
    }
    return ends;
  };
  const std::size_t pairs_end = text.empty() ? 0 : text.size() - 1;
  std::size_t ends = 0;
  for (std::size_t from = 0; from < pairs_end; from += 255) {
    const std::size_t to = std::min(pairs_end, from + 255);
    unsigned char block = 0;
    unsigned char cr_cr = 0;  // a CR before a CR: the rare block that a terminal's log makes
    for (std::size_t i = from; i < to; ++i) {
      const bool cr = bytes[i] == '\r';
      block += static_cast<unsigned char>((bytes[i] == '\n') |
                                          (cr & (bytes[i + 1] != '\n') & (bytes[i + 1] != '\r')));
      cr_cr |= static_cast<unsigned char>(cr & (bytes[i + 1] == '\r'));
    }
    ends += cr_cr != 0 ? exact(from, to) : block;
  }
  ends += exact(pairs_end, text.size());
  return ends;
}

// Where the first "+" stands in text, or its size: the C library's search, which reads a piece
// that no marker line is in at the speed of memory.
std::size_t first_plus(std::string_view text) {
  const void* plus = std::memchr(text.data(), '+', text.size());
  return plus == nullptr ? text.size()
                         : static_cast<std::size_t>(static_cast<const char*>(plus) - text.data());
}

// How much of text, from its start, is whole lines among which none holds a "+" (the first of
// which stands at plus): up to the start of the line that holds it (never a body line, whose
// digits are "0" to "o"), or,
// without one, up to the last line end; never between the bytes of one line end, and never past a
// CR whose line end may go on in the next piece (the line reader reads that line).
std::size_t lines_without_markers(std::string_view text, std::size_t plus) {
  std::size_t cut = plus;
  while (cut > 0 && text[cut - 1] != '\n' && text[cut - 1] != '\r') --cut;
  if (cut == 0 || text[cut - 1] != '\r') return cut;
  if (cut < text.size() && text[cut] == '\n') return cut + 1;
  if (cut + 1 < text.size() && text[cut] == '\r' && text[cut + 1] == '\n') return cut + 2;
  if (cut < text.size() && !(cut + 1 == text.size() && text[cut] == '\r')) return cut;
  // The CR ends the piece, or a CR follows it at the end: the line it ends is left to the reader.
  --cut;
  while (cut > 0 && text[cut - 1] != '\n' && text[cut - 1] != '\r') --cut;
  while (cut > 0 && text[cut - 1] == '\r' && (cut == text.size() || text[cut] != '\n')) {
    // (a run of CRs: back to a line end that no CR can continue)
    --cut;
    while (cut > 0 && text[cut - 1] != '\n' && text[cut - 1] != '\r') --cut;
  }
  return cut;
}

}  // namespace

class Repairer::State {
 public:
  explicit State(RepairStore store) : store_(store) {}

  // lines: the whole lines of the text read so far with this piece, when the caller knows them.
  void feed(std::string_view text, std::optional<std::size_t> lines = std::nullopt) {
    // The input's encoding first, as the decoder reads it: the lines are its UTF-8.
    encoding_.feed(text);
    for (std::string_view utf8 = encoding_.next(); !utf8.empty(); utf8 = encoding_.next())
      read(utf8, lines.has_value());
    if (lines) line_ = *lines;
  }

  // UTF-8 text in the line reader's pieces; counted: the caller tells the lines at the end.
  void read(std::string_view text, bool counted = false) {
    lines_.feed(text);
    for (;;) {
      // Outside a section with repair data only a marker line matters: the lines before the next
      // one are counted, not split, and not even counted when no marker line follows them in the
      // piece and the caller tells the count.
      // (Nor a mail's header lines, nor its base64 body, which the channel stage reads; a mailbox's
      // next mail starts at a "From " line, which it reads too.)
      if (!open_ && !channel_.gathering() && !lines_.inside_line() && channel_.mail_idle()) {
        const std::string_view rest = lines_.rest();
        const std::size_t from = rest.starts_with("From ") ? 0 : rest.find("\nFrom ");
        const std::size_t plus =
            std::min(first_plus(rest), from == std::string_view::npos ? rest.size() : from + 1);
        if (const std::size_t skipped = lines_without_markers(rest, plus); skipped > 0) {
          const std::string_view passed = rest.substr(0, skipped);
          channel_.mail_skipped(passed.ends_with("\n\n") || passed.ends_with("\n\r\n") || passed == "\n" ||
                                passed == "\r\n" || passed.ends_with("\r\r"));
          line_ += counted && plus == rest.size() ? 0 : count_line_ends(rest.substr(0, skipped));
          lines_.skip(skipped);
          continue;
        }
      }
      // In a body that no channel changed, runs of full lines, the bulk of a text, go to the
      // kernel at once.
      if (open_ && zone_ == Zone::kBody && !stopped_ && channel_.plain() && !lines_.inside_line() &&
          body_run(lines_.rest()))
        continue;
      detail::Line line;
      if (!lines_.next(line)) return;
      take_line(line.text, line.cut);
    }
  }

  void finish() {
    encoding_.finish();
    for (std::string_view utf8 = encoding_.next(); !utf8.empty(); utf8 = encoding_.next()) read(utf8);
    lines_.finish();
    for (detail::Line line; lines_.next(line);) take_line(line.text, line.cut);
    channel_.finish(output());
    if (open_) end_section();
  }

  void select(std::vector<std::size_t> lines) {
    std::sort(lines.begin(), lines.end());
    selected_ = std::move(lines);
    selecting_ = true;
  }

  const std::vector<RepairReport>& reports() const { return reports_; }

 private:
  enum class Zone { kBody, kAfterEnd, kRepair };

  // Full lines of 68 digits at the start of text, each with the same line end: decoded and
  // handed to the store where they arrived; false when none stands there. Stops before a line
  // that is anything else (or does not decode), which the channel stage then reads.
  bool body_run(std::string_view text) {
    if (text.size() < kLineDigits + 3) return false;
    const char* const begin = text.data();
    const char* const first_end = begin + kLineDigits;
    // LF, CR LF or a terminal log's CR CR LF: a lone CR's line is read by the line reader.
    const std::string_view ending = first_end[0] == '\n'                           ? "\n"
                                    : first_end[0] == '\r' && first_end[1] == '\n' ? "\r\n"
                                    : first_end[0] == '\r' && first_end[1] == '\r' && first_end[2] == '\n'
                                        ? "\r\r\n"
                                        : "";
    if (ending.empty()) return false;
    const std::size_t stride = kLineDigits + ending.size();
    std::size_t lines = 0;
    while ((lines + 1) * stride <= text.size() &&
           text.compare(lines * stride + kLineDigits, ending.size(), ending) == 0)
      ++lines;
    // (A line whose characters are no digits, a CR or an LF among them, stops the kernel.)
    std::array<unsigned char, 256 * kLineBytes> bytes;
    std::size_t done = 0;
    while (done < lines) {
      const std::size_t count = std::min<std::size_t>(256, lines - done);
      const std::size_t decoded = detail::best_kernels().decode_lines(begin + done * stride, stride, count,
                                                                      reinterpret_cast<char*>(bytes.data()));
      const std::uint64_t n = gathered_.body.count;
      gathered_.body.count += decoded;
      if (decoded > 0)
        buffered_write(RepairArea::kReceived, n * kLineBytes, bytes.data(), decoded * kLineBytes);
      done += decoded;
      if (decoded < count) break;
    }
    if (done == 0) return false;
    line_ += done;
    lines_.skip(done * stride);
    return true;
  }

  // The channel stage hands its lines to take().
  detail::RepairChannel::Output output() {
    return {this, [](void* context, detail::RepairChannel::Kind kind, std::string_view text) {
              static_cast<State*>(context)->take(kind, text);
            }};
  }

  void take_line(std::string_view line, bool too_long) {
    ++line_;
    channel_.line(line, too_long, output());
  }

  // A line as it was sent, from the channel stage.
  void take(detail::RepairChannel::Kind kind, std::string_view line) {
    using Kind = detail::RepairChannel::Kind;
    // A section read after a damaged prelude ends, unless repair data follows its trailer.
    if (tentative_ && open_ && zone_ == Zone::kAfterEnd &&
        (kind != Kind::kMarker ||
         !(line.starts_with(std::string(kEnvelopeMark) + std::string(kRepairKind)) ||
           line.starts_with(std::string(kEnvelopeMark) + std::string(kTrailerKind)))))
      end_section();
    if (kind == Kind::kMarker) return marker(line);
    if (!open_ || stopped_) return;
    detail::ArrivedLines* lines = zone_ == Zone::kBody     ? &gathered_.body
                                  : zone_ == Zone::kRepair ? &gathered_.repair
                                                           : nullptr;
    if (lines == nullptr) return;
    if (kind == Kind::kDamaged) {
      note_damage(lines->damaged, lines->count++);
      return;
    }
    if (zone_ == Zone::kBody)
      arrived(gathered_.body, RepairArea::kReceived, line, false, true);
    else
      arrived(gathered_.repair, RepairArea::kRepairLines, line, false, false);
  }

  // A line that begins with "+": a marker, an envelope line, or one of them damaged.
  void marker(std::string_view line) {
    if (line.starts_with(kEnvelopeMark) &&
        !line.starts_with(kHeaderPrefix.substr(0, kHeaderPrefix.size() - 1))) {
      if (const detail::EnvelopeLine envelope = detail::read_envelope(line);
          envelope.kind == detail::EnvelopeKind::kPrelude) {
        if (open_) end_section();
        if (envelope.repair > 0) start_section();
        return;
      } else if (envelope.kind == detail::EnvelopeKind::kTrailer) {
        if (open_) trailer_ = envelope;
        if (open_ && zone_ == Zone::kBody) zone_ = Zone::kAfterEnd;
        return;
      }
      if (!open_) {
        // A prelude damaged on the way: its section may have repair data all the same, whose
        // envelope lines say so and carry every fact; it is read as one until they show.
        // (One that a channel cut is joined from its pieces first.)
        if (!line.starts_with(std::string(kEnvelopeMark) + std::string(kPreludeKind) + ":")) return;
        // (Its pieces are gathered first, should a channel have cut it: it comes again, whole or
        // as it stood, when they are joined or failed, with the line where it began.)
        if (channel_.gathering()) {
          gathered_prelude_line_ = line_;
          return;
        }
        start_section();
        tentative_ = true;
        if (gathered_prelude_line_ != 0) gathered_.first_line = std::exchange(gathered_prelude_line_, 0);
        return;
      }
      if (const std::optional<detail::RepairValues> values = detail::read_repair_line(line)) {
        tentative_ = false;
        if (!gathered_.values) gathered_.values = values;
        if (values->end) {
          gathered_.last_line = line_;
          return end_section();
        }
        zone_ = Zone::kRepair;
        return;
      }
      // A damaged line of the repair data's start: what follows is repair data.
      if (line.starts_with(std::string(kEnvelopeMark) + std::string(kRepairKind)) && zone_ != Zone::kRepair)
        zone_ = Zone::kRepair;
      if (line.starts_with(kEndLine) && zone_ == Zone::kBody) zone_ = Zone::kAfterEnd;
      return;
    }
    if (!open_) return;
    if (line.starts_with(kHeaderPrefix) && !gathered_.header_name && gathered_.body.count == 0)
      gathered_.header_name = std::string(line.substr(kHeaderPrefix.size()));
  }

  void arrived(detail::ArrivedLines& lines, RepairArea area, std::string_view text, bool too_long,
               bool body) {
    const std::uint64_t n = lines.count++;
    unsigned char bytes[kLineBytes];
    std::size_t size = 0;
    bool good = false;
    if (!too_long && text.size() == kLineDigits) {
      good = detail::best_kernels().decode_lines(text.data(), kLineDigits, 1,
                                                 reinterpret_cast<char*>(bytes)) == 1;
      size = kLineBytes;
    } else if (!too_long && body && text.size() < kLineDigits) {
      const detail::Decoded decoded = detail::decode_line(text, reinterpret_cast<char*>(bytes));
      good = !decoded.fault;
      size = decoded.bytes;
    }
    if (!good) {
      note_damage(lines.damaged, n);
      return;
    }
    if (size < kLineBytes) {
      if (lines.short_lines.size() > kNoted) {
        gathered_.overflow = true;
      } else {
        lines.short_lines.emplace_back(n, size);
      }
    }
    if (size > 0) buffered_write(area, n * kLineBytes, bytes, size);
    if (!body) {
      if (const std::optional<detail::CheckLine> check = detail::read_check_line(bytes);
          check && size == kLineBytes) {
        if (gathered_.check_lines.size() < kNoted) gathered_.check_lines.emplace_back(n, *check);
      }
    }
  }

  // Lines that follow one another go to the store in one write.
  void buffered_write(RepairArea area, std::uint64_t offset, const unsigned char* bytes, std::size_t size) {
    if (!pending_.empty() && (area != pending_area_ || offset != pending_at_ + pending_.size() ||
                              pending_.size() + size > kPendingBytes))
      flush();
    if (pending_.empty()) {
      pending_area_ = area;
      pending_at_ = offset;
    }
    pending_.insert(pending_.end(), bytes, bytes + size);
  }
  void flush() {
    if (!pending_.empty() && !stopped_ &&
        !store_.write(store_.context, pending_area_, pending_at_, pending_.data(), pending_.size()))
      stopped_ = true;
    pending_.clear();
  }

  void note_damage(std::vector<std::uint64_t>& damaged, std::uint64_t n) {
    if (damaged.size() >= kNoted) {
      gathered_.overflow = true;
      return;
    }
    damaged.push_back(n);
  }

  void start_section() {
    channel_.open();
    gathered_ = Gathered{};
    gathered_.first_line = line_;
    trailer_.reset();
    zone_ = Zone::kBody;
    open_ = true;
    stopped_ = store_.clear != nullptr && !store_.clear(store_.context);
  }

  void end_section() {
    flush();
    open_ = false;
    channel_.close();
    // A section after a damaged prelude that showed no repair data had none: no news.
    if (std::exchange(tentative_, false) && !gathered_.values) return;
    if (gathered_.last_line == 0) gathered_.last_line = line_;
    if (selecting_) {
      const auto at = std::lower_bound(selected_.begin(), selected_.end(), gathered_.first_line);
      if (at == selected_.end() || *at > gathered_.last_line) return;
    }
    if (stopped_) {
      RepairReport report;
      report.outcome = RepairOutcome::kStoreFailed;
      report.first_line = gathered_.first_line;
      report.last_line = gathered_.last_line;
      reports_.push_back(report);
      if (store_.done != nullptr) store_.done(store_.context, reports_.back());
      return;
    }
    if (gathered_.values && trailer_)
      gathered_.trailer_holds = trailer_->size == gathered_.values->size &&
                                trailer_->xxh128 == gathered_.values->xxh128 &&
                                trailer_->name_check == gathered_.values->name_check;
    reports_.push_back(detail::rebuild(gathered_, store_));
    if (store_.done != nullptr) store_.done(store_.context, reports_.back());
  }

  // Damaged lines noted of a section, at the most: far more than any repair data rebuilds.
  static constexpr std::size_t kNoted = std::size_t{1} << 22;

  static constexpr std::size_t kPendingBytes = std::size_t{64} * 1024;

  RepairStore store_;
  std::vector<unsigned char> pending_;
  RepairArea pending_area_ = RepairArea::kReceived;
  std::uint64_t pending_at_ = 0;
  detail::TextEncodingReader encoding_;
  detail::LineReader lines_;
  detail::RepairChannel channel_;
  std::size_t line_ = 0;
  bool open_ = false;
  bool tentative_ = false;
  std::size_t gathered_prelude_line_ =
      0;  // a damaged prelude's first line, while its pieces are gathered  // opened at a damaged prelude: a
          // section with repair data only if it shows
  bool stopped_ = false;
  Zone zone_ = Zone::kBody;
  Gathered gathered_;
  std::optional<detail::EnvelopeLine> trailer_;
  std::vector<std::size_t> selected_;
  bool selecting_ = false;
  std::vector<RepairReport> reports_;
};

Repairer::Repairer(RepairStore store) : state_(std::make_unique<State>(store)) {}
Repairer::~Repairer() = default;
Repairer::Repairer(Repairer&&) noexcept = default;
Repairer& Repairer::operator=(Repairer&&) noexcept = default;

void Repairer::select(std::vector<std::size_t> lines) {
  if (state_) state_->select(std::move(lines));
}
void Repairer::feed(std::string_view text) {
  if (state_) state_->feed(text);
}
void Repairer::feed(std::string_view text, std::size_t lines) {
  if (state_) state_->feed(text, lines);
}
void Repairer::finish() {
  if (state_) state_->finish();
}
const std::vector<RepairReport>& Repairer::reports() const noexcept {
  static const std::vector<RepairReport> none;
  return state_ ? state_->reports() : none;
}

}  // namespace vimbro
