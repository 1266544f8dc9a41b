// The reduction of header names: whatever a header holds, the result names a plain file in the
// current folder and holds no character that would show it as another name, and the printed
// forms hold no byte that could drive a terminal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_kernels.h"
#include "vimbro/names.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::require_kernels_as_asked("names_fuzz");
  return 0;
}

namespace {

// In UTF-8: U+061C, U+200B to U+200F, U+2028 to U+202E, U+2060, U+2066 to U+2069, U+FEFF.
constexpr std::string_view kHidden[] = {"\xd8\x9c",     "\xe2\x80\x8b", "\xe2\x80\x8c", "\xe2\x80\x8d",
                                        "\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xa8", "\xe2\x80\xa9",
                                        "\xe2\x80\xaa", "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\xad",
                                        "\xe2\x80\xae", "\xe2\x81\xa0", "\xe2\x81\xa6", "\xe2\x81\xa7",
                                        "\xe2\x81\xa8", "\xe2\x81\xa9", "\xef\xbb\xbf"};

// Whether text holds, in UTF-8, a C1 control (U+0080 to U+009F) or one of kHidden.
bool holds_hidden(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xc2 && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9f)
      return true;
  }
  for (const std::string_view hidden : kHidden)
    if (text.find(hidden) != std::string_view::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (auto local = vimbro::local_name(name)) {
    if (local->empty() || *local == "." || *local == "..") std::abort();
    for (char c : *local) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '/' || c == '\\' || byte < 32 || byte == 127) std::abort();
    }
    if (holds_hidden(*local)) std::abort();
  }
  for (char c : vimbro::printable(name)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) std::abort();
  }
  // Shown in UTF-8, it holds no control either, nor a character that would show it as another;
  // an ASCII name is shown as printable() shows it.
  const std::string shown = vimbro::printable_utf8(name);
  for (char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) std::abort();
  }
  if (holds_hidden(shown)) std::abort();
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 128;
  if (ascii && shown != vimbro::printable(name)) std::abort();
  return 0;
}
