// The Repairer's store (vimbro/repair.h) in three scratch files of the system's temporary
// folder: the body's lines as they arrived, the repair data's lines and the rebuilt file. What a
// rebuild holds never stays in memory.
#pragma once

#include <array>
#include <functional>

#include "platform/scratch.h"
#include "vimbro/repair.h"

namespace decode_tool {

class ScratchStore {
 public:
  // Creates the files; 0 or the errno of the creation. Made lazily, with lazy_: by the store's
  // first clear(), which every section's start calls, so that a text without repair data makes
  // none.
  int create();
  void create_lazily() { lazy_ = true; }
  // The store for a Repairer; each report goes to take while its file is in the store.
  vimbro::RepairStore store(std::function<void(const vimbro::RepairReport&)> take);
  // The first error of a store call, 0 if none.
  int error() const { return error_; }
  // Reads size bytes of the rebuilt file at offset; 0 or an errno.
  int read_file(std::uint64_t offset, void* data, std::size_t size) const;

 private:
  std::array<platform::ScratchFile, 3> files_;
  std::function<void(const vimbro::RepairReport&)> take_;
  int error_ = 0;
  bool lazy_ = false;
};

}  // namespace decode_tool
