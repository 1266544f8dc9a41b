// The Repairer's reading: the text split into lines, each sorted into its place in a protected
// section (prelude, header, body, markers, trailer, repair data), the lines of bytes decoded and
// handed to the store where they arrived, and each section rebuilt at the end of its repair data.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "envelope.h"
#include "kernels/kernels.h"
#include "rebuild.h"
#include "vimbro/format.h"
#include "vimbro/repair.h"

namespace vimbro {

using detail::Gathered;

namespace {

// Where the first CR or LF stands in text, or npos: two scans of the C library (find_first_of
// would look up each character in the set).
std::size_t line_end(std::string_view text) {
  const void* lf = std::memchr(text.data(), '\n', text.size());
  const std::size_t limit =
      lf == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
  const void* cr = std::memchr(text.data(), '\r', limit);
  if (cr != nullptr) return static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
  return lf == nullptr ? std::string_view::npos : limit;
}

// The line ends in text, a CR LF counting once, as feed() splits lines: every LF, and every CR
// not followed by one. In blocks of 255 bytes, whose 8-bit count cannot overflow, so that the
// compiler's vector loop adds 8-bit lanes.
std::size_t count_line_ends(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t pairs_end = text.empty() ? 0 : text.size() - 1;
  std::size_t ends = 0;
  for (std::size_t from = 0; from < pairs_end; from += 255) {
    const std::size_t to = std::min(pairs_end, from + 255);
    unsigned char block = 0;
    for (std::size_t i = from; i < to; ++i)
      block += static_cast<unsigned char>((bytes[i] == '\n') | ((bytes[i] == '\r') & (bytes[i + 1] != '\n')));
    ends += block;
  }
  if (!text.empty()) ends += static_cast<std::size_t>(text.back() == '\n' || text.back() == '\r');
  return ends;
}

// Where the first "+" stands in text, or its size: 64 bytes at a time through a vector compare,
// then the C library's search in the block that holds it.
std::size_t first_plus(std::string_view text) {
  constexpr std::size_t kBlock = 64;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t from = 0;
  for (; from + kBlock <= text.size(); from += kBlock) {
    unsigned char found = 0;
    for (std::size_t i = from; i < from + kBlock; ++i) found |= static_cast<unsigned char>(bytes[i] == '+');
    if (found != 0) break;
  }
  const void* plus = std::memchr(text.data() + from, '+', text.size() - from);
  return plus == nullptr ? text.size()
                         : static_cast<std::size_t>(static_cast<const char*>(plus) - text.data());
}

// How much of text, from its start, is whole lines among which none begins with "+": up to the
// start of the line that holds the first "+" (never in a body line, whose digits are "0" to "o"),
// or, without one, up to the last line end.
std::size_t lines_without_markers(std::string_view text) {
  std::size_t cut = first_plus(text);
  while (cut > 0 && text[cut - 1] != '\n' && text[cut - 1] != '\r') --cut;
  return cut;
}

}  // namespace

class Repairer::State {
 public:
  explicit State(RepairStore store) : store_(store) {}

  void feed(std::string_view text) {
    while (!text.empty()) {
      // A CR LF split between two pieces is one line end.
      if (after_cr_ && text.front() == '\n') {
        text.remove_prefix(1);
        after_cr_ = false;
        continue;
      }
      // Outside a section with repair data only a marker line matters: the lines before the next
      // one are counted, not split.
      if (!open_ && partial_.empty() && !too_long_) {
        if (const std::size_t skipped = lines_without_markers(text); skipped > 0) {
          line_ += count_line_ends(text.substr(0, skipped));
          after_cr_ = text[skipped - 1] == '\r';
          text.remove_prefix(skipped);
          continue;
        }
      }
      after_cr_ = false;
      const std::size_t end = line_end(text);
      if (end == std::string_view::npos) {
        if (partial_.size() + text.size() <= kMaxLine + 64)
          partial_.append(text);
        else
          too_long_ = true;
        return;
      }
      std::string_view line = text.substr(0, end);
      if (!partial_.empty() || too_long_) {
        if (partial_.size() + line.size() <= kMaxLine + 64)
          partial_.append(line);
        else
          too_long_ = true;
        line = partial_;
      }
      const bool cr = text[end] == '\r';
      text.remove_prefix(end + 1);
      if (cr && !text.empty() && text.front() == '\n')
        text.remove_prefix(1);
      else if (cr && text.empty())
        after_cr_ = true;
      take_line(line, std::exchange(too_long_, false));
      partial_.clear();
    }
  }

  void finish() {
    if (!partial_.empty() || too_long_) take_line(partial_, std::exchange(too_long_, false));
    partial_.clear();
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

  void take_line(std::string_view line, bool too_long) {
    ++line_;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty() && line.front() == '+') return marker(line);
    if (!open_ || stopped_) return;
    if (zone_ == Zone::kBody) {
      arrived(gathered_.body, RepairArea::kReceived, line, too_long, true);
    } else if (zone_ == Zone::kRepair) {
      arrived(gathered_.repair, RepairArea::kRepairLines, line, too_long, false);
    }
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
      if (!open_) return;
      if (const std::optional<detail::RepairValues> values = detail::read_repair_line(line)) {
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
  std::string partial_;
  bool too_long_ = false;
  bool after_cr_ = false;
  std::size_t line_ = 0;
  bool open_ = false;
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
void Repairer::finish() {
  if (state_) state_->finish();
}
const std::vector<RepairReport>& Repairer::reports() const noexcept {
  static const std::vector<RepairReport> none;
  return state_ ? state_->reports() : none;
}

}  // namespace vimbro
