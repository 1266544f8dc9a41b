// The receiver's store in scratch files: a file an area, its first error kept for the message.
#include "scratch_areas.h"

#include <algorithm>

namespace decode_tool {

// Fills a table of callbacks that capture nothing and find their object again through context, so
// that a write, a read and a release of one area number meet at the same map entry. A write may
// add an entry, a read leaves the map as it is, and a release erases the entry. A failed write or
// read returns false, and error_ keeps the first error number behind it.
vimbro::Store ScratchAreas::store() {
  vimbro::Store store;
  store.context = this;
  store.write = [](void* context, std::uint32_t area, std::uint64_t offset, const unsigned char* bytes,
                   std::size_t size) {
    auto& self = *static_cast<ScratchAreas*>(context);
    // operator[] adds a null pointer for an area not yet in the map; that null is what makes the
    // file below.
    std::unique_ptr<platform::ScratchFile>& file = self.files_[area];
    int error = 0;
    if (!file) {
      file = std::make_unique<platform::ScratchFile>();
      error = file->create();
    }
    if (error == 0) error = file->write_at(offset, bytes, size);
    if (error != 0 && self.error_ == 0) self.error_ = error;
    return error == 0;
  };
  store.read = [](void* context, std::uint32_t area, std::uint64_t offset, unsigned char* bytes,
                  std::size_t size) {
    auto& self = *static_cast<ScratchAreas*>(context);
    const auto found = self.files_.find(area);
    // An area never written reads as zero bytes.
    if (found == self.files_.end() || !found->second) {
      std::fill(bytes, bytes + size, static_cast<unsigned char>(0));
      return true;
    }
    const int error = found->second->read_at(offset, bytes, size);
    if (error != 0 && self.error_ == 0) self.error_ = error;
    return error == 0;
  };
  store.release = [](void* context, std::uint32_t area) {
    // Erasing the entry destroys its ScratchFile through the unique_ptr; an area without an entry
    // is left alone.
    static_cast<ScratchAreas*>(context)->files_.erase(area);
  };
  return store;
}

}  // namespace decode_tool
