// The store in memory: an area a vector of bytes.
#include <algorithm>
#include <cstring>

#include "vimbro/store.h"

namespace vimbro {

// Hands out callbacks that find their MemoryStore again through context, so it must stay in place
// while the Store is used. Areas come into being when first written, and held_ counts the bytes of
// them all together against limit_.
Store MemoryStore::store() noexcept {
  Store store;
  store.context = this;
  store.write = &MemoryStore::write;
  store.read = &MemoryStore::read;
  store.release = &MemoryStore::release;
  return store;
}

bool MemoryStore::write(void* context, std::uint32_t area, std::uint64_t offset, const unsigned char* bytes,
                        std::size_t size) {
  auto& self = *static_cast<MemoryStore*>(context);
  std::vector<unsigned char>& held = self.areas_[area];
  // Subtracting from limit_ keeps offset + size from wrapping around below.
  if (offset > self.limit_ || size > self.limit_ - offset) return false;
  const std::uint64_t end = offset + size;
  if (end > held.size()) {
    // Only growth counts: with a limit of 100 and 90 held, writing 20 bytes at 30 into an area of
    // 40 adds 10 and fits.
    if (end - held.size() > self.limit_ - self.held_) return false;
    self.held_ += end - held.size();
    held.resize(static_cast<std::size_t>(end));
  }
  if (size > 0) std::memcpy(held.data() + offset, bytes, size);
  return true;
}

bool MemoryStore::read(void* context, std::uint32_t area, std::uint64_t offset, unsigned char* bytes,
                       std::size_t size) {
  auto& self = *static_cast<MemoryStore*>(context);
  std::fill(bytes, bytes + size, static_cast<unsigned char>(0));
  const auto found = self.areas_.find(area);
  if (found == self.areas_.end() || offset >= found->second.size()) return true;
  // From an area of 100 bytes, 20 read at 90 are 10 held bytes, then 10 of the zeros filled in
  // above.
  const std::size_t held =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, found->second.size() - offset));
  std::memcpy(bytes, found->second.data() + offset, held);
  return true;
}

void MemoryStore::release(void* context, std::uint32_t area) {
  auto& self = *static_cast<MemoryStore*>(context);
  if (const auto found = self.areas_.find(area); found != self.areas_.end()) {
    self.held_ -= found->second.size();
    self.areas_.erase(found);
  }
}

}  // namespace vimbro
