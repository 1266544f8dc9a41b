// An encoder and a decoder of the encoded text file written with plain arithmetic, independent of
// the program's own codec, so that tests compare against a second implementation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace testkit {

// The whole encoded text file for these bytes under this input name.
std::string reference_encoding(std::string_view name, std::string_view bytes);

// The bytes carried by an encoded text file, or nothing when it is not well formed.
std::optional<std::string> reference_decoding(std::string_view encoded);

// The size of the encoded text file: 41 + name + 4G + t + 2 (G div 17).
std::size_t encoded_size(std::size_t name_length, std::size_t n);

}  // namespace testkit
