// The pieces of a file's lost parts rebuilt from the parity of the others (format.h): a part that
// did not arrive is one lost shard of every stripe of its group, at a known place.
//
// Contract: the store holds the pieces taken in kFile and the parity lines taken in kParity.
// Allocates 8 bytes a stripe of a group and one batch of stripes (8 MiB at most); does I/O only
// through the store.
#pragma once

#include <cstdint>
#include <vector>

#include "vimbro/format.h"
#include "vimbro/join.h"

namespace vimbro::detail {

struct PartLoss {
  PartCode code;  // its parity not 0
  std::uint64_t file_size = 0;
  std::vector<bool> piece_lost;   // part I's at I - 1
  std::vector<bool> parity_lost;  // likewise
};

enum class PartRebuild { kDone, kBeyond, kStoreFailed };

// Writes the lost pieces into kFile, where they belong; kBeyond (nothing written) when a stripe
// lost more shards than it has parity shards.
PartRebuild rebuild_lost(const PartLoss& loss, const JoinStore& store);

// How many more parts, any of them, could be lost with every stripe still rebuilt: the least
// of the stripes' parity shards less their shards lost (0 when one is beyond).
std::uint64_t spare_parts(const PartLoss& loss);

}  // namespace vimbro::detail
