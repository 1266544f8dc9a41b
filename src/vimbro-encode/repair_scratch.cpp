// The encoder's store in scratch files: one per area, the first error kept for the message.
#include "repair_scratch.h"

#include <cstddef>
#include <cstdint>

namespace encode_tool {

// Stops at the first file that fails and returns its errno without keeping it in error_, which is
// cleared here and afterwards holds only the errors of store calls.
int RepairScratch::create() {
  error_ = 0;
  for (platform::ScratchFile& file : files_)
    if (const int error = file.create(); error != 0) return error;
  return 0;
}

vimbro::EncodeStore RepairScratch::store() {
  vimbro::EncodeStore store;
  // The callbacks capture nothing and reach the files through this pointer, so the object must
  // stay at its address while the store is in use.
  store.context = this;
  store.write = [](void* context, vimbro::EncodeArea area, std::uint64_t offset, const unsigned char* bytes,
                   std::size_t size) {
    auto& self = *static_cast<RepairScratch*>(context);
    // The area's value is the index into files_, unchecked, so it must be 0 or 1.
    const int error = self.files_[static_cast<std::size_t>(area)].write_at(offset, bytes, size);
    // The encoder learns only true or false; the errno waits here, and a later failure does not
    // replace it.
    if (error != 0 && self.error_ == 0) self.error_ = error;
    return error == 0;
  };
  store.read = [](void* context, vimbro::EncodeArea area, std::uint64_t offset, unsigned char* bytes,
                  std::size_t size) {
    auto& self = *static_cast<RepairScratch*>(context);
    const int error = self.files_[static_cast<std::size_t>(area)].read_at(offset, bytes, size);
    if (error != 0 && self.error_ == 0) self.error_ = error;
    return error == 0;
  };
  return store;
}

}  // namespace encode_tool
