// Telling a quoted copy of a section: the earlier section decoded again from the input, or the
// digests of the two.
#include "copies.h"

#include <algorithm>
#include <random>

#include "input.h"
#include "output.h"
#include "platform/files.h"
#include "vimbro/decoder.h"

namespace decode_tool {

namespace {

constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;

// a * b modulo 2^61 - 1, for a and b below it, from 32-bit halves: no wider type is needed.
std::uint64_t multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_high = a >> 32;
  const std::uint64_t a_low = a & 0xffffffffU;
  const std::uint64_t b_high = b >> 32;
  const std::uint64_t b_low = b & 0xffffffffU;
  // a * b = high·2^64 + middle·2^32 + low, and 2^61 = 1 modulo the prime.
  const std::uint64_t high = a_high * b_high;                    // below 2^58
  const std::uint64_t middle = a_high * b_low + a_low * b_high;  // below 2^62
  const std::uint64_t low = a_low * b_low;
  std::uint64_t sum = (high << 3) + (middle >> 29) + ((middle & ((std::uint64_t{1} << 29) - 1)) << 32) +
                      (low >> 61) + (low & kPrime);
  sum = (sum & kPrime) + (sum >> 61);
  return sum >= kPrime ? sum - kPrime : sum;
}

std::uint64_t reduce(std::uint64_t value) {
  value = (value & kPrime) + (value >> 61);
  return value >= kPrime ? value - kPrime : value;
}

}  // namespace

void Digest::block(const unsigned char* bytes) {
  for (std::size_t lane = 0; lane < 4; ++lane) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 7; ++i) word = word << 8 | bytes[lane * 7 + i];
    // Horner's rule: each sum is a polynomial in its key whose coefficients are the words.
    sums_[lane] = reduce(multiply(sums_[lane], keys_[lane]) + word);
    sums_[lane + 4] = reduce(multiply(sums_[lane + 4], keys_[lane + 4]) + word);
  }
}

void Digest::add(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  length_ += size;
  if (partial_size_ > 0) {
    const std::size_t taken = std::min(size, partial_.size() - partial_size_);
    std::copy(bytes, bytes + taken, partial_.begin() + static_cast<std::ptrdiff_t>(partial_size_));
    partial_size_ += taken;
    bytes += taken;
    size -= taken;
    if (partial_size_ < partial_.size()) return;
    block(partial_.data());
    partial_size_ = 0;
  }
  for (; size >= partial_.size(); bytes += partial_.size(), size -= partial_.size()) block(bytes);
  std::copy(bytes, bytes + size, partial_.begin());
  partial_size_ = size;
}

std::array<std::uint64_t, 8> Digest::value() {
  // The last bytes in a block of their own, zeros after them; the length tells them apart from
  // those zeros.
  std::fill(partial_.begin() + static_cast<std::ptrdiff_t>(partial_size_), partial_.end(), 0);
  block(partial_.data());
  for (std::size_t lane = 0; lane < 8; ++lane)
    sums_[lane] = reduce(multiply(sums_[lane], keys_[lane]) + (length_ & ((std::uint64_t{1} << 56) - 1)));
  return sums_;
}

// The input read once more, up to one of its sections, whose bytes then come on demand.
class Replay {
 public:
  // Reads input up to the start of its section number ordinal (from 1).
  bool open(const std::string& input, std::size_t ordinal) {
    if (reader_.open(input) != 0) return false;
    for (std::size_t starts = 0; starts < ordinal;) {
      const vimbro::EventKind kind = pull().kind;
      if (kind == vimbro::EventKind::kFinished) return false;
      starts += kind == vimbro::EventKind::kSectionStart ? 1 : 0;
    }
    return true;
  }
  // Whether bytes are the next bytes of that section.
  bool next_bytes_are(std::string_view bytes) {
    while (!bytes.empty()) {
      if (pending_.empty()) {
        const vimbro::Event event = pull();
        if (event.kind != vimbro::EventKind::kBytes) return false;
        pending_ = std::string_view(out_.data(), event.size);
      }
      const std::size_t size = std::min(bytes.size(), pending_.size());
      if (bytes.substr(0, size) != pending_.substr(0, size)) return false;
      bytes.remove_prefix(size);
      pending_.remove_prefix(size);
    }
    return true;
  }
  // Whether that section ends here, having passed every check.
  bool ends_here() { return pending_.empty() && pull().kind == vimbro::EventKind::kSectionEnd; }

 private:
  vimbro::Event pull() {
    for (;;) {
      const vimbro::Event event = decoder_.next(out_.data(), out_.size());
      if (event.kind != vimbro::EventKind::kNeedInput) return event;
      const std::string_view block = reader_.next();
      if (block.empty())
        decoder_.finish();
      else
        (void)decoder_.feed(block);  // taken: the piece before was read to its end
    }
  }

  tools::BlockReader reader_;
  vimbro::Decoder decoder_;
  std::vector<char> out_ = std::vector<char>(64 * vimbro::kDecodeBufferSize);
  std::string_view pending_;
};

Copies::Copies(const std::string& input) : input_(input) {
  rereadable_ = input != "-" && !platform::is_stream(input);
  if (rereadable_) return;
  std::random_device random;
  for (std::uint64_t& key : keys_) key = (std::uint64_t{random()} << 32 | random()) % kPrime;
}

Copies::~Copies() = default;

bool Copies::start(std::string_view name, bool framed, std::size_t line) {
  const std::size_t ordinal = current_.ordinal + 1;
  current_ = Decoded{std::string(name), 0, line, ordinal, {}};
  differs_ = false;
  earlier_ = 0;
  replay_.reset();
  if (!rereadable_) digest_ = std::make_unique<Digest>(keys_);
  if (!framed) return false;
  const auto found =
      std::find_if(decoded_.begin(), decoded_.end(), [&](const Decoded& d) { return d.name == name; });
  if (found == decoded_.end()) return false;
  earlier_ = static_cast<std::size_t>(found - decoded_.begin()) + 1;
  if (rereadable_) {
    replay_ = std::make_unique<Replay>();
    differs_ = !replay_->open(input_, found->ordinal);
  }
  return true;
}

void Copies::bytes(const char* data, std::size_t size) {
  current_.size += size;
  if (digest_) digest_->add(data, size);
  if (replay_ && !differs_) differs_ = !replay_->next_bytes_are(std::string_view(data, size));
}

std::size_t Copies::end() {
  if (digest_) current_.digest = digest_->value();
  std::size_t copy_of = 0;
  if (earlier_ != 0) {
    const Decoded& earlier = decoded_[earlier_ - 1];
    const bool same = !differs_ && current_.size == earlier.size &&
                      (replay_ ? replay_->ends_here() : current_.digest == earlier.digest);
    if (same) copy_of = earlier.line;
  }
  if (copy_of == 0) decoded_.push_back(current_);
  abandon();
  return copy_of;
}

void Copies::abandon() {
  digest_.reset();
  replay_.reset();
  earlier_ = 0;
  differs_ = false;
}

}  // namespace decode_tool
