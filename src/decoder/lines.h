// Splits a stream of blocks into lines ending in CR LF, LF or CR, in bounded memory.
//
// A line longer than kMaxLine is delivered once, cut to its first kMaxLine bytes and marked as
// cut; the rest of it is skipped. Nothing here does I/O: the caller feeds the blocks it read.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace decoder {

inline constexpr std::size_t kMaxLine = std::size_t{64} * 1024;

class LineSplitter {
 public:
  LineSplitter() { carry_.reserve(kMaxLine); }

  // Calls on_line(text, cut) for every line that ends in block.
  template <typename OnLine>
  void push(std::string_view block, OnLine&& on_line) {
    const char* at = block.data();
    const char* const end = at + block.size();
    if (at != end && after_cr_) {
      if (*at == '\n') ++at;
      after_cr_ = false;
    }
    // The next CR and LF are remembered, so a file with only one kind of line end is not
    // searched to its end once per line.
    const char* next_cr = nullptr;
    const char* next_lf = nullptr;
    while (at != end) {
      const char* line_end;
      if (end - at > kCommonLength && is_line_end(at[kCommonLength]) && !holds_line_end(at)) {
        // A full body line, told by one look at its end and a check of its bytes.
        line_end = at + kCommonLength;
      } else {
        if (!next_cr || next_cr < at) next_cr = find(at, end, '\r');
        if (!next_lf || next_lf < at) next_lf = find(at, end, '\n');
        line_end = next_cr < next_lf ? next_cr : next_lf;
      }
      if (line_end == end) {
        keep(at, end);
        return;
      }
      deliver(at, line_end, on_line);
      at = line_end + 1;
      if (*line_end == '\r') {
        if (at == end) {
          after_cr_ = true;
        } else if (*at == '\n') {
          ++at;
        }
      }
    }
  }

  // The last line of input, when it has no line end.
  template <typename OnLine>
  void finish(OnLine&& on_line) {
    if (!carry_.empty() || cut_) deliver(nullptr, nullptr, on_line);
    after_cr_ = false;
  }

 private:
  // The length of a full body line, the line met most often.
  static constexpr std::ptrdiff_t kCommonLength = 68;

  static bool is_line_end(char c) { return c == '\r' || c == '\n'; }

  // Whether the kCommonLength bytes from at hold a CR or an LF: with SSE2 by vector compares,
  // elsewhere by a plain loop.
  static bool holds_line_end(const char* at) {
#ifdef __SSE2__
    // Four 16-byte blocks and one that overlaps the last of them cover the 68 bytes.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i found = _mm_setzero_si128();
    for (std::ptrdiff_t offset : {0, 16, 32, 48, 52}) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + offset));
      found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    }
    return _mm_movemask_epi8(found) != 0;
#else
    bool found = false;
    for (std::ptrdiff_t i = 0; i < kCommonLength; ++i) found |= is_line_end(at[i]);
    return found;
#endif
  }

  static const char* find(const char* from, const char* end, char c) {
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
  }

  // Keeps the start of an unfinished line, at most kMaxLine bytes of it.
  void keep(const char* from, const char* to) {
    auto length = static_cast<std::size_t>(to - from);
    std::size_t room = kMaxLine - carry_.size();
    if (length > room) {
      cut_ = true;
      length = room;
    }
    carry_.insert(carry_.end(), from, from + length);
  }

  template <typename OnLine>
  void deliver(const char* from, const char* to, OnLine& on_line) {
    if (carry_.empty() && !cut_ && static_cast<std::size_t>(to - from) <= kMaxLine) {
      on_line(std::string_view(from, static_cast<std::size_t>(to - from)), false);
      return;
    }
    keep(from, to);
    on_line(std::string_view(carry_.data(), carry_.size()), cut_);
    carry_.clear();
    cut_ = false;
  }

  std::vector<char> carry_;
  bool after_cr_ = false;  // the last block ended in CR: an LF at the next one belongs to it
  bool cut_ = false;       // the line in carry_ was longer than kMaxLine
};

}  // namespace decoder
