// A store for the Repairer (vimbro/repair.h) in memory, with a fault that can be injected, and
// the damage that the repair data's capacity decides: which slices of a protected text a damage
// costs, and whether its stripes can still be rebuilt.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vimbro/format.h"
#include "vimbro/repair.h"

namespace testkit {

class MemoryStore {
 public:
  vimbro::RepairStore store() {
    vimbro::RepairStore store;
    store.context = this;
    store.write = [](void* context, vimbro::RepairArea area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      auto& self = *static_cast<MemoryStore*>(context);
      if (self.fail_after_ >= 0 && self.calls_++ >= self.fail_after_) return false;
      std::string& data = self.areas_[static_cast<std::size_t>(area)];
      if (data.size() < offset + size) data.resize(offset + size, '\0');
      std::memcpy(data.data() + offset, bytes, size);
      return true;
    };
    store.read = [](void* context, vimbro::RepairArea area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      auto& self = *static_cast<MemoryStore*>(context);
      const std::string& data = self.areas_[static_cast<std::size_t>(area)];
      for (std::size_t i = 0; i < size; ++i)
        bytes[i] = offset + i < data.size() ? static_cast<unsigned char>(data[offset + i]) : 0;
      return true;
    };
    store.clear = [](void* context) {
      for (std::string& data : static_cast<MemoryStore*>(context)->areas_) data.clear();
      return true;
    };
    store.done = [](void* context, const vimbro::RepairReport& report) {
      auto& self = *static_cast<MemoryStore*>(context);
      if (self.take_) self.take_(report, self.file(report.size));
    };
    return store;
  }
  // Each report with the file in the store then (a later section clears it).
  void on_done(std::function<void(const vimbro::RepairReport&, const std::string&)> take) {
    take_ = std::move(take);
  }
  // The file rebuilt, size bytes of it.
  std::string file(std::uint64_t size) const {
    std::string data = areas_[static_cast<std::size_t>(vimbro::RepairArea::kFile)];
    data.resize(size, '\0');
    return data;
  }
  // Every write from the n-th on fails.
  void fail_after(long n) { fail_after_ = n; }

 private:
  std::array<std::string, 3> areas_;
  std::function<void(const vimbro::RepairReport&, const std::string&)> take_;
  long fail_after_ = -1;
  long calls_ = 0;
};

// The capacity rule of the repair data, as the format lays it out: a slice of the body that a
// damage reaches is lost whole, and so is a slice of the parity; a stripe is rebuilt when it lost
// no more data lines than it kept parity lines.
struct Capacity {
  vimbro::RepairLayout layout;
  std::set<std::uint64_t> data_slices;
  std::set<std::uint64_t> parity_slices;

  bool within() const {
    std::vector<std::uint64_t> lost(layout.stripes, 0);
    std::vector<std::uint64_t> parity(layout.stripes, 0);
    for (const std::uint64_t j : data_slices)
      for (std::uint64_t i = j * layout.slice_lines; i < std::min(layout.lines, (j + 1) * layout.slice_lines);
           ++i)
        ++lost[i % layout.stripes];
    for (std::uint64_t q = 0; q < layout.parity; ++q)
      if (parity_slices.count(q / layout.slice_lines) == 0) ++parity[q % layout.stripes];
    for (std::uint64_t t = 0; t < layout.stripes; ++t)
      if (lost[t] > parity[t]) return false;
    return true;
  }
};

}  // namespace testkit
