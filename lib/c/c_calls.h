// What the C interface's files share: the checks of a caller's pointers, words handed out into a
// caller's buffer, and a part's place in C.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "vimbro/c.h"
#include "vimbro/format.h"
#include "vimbro/repairs.h"

namespace vimbro::c_calls {

inline void set_error(vimbro_error* error, vimbro_error value) {
  if (error != nullptr) *error = value;
}

// A pointer with a size is a view only when the pointer is there or the size is 0.
inline bool is_view(const void* data, std::size_t size) { return data != nullptr || size == 0; }

inline std::string_view view_of(const char* data, std::size_t size) {
  return size == 0 ? std::string_view() : std::string_view(data, size);
}

// Words for a caller's buffer: all of them and a zero byte, or nothing.
inline std::size_t hand_out(const std::string& words, char* out, std::size_t capacity) {
  if (out != nullptr && capacity > words.size()) std::memcpy(out, words.c_str(), words.size() + 1);
  return words.size();
}

inline vimbro_part_place to_c(const PartPlace& place) {
  vimbro_part_place out{};
  out.part = place.part;
  out.parts = place.parts;
  out.parity = place.parity ? 1 : 0;
  out.offset = place.offset;
  out.piece_size = place.piece_size;
  out.file_size = place.file_size;
  std::copy(place.file_xxh128.begin(), place.file_xxh128.end(), out.file_xxh128);
  out.percent = place.percent;
  return out;
}

inline vimbro_repairs to_c(const Repairs& repairs) {
  vimbro_repairs out{};
  const std::string_view frame = repairs.frame();
  std::memcpy(out.frame, frame.data(), frame.size());
  out.frame_length = frame.size();
  out.cut_width = repairs.cut_width;
  out.byte_order_mark = repairs.byte_order_mark ? 1 : 0;
  out.space_stuffing = repairs.space_stuffing ? 1 : 0;
  out.character_references = repairs.character_references ? 1 : 0;
  return out;
}

inline PartPlace from_c(const vimbro_part_place& place) {
  PartPlace out;
  out.part = place.part;
  out.parts = place.parts;
  out.parity = place.parity != 0;
  out.offset = place.offset;
  out.piece_size = place.piece_size;
  out.file_size = place.file_size;
  std::copy(place.file_xxh128, place.file_xxh128 + 16, out.file_xxh128.begin());
  out.percent = place.percent;
  return out;
}

}  // namespace vimbro::c_calls
