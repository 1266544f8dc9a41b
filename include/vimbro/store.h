// Where a receiver (receiver.h) keeps what must wait: numbered areas of bytes, each written and
// read at offsets, that the caller provides (in memory, in scratch files).
//
// The receiver holds in a store the lines of a section with repair data until its repair data has
// ended, a file rebuilt from them, and the pieces of a file in parts until it is joined. It asks
// for areas by number, from 0 up, never two at once of the same number, and releases each when
// it no longer needs it; the numbers of released areas are not used again.
//
// Contract: write() and read() report failure by returning false, and the receiver then ends what
// it was holding with a store failure (never a file of other bytes). read() of bytes never
// written gives zero bytes. release() may be null (nothing is freed early).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "api.h"

namespace vimbro {

struct Store {
  void* context = nullptr;
  bool (*write)(void* context, std::uint32_t area, std::uint64_t offset, const unsigned char* bytes,
                std::size_t size) = nullptr;
  bool (*read)(void* context, std::uint32_t area, std::uint64_t offset, unsigned char* bytes,
               std::size_t size) = nullptr;
  void (*release)(void* context, std::uint32_t area) = nullptr;
};

// A store in memory: each area a vector that grows to the largest offset written. For texts that
// fit in memory (decode() of a whole text, the WebAssembly module); the tools use scratch files.
// A write that would need more than limit bytes in all fails.
class VIMBRO_API MemoryStore {
 public:
  explicit MemoryStore(std::uint64_t limit = std::uint64_t{1} << 40) : limit_(limit) {}
  MemoryStore(const MemoryStore&) = delete;
  MemoryStore& operator=(const MemoryStore&) = delete;

  // The store over this object, which must outlive every use of it.
  Store store() noexcept;
  // The bytes held in all areas now.
  std::uint64_t held() const noexcept { return held_; }

 private:
  static bool write(void* context, std::uint32_t area, std::uint64_t offset, const unsigned char* bytes,
                    std::size_t size);
  static bool read(void* context, std::uint32_t area, std::uint64_t offset, unsigned char* bytes,
                   std::size_t size);
  static void release(void* context, std::uint32_t area);

  std::map<std::uint32_t, std::vector<unsigned char>> areas_;
  std::uint64_t limit_;
  std::uint64_t held_ = 0;
};

}  // namespace vimbro
