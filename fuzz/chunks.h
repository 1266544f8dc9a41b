// Chunk sizes for the fuzz targets: the first four bytes of the fuzzer's input choose how the
// rest is cut, so that the fuzzer explores the cuts as well as the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

class Chunks {
 public:
  // Takes the first four bytes of data (fewer if there are fewer) as the seed.
  explicit Chunks(std::string_view& data) {
    for (int i = 0; i < 4 && !data.empty(); ++i) {
      seed_ = seed_ << 8 | static_cast<unsigned char>(data[0]);
      data.remove_prefix(1);
    }
    longest_ = 1 + seed_ % 300;
  }
  // The next chunk size, 1 to the longest chunk this seed allows.
  std::size_t next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return 1 + (seed_ >> 8) % longest_;
  }

 private:
  std::uint32_t seed_ = 0;
  std::uint32_t longest_ = 1;
};

}  // namespace fuzz
