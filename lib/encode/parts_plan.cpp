// The plan of a file's parts: how many body lines a piece holds so that every part's text fits
// the size given, and the first pass that gives the whole file's check value and the parts'
// parity. The parity is summed as the bytes go by: a run of a piece's lines lies in a run of
// stripes with the same parity parts, where every line has the same coefficient in each parity
// line, so a run is one multiply-add per parity shard.
#include <algorithm>
#include <cstring>

#include "erasure/erasure.h"
#include "format/check.h"
#include "format/part_code.h"
#include "kernels/kernels.h"
#include "vimbro/parts.h"

namespace vimbro {

namespace {

// The lines gathered of a piece before their parity is summed.
constexpr std::size_t kWindowLines = 1024;

struct Cut {
  std::uint64_t piece_bytes = 0;
  std::uint64_t parts = 0;
};
Cut cut(std::uint64_t file_size, std::uint64_t lines) {
  const std::uint64_t piece = lines * kLineBytes;
  return {piece, std::max<std::uint64_t>(1, divide_up(file_size, piece))};
}

PartPlace place_of(const Cut& cut, std::uint64_t file_size, unsigned percent, std::uint64_t part,
                   bool parity) {
  const PartCode code = part_code(cut.parts, cut.piece_bytes, percent);
  PartPlace place;
  place.part = part;
  place.parts = cut.parts;
  place.parity = parity;
  place.offset = parity ? (part - 1) * code.parity * kLineBytes : (part - 1) * cut.piece_bytes;
  place.piece_size = cut.piece_bytes;
  place.file_size = file_size;
  place.percent = code.parity > 0 ? percent : 0;
  return place;
}

EncodeOptions options_of(const PartPlace& place) {
  EncodeOptions options;
  options.part = place;
  if (place.percent > 0) {
    options.section = place.parity ? 2 : 1;
    options.sections = 2;
  }
  return options;
}

// The text of part i of a cut: its piece's section and its parity's.
std::uint64_t part_text(std::size_t name_length, std::uint64_t file_size, unsigned percent, const Cut& cut,
                        std::uint64_t part) {
  const std::size_t piece_name = name_length + 1 + part_name_width(cut.parts);
  const std::uint64_t from = (part - 1) * cut.piece_bytes;
  const std::uint64_t piece_size = from >= file_size ? 0 : std::min(cut.piece_bytes, file_size - from);
  const std::uint64_t size =
      encoded_size(piece_name, piece_size, options_of(place_of(cut, file_size, percent, part, false)));
  const PartCode code = part_code(cut.parts, cut.piece_bytes, percent);
  if (size == 0 || code.parity == 0) return size;
  const std::uint64_t parity_text =
      encoded_size(piece_name + kParityNameSuffix.size(), code.parity * kLineBytes,
                   options_of(place_of(cut, file_size, percent, part, true)));
  return parity_text == 0 ? 0 : size + parity_text;
}

// The largest text of any part of a cut: the last whole piece's, whose numbers are the largest
// of the whole pieces, or the last part's. 0 when no text of it can be made.
std::uint64_t largest_part_text(std::size_t name_length, std::uint64_t file_size, unsigned percent,
                                const Cut& cut) {
  const std::uint64_t last = part_text(name_length, file_size, percent, cut, cut.parts);
  if (cut.parts == 1 || last == 0) return last;
  const std::uint64_t whole = part_text(name_length, file_size, percent, cut, cut.parts - 1);
  return whole == 0 ? 0 : std::max(last, whole);
}

// The fewest lines of a piece: one, or as many as keep the parts to kMaxParts.
std::uint64_t least_lines(std::uint64_t file_size) {
  return std::max<std::uint64_t>(1, divide_up(divide_up(file_size, kLineBytes), kMaxParts));
}

}  // namespace

class PartsPlan::State {
 public:
  State(std::string_view name, std::uint64_t file_size, unsigned percent, const Cut& cut)
      : name_(name),
        file_size_(file_size),
        percent_(percent),
        cut_(cut),
        code_(part_code(cut.parts, cut.piece_bytes, percent)),
        window_(kWindowLines * kLineBytes, 0) {
    detail::check_reset(check_);
    detail::check_reset(piece_check_);
    detail::check_reset(reread_);
    empty_ = detail::check_digest(reread_);
    piece_checks_.reserve(static_cast<std::size_t>(cut.parts));
    if (code_.parity > 0) {
      parity_.assign(static_cast<std::size_t>(code_.parts * code_.parity * kLineBytes), 0);
      for (std::uint64_t g = 0; g < code_.groups; ++g)
        changes_.push_back(detail::stripe_changes(code_, part_group_size(code_, g)));
    }
  }

  void add(const void* data, std::size_t size) noexcept {
    const std::uint64_t room = file_size_ - added_;
    auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
    over_ = over_ || size > room;
    if (taken == 0) return;
    detail::check_add(check_, data, taken);
    // Each piece's own check, for the second pass.
    for (std::size_t done = 0; done < taken;) {
      const std::uint64_t at = added_ + done;
      const auto count = static_cast<std::size_t>(
          std::min<std::uint64_t>(taken - done, cut_.piece_bytes - at % cut_.piece_bytes));
      detail::check_add(piece_check_, static_cast<const unsigned char*>(data) + done, count);
      done += count;
      if ((at + count) % cut_.piece_bytes == 0 || at + count == file_size_) {
        piece_checks_.push_back(detail::check_digest(piece_check_));
        detail::check_reset(piece_check_);
      }
    }
    if (code_.parity > 0) {
      const auto* bytes = static_cast<const unsigned char*>(data);
      for (std::uint64_t at = added_; taken > 0;) {
        // The window holds lines of one piece, from its line window_line_ on.
        const std::uint64_t piece_end = std::min(file_size_, (at / cut_.piece_bytes + 1) * cut_.piece_bytes);
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>({taken, window_.size() - window_fill_, piece_end - at}));
        if (window_fill_ == 0) {
          window_part_ = at / cut_.piece_bytes + 1;
          window_line_ = at % cut_.piece_bytes / kLineBytes;
        }
        std::memcpy(window_.data() + window_fill_, bytes, count);
        window_fill_ += count;
        bytes += count;
        taken -= count;
        at += count;
        if (window_fill_ == window_.size() || at == piece_end) sum_window();
      }
    }
    added_ += static_cast<std::size_t>(std::min<std::uint64_t>(size, room));
  }

  void reread(const void* bytes, std::size_t size) noexcept { detail::check_add(reread_, bytes, size); }
  bool reread_matches(std::uint64_t i) noexcept {
    // A file of 0 bytes has one empty piece, whose check no byte made.
    const bool same = i <= piece_checks_.size() ? detail::check_digest(reread_) == piece_checks_[i - 1]
                                                : file_size_ == 0 && detail::check_digest(reread_) == empty_;
    detail::check_reset(reread_);
    return same;
  }

  bool close() noexcept {
    if (over_ || added_ != file_size_) return false;
    file_xxh128_ = detail::check_digest(check_);
    return true;
  }

  PartPlace place(std::uint64_t i, bool parity) const noexcept {
    PartPlace place = place_of(cut_, file_size_, percent_, i, parity);
    place.file_xxh128 = file_xxh128_;
    return place;
  }
  std::uint64_t piece_size(std::uint64_t i) const noexcept {
    const std::uint64_t from = (i - 1) * cut_.piece_bytes;
    return from >= file_size_ ? 0 : std::min(cut_.piece_bytes, file_size_ - from);
  }
  bool has_parity() const noexcept { return code_.parity > 0; }
  std::string_view parity_bytes(std::uint64_t i) const noexcept {
    if (code_.parity == 0) return {};
    const auto size = static_cast<std::size_t>(code_.parity * kLineBytes);
    return {reinterpret_cast<const char*>(parity_.data()) + (i - 1) * size, size};
  }
  std::string name(std::uint64_t i, bool parity) const { return part_header_name(name_, place(i, parity)); }
  const Cut& cut() const noexcept { return cut_; }

 private:
  // Adds the window's lines (the last one filled up with zero bytes) to the parity of their
  // stripes.
  void sum_window() noexcept {
    std::fill(window_.begin() + static_cast<std::ptrdiff_t>(window_fill_), window_.end(), 0);
    const std::uint64_t lines = divide_up(window_fill_, kLineBytes);
    window_fill_ = 0;
    const detail::PartSeat seat = detail::part_seat(code_, window_part_);
    const std::vector<std::uint64_t>& changes = changes_[static_cast<std::size_t>(seat.group)];
    const detail::Kernels& kernels = detail::best_kernels();
    for (std::uint64_t line = 0; line < lines;) {
      const std::uint64_t stripe = detail::stripe_of(code_, seat.index, window_line_ + line);
      const std::uint64_t run = std::min(detail::next_change(changes, stripe) - stripe, lines - line);
      detail::stripe_parity(code_, seat.group_size, stripe, parity_parts_);
      const auto before = static_cast<std::size_t>(
          std::lower_bound(parity_parts_.begin(), parity_parts_.end(), seat.index) - parity_parts_.begin());
      const detail::ErasureShape shape{static_cast<std::size_t>(seat.group_size) - parity_parts_.size(),
                                       parity_parts_.size()};
      const auto rank = static_cast<std::size_t>(seat.index) - before;
      for (std::size_t z = 0; z < parity_parts_.size(); ++z) {
        kernels.multiply_add(parity_.data() + detail::parity_line(code_, seat.group, stripe, z) * kLineBytes,
                             window_.data() + line * kLineBytes, detail::parity_coefficient(shape, z, rank),
                             static_cast<std::size_t>(run * kLineBytes));
      }
      line += run;
    }
  }

  // First: they are aligned to 64 bytes.
  detail::CheckState check_{};
  detail::CheckState piece_check_{};
  detail::CheckState reread_{};
  std::vector<std::array<unsigned char, 16>> piece_checks_;
  std::array<unsigned char, 16> empty_{};
  std::string name_;
  std::uint64_t file_size_;
  unsigned percent_;
  Cut cut_;
  PartCode code_;
  std::uint64_t added_ = 0;
  bool over_ = false;
  std::array<unsigned char, 16> file_xxh128_{};
  std::vector<unsigned char> parity_;  // part I's parity lines at (I - 1) * c * 51
  std::vector<std::vector<std::uint64_t>> changes_;
  std::vector<unsigned char> window_;
  std::size_t window_fill_ = 0;
  std::uint64_t window_part_ = 0;
  std::uint64_t window_line_ = 0;
  std::vector<std::uint64_t> parity_parts_;
};

std::uint64_t PartsPlan::least_part_size(std::size_t name_length, std::uint64_t file_size,
                                         unsigned percent) noexcept {
  if (percent > kMaxRepairPercent) return 0;
  return largest_part_text(name_length, file_size, percent, cut(file_size, least_lines(file_size)));
}

std::optional<PartsPlan> PartsPlan::create(std::string_view name, std::uint64_t file_size,
                                           std::uint64_t part_size, unsigned percent) {
  if (!is_header_name(name) || percent > kMaxRepairPercent) return std::nullopt;
  const auto fits = [&](std::uint64_t lines) {
    const std::uint64_t size = largest_part_text(name.size(), file_size, percent, cut(file_size, lines));
    return size != 0 && size <= part_size;
  };
  // The most lines a piece can hold: the text grows with the lines (the fewer parts' shorter
  // numbers never make up for a line), so the search halves the range.
  std::uint64_t most = std::max<std::uint64_t>(1, divide_up(file_size, kLineBytes));
  std::uint64_t least = least_lines(file_size);
  if (!fits(least)) return std::nullopt;
  if (fits(most)) {
    least = most;
  } else {
    while (most - least > 1) {
      const std::uint64_t middle = least + (most - least) / 2;
      (fits(middle) ? least : most) = middle;
    }
  }
  return PartsPlan(std::make_unique<State>(name, file_size, percent, cut(file_size, least)));
}

PartsPlan::PartsPlan(std::unique_ptr<State> state) : state_(std::move(state)) {}
PartsPlan::PartsPlan(PartsPlan&& other) noexcept = default;
PartsPlan& PartsPlan::operator=(PartsPlan&& other) noexcept = default;
PartsPlan::~PartsPlan() = default;

std::uint64_t PartsPlan::parts() const noexcept { return state_->cut().parts; }
std::uint64_t PartsPlan::piece_bytes() const noexcept { return state_->cut().piece_bytes; }
void PartsPlan::add(const void* bytes, std::size_t size) noexcept { state_->add(bytes, size); }
bool PartsPlan::close() noexcept { return state_->close(); }
std::string PartsPlan::piece_name(std::uint64_t i) const { return state_->name(i, false); }
std::uint64_t PartsPlan::piece_offset(std::uint64_t i) const noexcept { return (i - 1) * piece_bytes(); }
std::uint64_t PartsPlan::piece_size(std::uint64_t i) const noexcept { return state_->piece_size(i); }
EncodeOptions PartsPlan::piece_options(std::uint64_t i) const noexcept {
  return options_of(state_->place(i, false));
}
bool PartsPlan::has_parity(std::uint64_t /*i*/) const noexcept { return state_->has_parity(); }
std::string PartsPlan::parity_name(std::uint64_t i) const { return state_->name(i, true); }
EncodeOptions PartsPlan::parity_options(std::uint64_t i) const noexcept {
  return options_of(state_->place(i, true));
}
std::string_view PartsPlan::parity_bytes(std::uint64_t i) const noexcept { return state_->parity_bytes(i); }

void PartsPlan::reread(const void* bytes, std::size_t size) noexcept { state_->reread(bytes, size); }
bool PartsPlan::reread_matches(std::uint64_t i) noexcept { return state_->reread_matches(i); }

std::uint64_t PartsPlan::text_size(std::uint64_t i) const noexcept {
  std::uint64_t size = encoded_size(piece_name(i).size(), piece_size(i), piece_options(i));
  if (has_parity(i)) size += encoded_size(parity_name(i).size(), parity_bytes(i).size(), parity_options(i));
  return size;
}

}  // namespace vimbro
