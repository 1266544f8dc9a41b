// The streaming encoder: whole body lines straight from the caller's bytes, the start of an
// unfinished line kept until the next call or the end.
#include "vimbro/encoder.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "kernels/kernels.h"

namespace vimbro {

namespace {

constexpr std::size_t kLineSize = kLineDigits + 2;  // with its CR LF

}  // namespace

std::uint64_t encoded_size(std::uint64_t name_length, std::uint64_t n) {
  // Of n bytes, n / 3 whole groups give 4 digits each, and a tail of 1 or 2 bytes gives 2 or 3. A
  // line break is counted for every 17 groups: 52 bytes make 17 groups, so 68 digits, 2 tail
  // digits and one CR LF.
  const std::uint64_t groups = n / 3;
  constexpr std::uint64_t kTailDigits[] = {0, 2, 3};
  return 41 + name_length + 4 * groups + kTailDigits[n % 3] + 2 * (groups / 17);
}

bool is_header_name(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set, since a view built from the bare literal would
  // end before it. An empty name passes.
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Encoder::Encoder(std::string_view name) {
  detail::best_kernels();  // the processor is asked here rather than in the first encode()
  header_.reserve(kHeaderPrefix.size() + name.size() + kBeginLine.size() + 2 * kLineEnd.size());
  header_.append(kHeaderPrefix).append(name).append(kLineEnd).append(kBeginLine).append(kLineEnd);
}

std::size_t Encoder::write_header(char* out) {
  std::memcpy(out, header_.data(), header_.size());
  header_written_ = true;
  return header_.size();
}

std::size_t Encoder::encode_size(std::size_t size) const {
  if (finished_) return 0;
  // Quotient and remainder are taken apart because size + pending_size_ could wrap. With size 100
  // and 5 bytes pending, 1 + (49 + 5) / 51 gives 2 lines.
  const std::size_t lines = size / kLineBytes + (size % kLineBytes + pending_size_) / kLineBytes;
  const std::size_t room = std::numeric_limits<std::size_t>::max() - header_size();
  // Dividing the room tests the product without overflowing; a size that cannot be represented
  // comes back as the maximum.
  if (lines > room / kLineSize) return std::numeric_limits<std::size_t>::max();
  return header_size() + lines * kLineSize;
}

std::size_t Encoder::encode(const void* bytes, std::size_t size, char* out) {
  if (finished_) return 0;
  char* const start = out;
  if (!header_written_) out += write_header(out);
  // An empty call still puts out the header, and returns before bytes is used.
  if (size == 0) return static_cast<std::size_t>(out - start);
  const auto* in = static_cast<const unsigned char*>(bytes);
  bytes_in_ += size;
  if (pending_size_ > 0) {
    // Takes no more than completes the kept line: with 50 bytes pending and 3 given, 1 is taken,
    // the line goes out, and the other 2 become the new pending bytes.
    const std::size_t taken = size < kLineBytes - pending_size_ ? size : kLineBytes - pending_size_;
    std::memcpy(pending_ + pending_size_, in, taken);
    pending_size_ += taken;
    in += taken;
    size -= taken;
    if (pending_size_ < kLineBytes) return static_cast<std::size_t>(out - start);
    detail::best_kernels().encode_lines(pending_, 1, out);
    out += kLineSize;
    pending_size_ = 0;
  }
  const std::size_t lines = size / kLineBytes;
  detail::best_kernels().encode_lines(in, lines, out);
  out += lines * kLineSize;
  in += lines * kLineBytes;
  // Less than a full line is left here, so the rest fits pending_ and the next call has at least
  // one byte to fill.
  pending_size_ = size - lines * kLineBytes;
  if (pending_size_ > 0) std::memcpy(pending_, in, pending_size_);
  return static_cast<std::size_t>(out - start);
}

std::size_t Encoder::finish_size() const {
  if (finished_) return 0;
  const std::size_t groups = pending_size_ / 3;
  constexpr std::size_t kTailDigits[] = {0, 2, 3};
  return header_size() + 4 * groups + kTailDigits[pending_size_ % 3] + kLineEnd.size() + kEndLine.size();
}

std::size_t Encoder::finish(char* out) {
  if (finished_) return 0;
  char* const start = out;
  if (!header_written_) out += write_header(out);
  const std::size_t groups = pending_size_ / 3;
  // At most 50 bytes are pending: 16 groups and a tail of 2, so 67 digits. After a body of whole
  // lines nothing is pending, and the last line is empty.
  detail::encode_groups(pending_, groups, out);
  out += 4 * groups;
  out += detail::encode_tail(pending_ + 3 * groups, pending_size_ % 3, out);
  std::memcpy(out, kLineEnd.data(), kLineEnd.size());
  out += kLineEnd.size();
  std::memcpy(out, kEndLine.data(), kEndLine.size());
  out += kEndLine.size();
  pending_size_ = 0;
  // From here on encode() and finish() write nothing and return 0.
  finished_ = true;
  return static_cast<std::size_t>(out - start);
}

std::string encode(std::string_view name, std::string_view bytes) {
  std::string text(encoded_size(name.size(), bytes.size()), '\0');
  Encoder encoder(name);
  std::size_t written = encoder.encode(bytes.data(), bytes.size(), text.data());
  written += encoder.finish(text.data() + written);
  text.resize(written);
  return text;
}

}  // namespace vimbro
