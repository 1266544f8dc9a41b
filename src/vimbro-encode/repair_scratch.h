// The encoder's store for a section's repair data (vimbro/encoder.h, EncodeStore) in two scratch
// files of the system's temporary folder, one for the parity and one for the checks, so that
// they never stay in memory: the encoder holds a bounded batch, whatever the file's size.
#pragma once

#include <array>

#include "platform/scratch.h"
#include "vimbro/encoder.h"

namespace encode_tool {

class RepairScratch {
 public:
  // Creates the files (again: empty); 0 or the errno of the creation.
  int create();
  // The store for an encoder; valid while this lives.
  vimbro::EncodeStore store();
  // The first error of a store call, 0 if none.
  int error() const { return error_; }

 private:
  std::array<platform::ScratchFile, 2> files_;
  int error_ = 0;
};

}  // namespace encode_tool
