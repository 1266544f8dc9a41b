// The Repairer's store in scratch files: one per area, the first error kept for the message.
#include "scratch_store.h"

#include <utility>

namespace decode_tool {

// Serves a repairer's writes, reads and clears from a fixed array of files that the area's value
// indexes. The files are made by a direct call of create() or, once lazy_ is set, by the store's
// first clear(), which must then come before its writes and reads. The callbacks capture nothing,
// so the report handler and the first error live in the object that context points to.
int ScratchStore::create() {
  for (platform::ScratchFile& file : files_)
    if (const int error = file.create(); error != 0) return error;
  return 0;
}

vimbro::RepairStore ScratchStore::store(std::function<void(const vimbro::RepairReport&)> take) {
  take_ = std::move(take);
  vimbro::RepairStore store;
  store.context = this;
  store.write = [](void* context, vimbro::RepairArea area, std::uint64_t offset, const unsigned char* bytes,
                   std::size_t size) {
    auto& self = *static_cast<ScratchStore*>(context);
    // RepairArea's values must stay within 0 to 2, the indices of files_.
    const int error = self.files_[static_cast<std::size_t>(area)].write_at(offset, bytes, size);
    if (error != 0 && self.error_ == 0) self.error_ = error;
    return error == 0;
  };
  store.read = [](void* context, vimbro::RepairArea area, std::uint64_t offset, unsigned char* bytes,
                  std::size_t size) {
    auto& self = *static_cast<ScratchStore*>(context);
    const int error = self.files_[static_cast<std::size_t>(area)].read_at(offset, bytes, size);
    if (error != 0 && self.error_ == 0) self.error_ = error;
    return error == 0;
  };
  store.clear = [](void* context) {
    auto& self = *static_cast<ScratchStore*>(context);
    if (self.lazy_) {
      // The flag falls before the attempt, so later clears go straight to the files.
      self.lazy_ = false;
      if (const int error = self.create(); error != 0) {
        if (self.error_ == 0) self.error_ = error;
        return false;
      }
    }
    for (platform::ScratchFile& file : self.files_) {
      if (const int error = file.clear(); error != 0) {
        if (self.error_ == 0) self.error_ = error;
        return false;
      }
    }
    return true;
  };
  store.done = [](void* context, const vimbro::RepairReport& report) {
    auto& self = *static_cast<ScratchStore*>(context);
    // Calling an empty std::function would throw, so without a handler the report is dropped.
    if (self.take_) self.take_(report);
  };
  return store;
}

int ScratchStore::read_file(std::uint64_t offset, void* data, std::size_t size) const {
  // An error here goes to the caller alone and leaves error_ as it was, unlike one from the
  // store's read.
  return files_[static_cast<std::size_t>(vimbro::RepairArea::kFile)].read_at(offset, data, size);
}

}  // namespace decode_tool
