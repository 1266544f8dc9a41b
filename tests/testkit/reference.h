// An encoder and a decoder of the encoded text file written with plain arithmetic, independent of
// the program's own codec, so that tests compare against a second implementation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testkit {

// The whole encoded text file for these bytes under this input name.
std::string reference_encoding(std::string_view name, std::string_view bytes);

// The bytes carried by an encoded text file, or nothing when it is not well formed.
std::optional<std::string> reference_decoding(std::string_view encoded);

// The classic text in its envelope: the prelude before it, a line end and the trailer after it,
// written with plain formatting and xxHash's own XXH3, apart from the library's envelope code.
// name and bytes are the section's; section of sections its place; sum26 and hash26 add those fields.
std::string reference_envelope(std::string_view classic, std::string_view name, std::string_view bytes,
                               std::uint64_t section = 1, std::uint64_t sections = 1, bool sum26 = false,
                               bool hash26 = false);

// The encoding of bytes under name in its envelope, as section of sections.
std::string reference_checked(std::string_view name, std::string_view bytes, std::uint64_t section = 1,
                              std::uint64_t sections = 1, bool sum26 = false, bool hash26 = false);

// The short check of an envelope line: its text up to the " ~", and the whole line with the check
// and CR LF added.
std::string reference_envelope_line(std::string_view body);

// The size of the encoded text file: 41 + name + 4G + t + 2 (G div 17).
std::size_t encoded_size(std::size_t name_length, std::size_t n);

}  // namespace testkit
