// The receiver's store (vimbro/store.h) in scratch files of the system's temporary folder: one
// file an area, made at its first write, so that a text without repair data or parts makes none,
// and gone when the receiver releases it. What a rebuild or a join holds never stays in memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/scratch.h"
#include "vimbro/store.h"

namespace decode_tool {

class ScratchAreas {
 public:
  ScratchAreas() = default;
  ScratchAreas(const ScratchAreas&) = delete;
  ScratchAreas& operator=(const ScratchAreas&) = delete;

  // The store over this object, which must outlive every use of it.
  vimbro::Store store();
  // The first error of a store call, 0 if none (for the message of a report that says the store
  // failed).
  int error() const { return error_; }

 private:
  std::map<std::uint32_t, std::unique_ptr<platform::ScratchFile>> files_;
  int error_ = 0;
};

}  // namespace decode_tool
