// Lost pieces rebuilt: a batch of neighbouring stripes of a group at a time. A part's positions
// in neighbouring stripes are neighbouring lines of its piece or of its parity, so each part's
// share of a batch is read in a stretch or two, and the neighbours with the same parity parts
// and the same losses are rebuilt together as one longer shard.
#include "join/part_rebuild.h"

#include <algorithm>
#include <optional>

#include "erasure/erasure.h"
#include "format/part_code.h"

namespace vimbro::detail {

namespace {

constexpr std::size_t kBatchBytes = std::size_t{8} * 1024 * 1024;

// Adds one to the stripes from first on, count of them, around the stripes.
void add_around(std::vector<std::int64_t>& steps, std::uint64_t stripes, std::uint64_t first,
                std::uint64_t count) {
  if (count == 0) return;
  first %= stripes;
  ++steps[first];
  if (first + count <= stripes) {
    --steps[first + count];
  } else {
    --steps[stripes];
    ++steps[0];
    --steps[first + count - stripes];
  }
}

// The body lines of part i that hold the file's bytes.
std::uint64_t piece_lines(const PartLoss& loss, std::uint64_t part) {
  const std::uint64_t from = (part - 1) * loss.code.lines * kLineBytes;
  return from >= loss.file_size ? 0 : std::min(loss.code.lines, divide_up(loss.file_size - from, kLineBytes));
}

// The least of a group's stripes' parity shards less their losses, or nothing when a stripe
// lost more than it has.
std::optional<std::uint64_t> least_slack(const PartLoss& loss, std::uint64_t group) {
  const PartCode& code = loss.code;
  const std::uint64_t n = part_group_size(code, group);
  std::vector<std::int64_t> parity(code.stripes + 1, 0);
  std::vector<std::int64_t> lost(code.stripes + 1, 0);
  for (std::uint64_t t = 0; t < n; ++t) {
    const std::uint64_t part = part_at(code, group, t);
    add_around(parity, code.stripes, code.lines + t * code.parity, code.parity);
    if (loss.parity_lost[part - 1]) add_around(lost, code.stripes, code.lines + t * code.parity, code.parity);
    if (loss.piece_lost[part - 1]) add_around(lost, code.stripes, t * code.parity, piece_lines(loss, part));
  }
  std::int64_t shards = 0;
  std::int64_t gone = 0;
  std::uint64_t least = n;
  for (std::uint64_t j = 0; j < code.stripes; ++j) {
    shards += parity[j];
    gone += lost[j];
    if (gone > shards) return std::nullopt;
    least = std::min(least, static_cast<std::uint64_t>(shards - gone));
  }
  return least;
}

// Reads (or writes back) part i's positions in the stripes from first on, count of them: its
// piece's lines through file, its parity lines through parity, each as one stretch of the
// buffer, whose shard s is the part's position in stripe first + s.
template <typename File, typename Parity>
bool each_stretch(const PartCode& code, std::uint64_t part, std::uint64_t index, std::uint64_t first,
                  std::uint64_t count, File file, Parity parity) {
  for (std::uint64_t done = 0; done < count;) {
    const std::uint64_t p = position_in(code, index, first + done);
    const std::uint64_t run = std::min(count - done, p < code.lines ? code.lines - p : code.stripes - p);
    const bool ok = p < code.lines ? file((part - 1) * code.lines + p, done, run)
                                   : parity((part - 1) * code.parity + p - code.lines, done, run);
    if (!ok) return false;
    done += run;
  }
  return true;
}

}  // namespace

std::uint64_t spare_parts(const PartLoss& loss) {
  std::uint64_t spare = loss.code.parts;
  for (std::uint64_t g = 0; g < loss.code.groups; ++g) {
    const std::optional<std::uint64_t> slack = least_slack(loss, g);
    if (!slack) return 0;
    spare = std::min(spare, *slack);
  }
  return spare;
}

PartRebuild rebuild_lost(const PartLoss& loss, const JoinStore& store) {
  const PartCode& code = loss.code;
  for (std::uint64_t g = 0; g < code.groups; ++g)
    if (!least_slack(loss, g)) return PartRebuild::kBeyond;
  const std::uint64_t file_lines = divide_up(loss.file_size, kLineBytes);
  std::vector<unsigned char> shards;
  std::vector<unsigned char*> pointers;
  std::vector<std::size_t> missing;
  std::vector<std::size_t> next_missing;
  std::vector<std::uint64_t> parity_parts;
  std::vector<std::uint64_t> next_parity;
  for (std::uint64_t g = 0; g < code.groups; ++g) {
    const std::uint64_t n = part_group_size(code, g);
    bool any_lost = false;
    for (std::uint64_t t = 0; t < n; ++t) any_lost = any_lost || loss.piece_lost[part_at(code, g, t) - 1];
    if (!any_lost) continue;
    const std::vector<std::uint64_t> changes = stripe_changes(code, n);
    const std::uint64_t batch = std::clamp<std::uint64_t>(kBatchBytes / (n * kLineBytes), 1, code.stripes);
    // The lost shards of stripe j: the data ranks and then the parity shards (after the data's).
    const auto lost_shards = [&](std::uint64_t j, const std::vector<std::uint64_t>& parity_of_j,
                                 std::vector<std::size_t>& out) {
      out.clear();
      std::size_t rank = 0;
      std::size_t z = 0;
      const std::size_t data = static_cast<std::size_t>(n) - parity_of_j.size();
      for (std::uint64_t t = 0; t < n; ++t) {
        const std::uint64_t part = part_at(code, g, t);
        if (z < parity_of_j.size() && parity_of_j[z] == t) {
          if (loss.parity_lost[part - 1]) out.push_back(data + z);
          ++z;
          continue;
        }
        // Positions past the file's bytes are zero lines, known wherever they are.
        const std::uint64_t line = (part - 1) * code.lines + position_in(code, t, j);
        if (loss.piece_lost[part - 1] && line < file_lines) out.push_back(rank);
        ++rank;
      }
      std::sort(out.begin(), out.end());
    };
    for (std::uint64_t first = 0; first < code.stripes; first += batch) {
      const std::uint64_t count = std::min(batch, code.stripes - first);
      const std::size_t row = static_cast<std::size_t>(count) * kLineBytes;
      shards.assign(static_cast<std::size_t>(n) * row, 0);
      for (std::uint64_t t = 0; t < n; ++t) {
        const std::uint64_t part = part_at(code, g, t);
        unsigned char* const base = shards.data() + t * row;
        const bool read = each_stretch(
            code, part, t, first, count,
            [&](std::uint64_t line, std::uint64_t at, std::uint64_t lines) {
              if (loss.piece_lost[part - 1] || line >= file_lines) return true;
              const std::uint64_t from = line * kLineBytes;
              const auto size = static_cast<std::size_t>(std::min(lines * kLineBytes, loss.file_size - from));
              return store.read(store.context, JoinArea::kFile, from, base + at * kLineBytes, size);
            },
            [&](std::uint64_t line, std::uint64_t at, std::uint64_t lines) {
              if (loss.parity_lost[part - 1]) return true;
              return store.read(store.context, JoinArea::kParity, line * kLineBytes, base + at * kLineBytes,
                                static_cast<std::size_t>(lines * kLineBytes));
            });
        if (!read) return PartRebuild::kStoreFailed;
      }
      for (std::uint64_t j = first; j < first + count;) {
        stripe_parity(code, n, j, parity_parts);
        lost_shards(j, parity_parts, missing);
        std::uint64_t end = j + 1;
        while (end < first + count) {
          stripe_parity(code, n, end, next_parity);
          if (next_parity != parity_parts) break;
          lost_shards(end, next_parity, next_missing);
          if (next_missing != missing) break;
          ++end;
        }
        // Only lost data needs the code: lost parity shards are left as they are.
        const std::size_t data_shards = static_cast<std::size_t>(n) - parity_parts.size();
        if (!missing.empty() && missing.front() < data_shards) {
          pointers.clear();
          const auto offset = static_cast<std::size_t>(j - first) * kLineBytes;
          std::size_t z = 0;
          for (std::uint64_t t = 0; t < n; ++t) {
            if (z < parity_parts.size() && parity_parts[z] == t) {
              ++z;
              continue;
            }
            pointers.push_back(shards.data() + t * row + offset);
          }
          for (const std::uint64_t t : parity_parts) pointers.push_back(shards.data() + t * row + offset);
          const ErasureShape shape{data_shards, parity_parts.size()};
          if (rebuild_shards(shape, pointers, missing, static_cast<std::size_t>(end - j) * kLineBytes) !=
              ErasureStatus::kDone)
            return PartRebuild::kBeyond;
        }
        j = end;
      }
      // The lost pieces' lines of the batch go where they belong.
      for (std::uint64_t t = 0; t < n; ++t) {
        const std::uint64_t part = part_at(code, g, t);
        if (!loss.piece_lost[part - 1]) continue;
        const unsigned char* const base = shards.data() + t * row;
        const bool written = each_stretch(
            code, part, t, first, count,
            [&](std::uint64_t line, std::uint64_t at, std::uint64_t lines) {
              if (line >= file_lines) return true;
              const std::uint64_t from = line * kLineBytes;
              const auto size = static_cast<std::size_t>(std::min(lines * kLineBytes, loss.file_size - from));
              return store.write(store.context, JoinArea::kFile, from, base + at * kLineBytes, size);
            },
            [](std::uint64_t, std::uint64_t, std::uint64_t) { return true; });
        if (!written) return PartRebuild::kStoreFailed;
      }
    }
  }
  return PartRebuild::kDone;
}

}  // namespace vimbro::detail
