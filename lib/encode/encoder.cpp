// The streaming encoder: whole body lines straight from the caller's bytes into the caller's
// buffer; the start of an unfinished line kept until the next call or the end, and text that
// did not fit staged until the next call. The bytes taken go into the check values on the way.
#include "vimbro/encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "encode/repair_writer.h"
#include "format/check.h"
#include "format/envelope.h"
#include "kernels/kernels.h"

namespace vimbro {

namespace {

constexpr std::size_t kLineSize = kLineDigits + 2;  // with its CR LF
constexpr std::size_t kTailDigits[] = {0, 2, 3};
// "+++ZQFile: " and the name's CR LF, "+++ZQBegin+++" and its CR LF.
constexpr std::size_t kHeaderFrame = kHeaderPrefix.size() + kBeginLine.size() + 2 * kLineEnd.size();

// The text of the last body line (groups of the bytes left, and their tail), CR LF and the end
// marker, at out; returns its size.
std::size_t write_last_line(const unsigned char* rest, std::size_t size, char* out) {
  char* const start = out;
  const std::size_t groups = size / 3;
  detail::encode_groups(rest, groups, out);
  out += 4 * groups;
  out += detail::encode_tail(rest + 3 * groups, size % 3, out);
  std::memcpy(out, kLineEnd.data(), kLineEnd.size());
  out += kLineEnd.size();
  std::memcpy(out, kEndLine.data(), kEndLine.size());
  out += kEndLine.size();
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::uint64_t encoded_size(std::uint64_t name_length, std::uint64_t n,
                           const EncodeOptions& options) noexcept {
  if (!are_encode_options(options)) return 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t groups = n / 3;
  const std::uint64_t envelope =
      options.check ? detail::prelude_size(options) + detail::trailer_size(n, options) : 0;
  const std::uint64_t repair =
      options.repair > 0 ? detail::RepairWriter::text_size(n, name_length, options.repair) : 0;
  // Each term is checked against what is left of the range before it is added.
  std::uint64_t size = 41 + kTailDigits[n % 3];
  for (const std::uint64_t part :
       {name_length, groups, groups, groups, groups, 2 * (groups / 17), envelope, repair}) {
    if (part > kMax - size) return kMax;
    size += part;
  }
  return size;
}

// Everything an encoder holds; the public class keeps it behind a pointer, null once moved from.
struct Encoder::State {
  // kFinishing: finish() was called, the end is made once the rest is out; kEnding: it is made.
  // kFailed: a store call failed.
  enum class Phase { kOpen, kFinishing, kEnding, kFinished, kFailed };

  State(std::string_view name, const EncodeOptions& options, const EncodeStore* store);
  // A deep copy; a copy of a writer with a store has none (see Encoder's copy in encoder.h).
  State(const State& other);
  State& operator=(const State&) = delete;

  EncodeResult encode(const void* bytes, std::size_t size, char* out, std::size_t capacity) noexcept;
  EncodeStatus encode(std::string_view bytes, std::string& text);
  EncodeResult finish(char* out, std::size_t capacity) noexcept;
  EncodeStatus finish(std::string& text);
  std::size_t encode_size(std::size_t size) const noexcept;
  std::size_t finish_size() const noexcept;
  void reset() noexcept;
  std::string_view name() const noexcept;
  // Adds taken bytes to the check values; false when the store failed (the phase is then kFailed).
  bool check(const unsigned char* bytes, std::size_t size) noexcept;
  // Hands out what is made and not yet written: the rest of the header, then the staged bytes.
  std::size_t drain(char* out, std::size_t capacity) noexcept;
  bool drained() const noexcept { return header_at_ == header_.size() && staged_at_ == staged_size_; }
  std::size_t pending_output() const noexcept;

  // (In the order that leaves the least padding: the hash's state is aligned to 64 bytes.)
  detail::CheckState check_state_{};  // XXH3-128 of the bytes taken, in the envelope
  char staged_[kStageSize] = {};      // text made for a buffer that had no room for it
  // The prelude (in the envelope), "+++ZQFile: " name CR LF, "+++ZQBegin+++" CR LF.
  std::string header_;
  EncodeOptions options_;
  std::unique_ptr<detail::RepairWriter> repair_;  // when the options ask for repair data
  std::size_t header_at_ = 0;                     // bytes of it written
  std::size_t name_at_ = 0;                       // where the name stands in header_
  std::size_t staged_size_ = 0;                   // bytes in staged_
  std::size_t staged_at_ = 0;                     // of which written
  std::size_t pending_size_ = 0;                  // 0..50 between calls
  std::uint64_t bytes_in_ = 0;
  std::uint64_t sum_first_ = 1;  // the sum26 pair (format.h), when the options ask for it
  std::uint64_t sum_second_ = 0;
  detail::Hash26State hash26_{};  // when the options ask for it
  std::uint32_t name_check_ = 0;  // the trailer's check of the name
  Phase phase_ = Phase::kOpen;
  unsigned char pending_[kLineBytes] = {};  // the start of the current body line
};

Encoder::State::State(std::string_view name, const EncodeOptions& options, const EncodeStore* store)
    : options_(options), name_check_(detail::name_check(name)) {
  detail::best_kernels();  // the processor is asked here rather than in the first encode()
  const std::size_t prelude = options.check ? detail::prelude_size(options) : 0;
  header_.resize(prelude);
  if (prelude > 0) detail::write_prelude(options, header_.data());
  header_.reserve(prelude + kHeaderFrame + name.size());
  name_at_ = prelude + kHeaderPrefix.size();
  header_.append(kHeaderPrefix).append(name).append(kLineEnd).append(kBeginLine).append(kLineEnd);
  detail::check_reset(check_state_);
  if (options.repair > 0 && store != nullptr)
    repair_ = std::make_unique<detail::RepairWriter>(options.size, name, options.repair, *store);
  else if (options.repair > 0)
    repair_ = std::make_unique<detail::RepairWriter>(options.size, name, options.repair);
}

Encoder::State::State(const State& other)
    : check_state_(other.check_state_),
      header_(other.header_),
      options_(other.options_),
      repair_(other.repair_ ? std::make_unique<detail::RepairWriter>(*other.repair_) : nullptr),
      header_at_(other.header_at_),
      name_at_(other.name_at_),
      staged_size_(other.staged_size_),
      staged_at_(other.staged_at_),
      pending_size_(other.pending_size_),
      bytes_in_(other.bytes_in_),
      sum_first_(other.sum_first_),
      sum_second_(other.sum_second_),
      hash26_(other.hash26_),
      name_check_(other.name_check_),
      phase_(other.phase_) {
  std::memcpy(staged_, other.staged_, sizeof staged_);
  std::memcpy(pending_, other.pending_, sizeof pending_);
  // A copy of a writer with a store has none: its text cannot be completed.
  if (repair_ && repair_->failed() &&
      (phase_ == Phase::kOpen || phase_ == Phase::kFinishing || phase_ == Phase::kEnding))
    phase_ = Phase::kFailed;
}

Encoder::Encoder(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
Encoder::~Encoder() = default;
Encoder::Encoder(Encoder&& other) noexcept = default;
Encoder& Encoder::operator=(Encoder&& other) noexcept = default;
Encoder::Encoder(const Encoder& other)
    : state_(other.state_ ? std::make_unique<State>(*other.state_) : nullptr) {}

Encoder& Encoder::operator=(const Encoder& other) {
  if (this != &other) *this = Encoder(other);
  return *this;
}

std::optional<Encoder> Encoder::create(std::string_view name, const EncodeOptions& options) {
  if (!is_header_name(name) || !are_encode_options(options)) return std::nullopt;
  return Encoder(std::make_unique<State>(name, options, nullptr));
}

std::optional<Encoder> Encoder::create(std::string_view name, const EncodeOptions& options,
                                       const EncodeStore& store) {
  if (!is_header_name(name) || !are_encode_options(options) || store.write == nullptr ||
      store.read == nullptr)
    return std::nullopt;
  return Encoder(std::make_unique<State>(name, options, &store));
}

// An encoder moved from holds nothing and refuses every call.
EncodeResult Encoder::encode(const void* bytes, std::size_t size, char* out, std::size_t capacity) noexcept {
  if (!state_) return {0, 0, EncodeStatus::kRefused};
  return state_->encode(bytes, size, out, capacity);
}

EncodeStatus Encoder::encode(std::string_view bytes, std::string& text) {
  return state_ ? state_->encode(bytes, text) : EncodeStatus::kRefused;
}

EncodeResult Encoder::finish(char* out, std::size_t capacity) noexcept {
  if (!state_) return {0, 0, EncodeStatus::kRefused};
  return state_->finish(out, capacity);
}

EncodeStatus Encoder::finish(std::string& text) {
  return state_ ? state_->finish(text) : EncodeStatus::kRefused;
}

std::size_t Encoder::encode_size(std::size_t size) const noexcept {
  return state_ ? state_->encode_size(size) : 0;
}

std::size_t Encoder::finish_size() const noexcept { return state_ ? state_->finish_size() : 0; }

bool Encoder::finished() const noexcept { return !state_ || state_->phase_ == State::Phase::kFinished; }

std::uint64_t Encoder::bytes_in() const noexcept { return state_ ? state_->bytes_in_ : 0; }

std::string_view Encoder::name() const noexcept { return state_ ? state_->name() : std::string_view(); }

const EncodeOptions& Encoder::options() const noexcept {
  static const EncodeOptions kNone{};
  return state_ ? state_->options_ : kNone;
}

void Encoder::reset() noexcept {
  if (state_) state_->reset();
}

void Encoder::State::State::reset() noexcept {
  header_at_ = 0;
  staged_size_ = staged_at_ = 0;
  pending_size_ = 0;
  bytes_in_ = 0;
  phase_ = Phase::kOpen;
  detail::check_reset(check_state_);
  sum_first_ = 1;
  sum_second_ = 0;
  hash26_ = detail::Hash26State{};
  if (repair_) repair_->reset();
  // A copy of an encoder with a store still has none.
  if (repair_ && repair_->failed()) phase_ = Phase::kFailed;
}

std::string_view Encoder::State::name() const noexcept {
  return std::string_view(header_).substr(name_at_,
                                          header_.size() - name_at_ - kHeaderFrame + kHeaderPrefix.size());
}

bool Encoder::State::check(const unsigned char* bytes, std::size_t size) noexcept {
  if (!options_.check) return true;
  detail::check_add(check_state_, bytes, size);
  if (options_.sum26) detail::sum26_add(sum_first_, sum_second_, bytes, size);
  if (options_.hash26) detail::hash26_add(hash26_, bytes, size);
  if (repair_ && !repair_->add(bytes, size)) {
    phase_ = Phase::kFailed;
    return false;
  }
  return true;
}

std::size_t Encoder::State::drain(char* out, std::size_t capacity) noexcept {
  std::size_t written = 0;
  const auto copy = [&](const char* from, std::size_t& at, std::size_t size) {
    const std::size_t count = std::min(size - at, capacity - written);
    if (count == 0) return;
    std::memcpy(out + written, from + at, count);
    at += count;
    written += count;
  };
  copy(header_.data(), header_at_, header_.size());
  copy(staged_, staged_at_, staged_size_);
  if (staged_at_ == staged_size_) staged_size_ = staged_at_ = 0;
  return written;
}

std::size_t Encoder::State::pending_output() const noexcept {
  return (header_.size() - header_at_) + (staged_size_ - staged_at_);
}

EncodeResult Encoder::State::encode(const void* bytes, std::size_t size, char* out,
                                    std::size_t capacity) noexcept {
  if (phase_ == Phase::kFailed) return {0, 0, EncodeStatus::kStoreFailed};
  if (phase_ != Phase::kOpen) return {0, 0, EncodeStatus::kRefused};
  EncodeResult result;
  result.written = drain(out, capacity);
  if (!drained()) {
    result.status = EncodeStatus::kOutputFull;
    return result;
  }
  const auto* in = static_cast<const unsigned char*>(bytes);
  // The repair data's layout is made for its size: no byte past it is taken.
  bool too_many = false;
  if (repair_ && size > options_.size - bytes_in_) {
    size = static_cast<std::size_t>(options_.size - bytes_in_);
    too_many = true;
  }
  const auto room = [&] { return capacity - result.written; };
  // The bytes taken are counted though the store failed: their text is in out or staged.
  const auto take = [&](std::size_t count) {
    const bool stored = check(in, count);
    in += count;
    size -= count;
    result.consumed += count;
    bytes_in_ += count;
    return stored;
  };
  while (size > 0) {
    if (pending_size_ > 0 || size < kLineBytes) {
      // The start of a line gathers in pending_ until it is whole.
      const std::size_t count = std::min(size, kLineBytes - pending_size_);
      std::memcpy(pending_ + pending_size_, in, count);
      pending_size_ += count;
      if (!take(count)) break;
      if (pending_size_ < kLineBytes) break;
      if (room() >= kLineSize) {
        detail::best_kernels().encode_lines(pending_, 1, out + result.written);
        result.written += kLineSize;
      } else {
        detail::best_kernels().encode_lines(pending_, 1, staged_);
        staged_size_ = kLineSize;
        result.written += drain(out + result.written, room());
      }
      pending_size_ = 0;
      if (!drained()) break;
      continue;
    }
    // Whole lines straight from the caller's bytes into the caller's buffer.
    const std::size_t lines = std::min(size / kLineBytes, room() / kLineSize);
    if (lines == 0) {
      if (room() == 0) break;
      // A line's text does not fit: it is staged, and what fits goes out.
      detail::best_kernels().encode_lines(in, 1, staged_);
      staged_size_ = kLineSize;
      if (!take(kLineBytes)) break;
      result.written += drain(out + result.written, room());
      if (!drained()) break;
      continue;
    }
    detail::best_kernels().encode_lines(in, lines, out + result.written);
    result.written += lines * kLineSize;
    if (!take(lines * kLineBytes)) break;
  }
  if (phase_ == Phase::kFailed) {
    // What was made and not yet written is dropped: the text ends where out ends.
    staged_size_ = staged_at_ = 0;
    result.status = EncodeStatus::kStoreFailed;
  } else if (size > 0 || !drained()) {
    result.status = EncodeStatus::kOutputFull;
  } else if (too_many) {
    result.status = EncodeStatus::kRefused;
  }
  return result;
}

EncodeResult Encoder::State::finish(char* out, std::size_t capacity) noexcept {
  if (phase_ == Phase::kFailed) return {0, 0, EncodeStatus::kStoreFailed};
  if (phase_ == Phase::kFinished) return {0, 0, EncodeStatus::kRefused};
  if (phase_ == Phase::kOpen) {
    if (repair_ && bytes_in_ != options_.size) return {0, 0, EncodeStatus::kRefused};
    phase_ = Phase::kFinishing;  // encode() refuses from now on
  }
  EncodeResult result;
  result.written = drain(out, capacity);
  if (phase_ == Phase::kFinishing && drained()) {
    // The last body line, the end marker and the trailer are made once, then handed out as room
    // allows. The repair data is closed first: a store that fails there leaves the text without
    // its end marker.
    const std::array<std::uint32_t, 2> hash26 = detail::hash26_values(hash26_);
    const detail::TrailerValues values{bytes_in_,
                                       detail::check_digest(check_state_),
                                       name_check_,
                                       static_cast<std::uint32_t>(sum_first_),
                                       static_cast<std::uint32_t>(sum_second_),
                                       hash26[0],
                                       hash26[1]};
    if (repair_ && options_.check) {
      detail::RepairValues facts;
      facts.xxh128 = values.xxh128;
      facts.name_check = name_check_;
      if (!repair_->close(facts)) {
        phase_ = Phase::kFailed;
        result.status = EncodeStatus::kStoreFailed;
        return result;
      }
    }
    staged_size_ = write_last_line(pending_, pending_size_, staged_);
    if (options_.check) staged_size_ += detail::write_trailer(values, options_, staged_ + staged_size_);
    staged_at_ = 0;
    pending_size_ = 0;
    phase_ = Phase::kEnding;
    result.written += drain(out + result.written, capacity - result.written);
  }
  // The repair data, a line at a time, as room allows.
  while (phase_ == Phase::kEnding && drained() && repair_) {
    staged_at_ = 0;
    staged_size_ = repair_->next_line(staged_);
    if (staged_size_ == 0 && repair_->failed()) {
      phase_ = Phase::kFailed;
      result.status = EncodeStatus::kStoreFailed;
      return result;
    }
    if (staged_size_ == 0) break;
    result.written += drain(out + result.written, capacity - result.written);
  }
  if (phase_ == Phase::kEnding && drained()) {
    phase_ = Phase::kFinished;
  } else {
    result.status = EncodeStatus::kOutputFull;
  }
  return result;
}

EncodeStatus Encoder::State::encode(std::string_view bytes, std::string& text) {
  const std::size_t size = encode_size(bytes.size());
  if (phase_ == Phase::kFailed) return EncodeStatus::kStoreFailed;
  if (phase_ != Phase::kOpen) return EncodeStatus::kRefused;
  const std::size_t old_size = text.size();
  text.resize(old_size + size);
  const EncodeResult result = encode(bytes.data(), bytes.size(), text.data() + old_size, size);
  text.resize(old_size + result.written);
  return result.status;
}

EncodeStatus Encoder::State::finish(std::string& text) {
  const std::size_t size = finish_size();
  if (phase_ == Phase::kFailed) return EncodeStatus::kStoreFailed;
  if (phase_ == Phase::kFinished) return EncodeStatus::kRefused;
  const std::size_t old_size = text.size();
  text.resize(old_size + size);
  const EncodeResult result = finish(text.data() + old_size, size);
  text.resize(old_size + result.written);
  return result.status;
}

std::size_t Encoder::State::encode_size(std::size_t size) const noexcept {
  if (phase_ != Phase::kOpen) return 0;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const std::size_t lines = size / kLineBytes + (size % kLineBytes + pending_size_) / kLineBytes;
  const std::size_t before = pending_output();
  if (lines > (kMax - before) / kLineSize) return kMax;
  return before + lines * kLineSize;
}

std::size_t Encoder::State::finish_size() const noexcept {
  if (phase_ == Phase::kFinished || phase_ == Phase::kFailed) return 0;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const std::uint64_t repair = repair_ ? repair_->remaining() : 0;
  if (repair > kMax - 4 * kStageSize - header_.size()) return kMax;
  if (phase_ == Phase::kEnding) return pending_output() + static_cast<std::size_t>(repair);
  const std::size_t groups = pending_size_ / 3;
  const std::size_t trailer = options_.check ? detail::trailer_size(bytes_in_, options_) : 0;
  return pending_output() + 4 * groups + kTailDigits[pending_size_ % 3] + kLineEnd.size() + kEndLine.size() +
         trailer + static_cast<std::size_t>(repair);
}

std::optional<std::string> encode(std::string_view name, std::string_view bytes,
                                  const EncodeOptions& options) {
  std::optional<Encoder> encoder = Encoder::create(name, options);
  if (!encoder) return std::nullopt;
  std::string text;
  text.reserve(encoded_size(name.size(), bytes.size(), options));
  // A new encoder takes every byte and finishes: neither call can refuse.
  (void)encoder->encode(bytes, text);
  (void)encoder->finish(text);
  return text;
}

}  // namespace vimbro
