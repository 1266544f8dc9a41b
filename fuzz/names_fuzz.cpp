// The reduction of header names: whatever a header holds, the result names a plain file in the
// current folder, and the printed form holds no byte that could drive a terminal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kernel_check.h"
#include "vimbro/names.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::require_kernels_as_asked("names_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (auto local = vimbro::local_name(name)) {
    if (local->empty() || *local == "." || *local == "..") std::abort();
    for (char c : *local) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '/' || c == '\\' || byte < 32 || byte == 127) std::abort();
    }
  }
  for (char c : vimbro::printable(name)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte >= 127) std::abort();
  }
  return 0;
}
