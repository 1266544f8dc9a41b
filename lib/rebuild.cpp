// The rebuild: lines put back where the checks of their slices say they belong, a sweep along
// the lines that arrived which looks ahead for the next slice that holds when one does not (a
// lost line moves the lines after it back, a doubled one forward); then every stripe that lost
// lines rebuilt from the file's other lines and its parity; then the file held to its check.
#include "rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "check.h"
#include "erasure.h"
#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
// The most bytes of a slice.
constexpr std::size_t kSliceBytes = kRepairSliceLines * kLineBytes;
// A slice found by its check this few lines from where it would stand counts without the next
// slice to confirm it.
constexpr std::uint64_t kNearShift = 64;
// The stripes rebuilt together take about this much memory: every line of each of them.
constexpr std::size_t kBatchBytes = std::size_t{8} << 20;

// The lines that arrived in one of the store's areas, read through a window of many lines.
class Arrived {
 public:
  // The most lines read at once.
  static constexpr std::uint64_t kWindow = 4096;

  Arrived(const ArrivedLines& lines, const RepairStore& store, RepairArea area)
      : lines_(lines), store_(store), area_(area) {}

  std::uint64_t count() const { return lines_.count; }
  bool damaged(std::uint64_t n) const {
    return std::binary_search(lines_.damaged.begin(), lines_.damaged.end(), n);
  }
  // The bytes of line n: 51, or a short line's; kNone for a damaged one.
  std::uint64_t bytes_of(std::uint64_t n) const {
    if (damaged(n)) return kNone;
    const auto at = std::lower_bound(lines_.short_lines.begin(), lines_.short_lines.end(),
                                     std::pair<std::uint64_t, std::size_t>{n, 0});
    return at != lines_.short_lines.end() && at->first == n ? at->second : kLineBytes;
  }
  // count lines from first (at most kWindow, all of them lines that arrived), 51 bytes each, into
  // out; false when the store failed.
  bool read(std::uint64_t first, std::uint64_t count, unsigned char* out) {
    if (count > kWindow || first + count > lines_.count) return false;
    if (first < window_first_ || first + count > window_first_ + window_count_) {
      window_first_ = first;
      window_count_ = std::min<std::uint64_t>(kWindow, lines_.count - first);
      if (!store_.read(store_.context, area_, first * kLineBytes, window_.data(),
                       static_cast<std::size_t>(window_count_ * kLineBytes)))
        return false;
    }
    std::memcpy(out, window_.data() + (first - window_first_) * kLineBytes,
                static_cast<std::size_t>(count * kLineBytes));
    return true;
  }

 private:
  const ArrivedLines& lines_;
  const RepairStore& store_;
  RepairArea area_;
  std::vector<unsigned char> window_ = std::vector<unsigned char>(kWindow * kLineBytes);
  std::uint64_t window_first_ = 0;
  std::uint64_t window_count_ = 0;
};

// The slices of one run of lines (the body's, or the parity's): slice j has lines(j) lines, all
// of 51 bytes but the last line of the last slice (last_bytes).
struct Slices {
  std::uint64_t count = 0;
  std::uint64_t lines = 0;
  std::size_t last_bytes = kLineBytes;
  const std::uint32_t* checks = nullptr;
  const bool* known = nullptr;
  std::uint64_t size = kRepairSliceLines;  // lines a slice (the layout's slice_lines)
  std::uint64_t lines_of(std::uint64_t j) const { return std::min<std::uint64_t>(size, lines - j * size); }
};

// The check of slice j's lines as they arrived from line r, when they can be it: none damaged,
// all of 51 bytes but a last line of the last slice's own length.
std::optional<std::uint32_t> window_check(Arrived& arrived, const Slices& slices, std::uint64_t j,
                                          std::uint64_t r, bool& failed) {
  const std::uint64_t lines = slices.lines_of(j);
  if (r + lines > arrived.count()) return std::nullopt;
  const bool last = j + 1 == slices.count;
  for (std::uint64_t i = 0; i < lines; ++i) {
    const std::size_t want = last && i + 1 == lines ? slices.last_bytes : kLineBytes;
    if (arrived.bytes_of(r + i) != want) return std::nullopt;
  }
  std::array<unsigned char, kSliceBytes> bytes{};
  if (!arrived.read(r, lines, bytes.data())) {
    failed = true;
    return std::nullopt;
  }
  const std::size_t size =
      static_cast<std::size_t>((lines - 1) * kLineBytes) + (last ? slices.last_bytes : kLineBytes);
  return slice_check(bytes.data(), size);
}

// Where each slice's lines start among those that arrived (kNone: not found, its lines lost).
// False when the store failed.
// trust: a slice whose check was lost is taken where it would stand, when its lines there have its
// shape (the check value of the whole file tells later whether that was right).
bool align(Arrived& arrived, const Slices& slices, std::uint64_t start, bool trust,
           std::vector<std::uint64_t>& place, bool& trusted) {
  place.assign(static_cast<std::size_t>(slices.count), kNone);
  if (slices.count == 0) return true;
  // The known checks of full slices, sorted, to look a window up by its check.
  std::vector<std::uint64_t> by_check;
  for (std::uint64_t j = 0; j < slices.count; ++j)
    if (slices.known[j] && slices.lines_of(j) == slices.size &&
        (j + 1 < slices.count || slices.last_bytes == kLineBytes))
      by_check.push_back(std::uint64_t{slices.checks[j]} << 32 | j);
  std::sort(by_check.begin(), by_check.end());
  const std::uint64_t last = slices.count - 1;
  const bool last_is_odd = slices.lines_of(last) != slices.size || slices.last_bytes != kLineBytes;
  bool failed = false;
  std::uint64_t r = start;
  std::uint64_t j = 0;
  while (j < slices.count && r < arrived.count()) {
    if (slices.known[j] || trust) {
      if (const auto check = window_check(arrived, slices, j, r, failed);
          check && (*check == slices.checks[j] || !slices.known[j])) {
        trusted = trusted || !slices.known[j];
        place[j] = r;
        r += slices.lines_of(j);
        ++j;
        continue;
      }
    }
    if (failed) return false;
    // The next slice that holds, at the nearest line from r on.
    std::uint64_t found = kNone;
    std::uint64_t found_at = 0;
    for (std::uint64_t r2 = r; r2 < arrived.count() && found == kNone; ++r2) {
      if (r2 + slices.size <= arrived.count() && !by_check.empty()) {
        // Any full slice from j on: the window of 16 lines there, as slice j would read it.
        Slices full = slices;
        full.count = kNone;  // no slice is the last one here
        if (const auto check = window_check(arrived, full, 0, r2, failed)) {
          // Among many slices, 32 bits match a wrong one now and then: a slice found by its check
          // counts near where it would stand if no line was lost or doubled since slice j, and
          // farther away only when the slice after it holds where it follows (or it is the last).
          for (auto at = std::lower_bound(by_check.begin(), by_check.end(), std::uint64_t{*check} << 32 | j);
               at != by_check.end() && (*at >> 32) == *check && found == kNone; ++at) {
            const std::uint64_t candidate = *at & 0xFFFFFFFFu;
            const std::uint64_t next = candidate + 1;
            const std::uint64_t expected = r + (candidate - j) * slices.size;
            bool holds =
                next == slices.count || (r2 >= expected ? r2 - expected : expected - r2) <= kNearShift;
            if (!holds && slices.known[next]) {
              const auto after = window_check(arrived, slices, next, r2 + slices.size, failed);
              holds = after && *after == slices.checks[next];
            }
            if (holds) {
              found = candidate;
              found_at = r2;
            }
          }
        }
      }
      if (found == kNone && last_is_odd && last >= j && slices.known[last]) {
        if (const auto check = window_check(arrived, slices, last, r2, failed);
            check && *check == slices.checks[last]) {
          found = last;
          found_at = r2;
        }
      }
      if (failed) return false;
    }
    if (found == kNone) break;
    place[static_cast<std::size_t>(found)] = found_at;
    r = found_at + slices.lines_of(found);
    j = found + 1;
  }
  return true;
}

bool read_zeroed(const RepairStore& store, RepairArea area, std::uint64_t offset, unsigned char* out,
                 std::size_t size, std::size_t valid) {
  std::memset(out, 0, size);
  return valid == 0 || store.read(store.context, area, offset, out, valid);
}

// Puts the lines of the slices found in their places in the file.
bool copy_found(Arrived& arrived, const Slices& slices, const std::vector<std::uint64_t>& place,
                std::uint64_t size, const RepairStore& store) {
  // Runs of slices that arrived one after another go at once, as many as the window holds.
  const std::uint64_t run = Arrived::kWindow / slices.size;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(Arrived::kWindow * kLineBytes));
  for (std::uint64_t j = 0; j < slices.count;) {
    if (place[j] == kNone) {
      ++j;
      continue;
    }
    std::uint64_t end = j + 1;
    while (end < slices.count && end - j < run && place[end] == place[end - 1] + slices.size) ++end;
    const std::uint64_t lines = (end - 1 - j) * slices.size + slices.lines_of(end - 1);
    if (!arrived.read(place[j], lines, bytes.data())) return false;
    const std::uint64_t from = j * slices.size * kLineBytes;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(lines * kLineBytes, size - from));
    if (!store.write(store.context, RepairArea::kFile, from, bytes.data(), count)) return false;
    j = end;
  }
  return true;
}

void add_run(std::vector<LineRun>& runs, std::size_t line) {
  if (!runs.empty() && runs.back().first + runs.back().count == line) {
    ++runs.back().count;
  } else {
    runs.push_back({line, 1});
  }
}

}  // namespace

namespace {

RepairReport rebuild_once(const Gathered& gathered, const RepairStore& store, bool trust, bool& trusted) {
  RepairReport report;
  report.first_line = gathered.first_line;
  report.last_line = gathered.last_line;
  if (!gathered.values) return report;  // kNoRepairData
  const RepairValues& values = *gathered.values;
  const RepairLayout layout = repair_layout(values.size, values.name_bytes, values.percent);
  report.size = values.size;
  report.capacity = layout.parity;
  report.trailer_rebuilt = !gathered.trailer_holds;
  const auto fail = [&report](RepairOutcome outcome) {
    report.outcome = outcome;
    report.rebuilt.clear();
    report.rebuilt_lines = 0;
    return report;
  };

  // The checks of the slices, from the check lines that arrived whole.
  const std::uint64_t entries = layout.slices + layout.parity_slices;
  std::vector<std::uint32_t> checks(static_cast<std::size_t>(entries), 0);
  std::unique_ptr<bool[]> known(new bool[static_cast<std::size_t>(entries) + 1]());
  std::uint64_t after_checks = layout.name_lines + layout.check_lines;
  bool any_check_line = false;
  for (const auto& [at, line] : gathered.check_lines) {
    if (line.index >= layout.check_lines) continue;
    for (std::uint64_t i = 0; i < kRepairChecksPerLine; ++i) {
      const std::uint64_t entry = line.index * kRepairChecksPerLine + i;
      if (entry >= entries) break;
      checks[entry] = line.checks[i];
      known[entry] = true;
    }
    after_checks = any_check_line ? std::max(after_checks, at + 1) : at + 1;
    any_check_line = true;
  }

  // The name: the header's when its check holds, else the repair data's name lines.
  if (gathered.header_name && name_check(*gathered.header_name) == values.name_check) {
    report.name = *gathered.header_name;
  } else {
    std::string name(static_cast<std::size_t>(layout.name_lines * kLineBytes), '\0');
    bool whole = layout.name_lines <= gathered.repair.count;
    for (std::uint64_t i = 0; i < layout.name_lines && whole; ++i)
      whole = !std::binary_search(gathered.repair.damaged.begin(), gathered.repair.damaged.end(), i);
    if (whole && !name.empty() &&
        !store.read(store.context, RepairArea::kRepairLines, 0, reinterpret_cast<unsigned char*>(name.data()),
                    name.size()))
      return fail(RepairOutcome::kStoreFailed);
    name.resize(static_cast<std::size_t>(values.name_bytes));
    if (!whole || name_check(name) != values.name_check || !is_header_name(name))
      return fail(RepairOutcome::kNoRepairData);
    report.name = name;
    report.header_rebuilt = true;
  }

  // The lines that arrived, put back in place.
  Arrived body(gathered.body, store, RepairArea::kReceived);
  Slices data;
  data.count = layout.slices;
  data.lines = layout.lines;
  data.size = layout.slice_lines;
  data.last_bytes = data_line_bytes(values.size, layout.lines == 0 ? 0 : layout.lines - 1);
  data.checks = checks.data();
  data.known = known.get();
  std::vector<std::uint64_t> data_place;
  if (!align(body, data, 0, trust, data_place, trusted)) return fail(RepairOutcome::kStoreFailed);
  Arrived repair(gathered.repair, store, RepairArea::kRepairLines);
  Slices parity;
  parity.count = layout.parity_slices;
  parity.lines = layout.parity;
  parity.size = layout.slice_lines;
  parity.checks = checks.data() + layout.slices;
  parity.known = known.get() + layout.slices;
  std::vector<std::uint64_t> parity_place;
  if (!align(repair, parity, after_checks, trust, parity_place, trusted))
    return fail(RepairOutcome::kStoreFailed);

  // The lines lost, stripe by stripe.
  const std::uint64_t slice = layout.slice_lines;
  const auto parity_found = [&](std::uint64_t q) { return parity_place[q / slice] != kNone; };
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lost;  // (stripe, row)
  for (std::uint64_t j = 0; j < layout.slices; ++j) {
    if (data_place[j] != kNone) continue;
    for (std::uint64_t i = j * slice; i < std::min(layout.lines, (j + 1) * slice); ++i) {
      lost.emplace_back(i % layout.stripes, i / layout.stripes);
      add_run(report.rebuilt, gathered.first_line + 3 + static_cast<std::size_t>(i));
    }
  }
  report.damaged_lines = lost.size();
  std::sort(lost.begin(), lost.end());
  for (std::size_t from = 0; from < lost.size();) {
    std::size_t to = from;
    while (to < lost.size() && lost[to].first == lost[from].first) ++to;
    const std::uint64_t stripe = lost[from].first;
    const std::uint64_t parity_lines = parity_lines_of(layout, stripe);
    std::uint64_t parity_left = 0;
    for (std::uint64_t p = 0; p < parity_lines; ++p)
      parity_left += parity_found(parity_line_index(layout, stripe, p));
    if (to - from > parity_left && to - from - parity_left > report.worst_damage - report.worst_capacity) {
      report.worst_damage = to - from;
      report.worst_capacity = parity_left;
    }
    from = to;
  }
  if (report.worst_damage > report.worst_capacity || gathered.overflow) return fail(RepairOutcome::kBeyond);

  // The lines found go to their places in the file, then each stripe's lost ones are rebuilt
  // there from its other lines and its parity.
  if (!copy_found(body, data, data_place, values.size, store)) return fail(RepairOutcome::kStoreFailed);
  // Stripes in batches: the lines of a batch in a row stand side by side in the file, so each
  // row of a batch is one read into a row of the batch's shards. Neighbouring stripes that lost
  // the same rows (a burst, a slice) are then rebuilt together, as one code word of longer
  // shards, and their rebuilt lines, side by side in the file too, written at once.
  const auto rows = static_cast<std::size_t>(layout.rows);
  const auto most_parity = static_cast<std::size_t>(layout.parity_rows);
  const std::size_t shards_per_stripe = rows + most_parity;
  const std::uint64_t batch =
      std::max<std::uint64_t>(1, kBatchBytes / std::max<std::size_t>(shards_per_stripe * kLineBytes, 1));
  std::vector<unsigned char> shards;
  std::vector<unsigned char*> pointers;
  std::vector<std::size_t> missing;
  std::vector<std::size_t> next_missing;
  // The shards that stripe `stripe` of the batch lost (its group of `lost` from `at`): its rows,
  // then its parity lines not found (as k + p).
  const auto lost_shards = [&](std::size_t at, std::vector<std::size_t>& out) {
    out.clear();
    const std::uint64_t stripe = lost[at].first;
    for (; at < lost.size() && lost[at].first == stripe; ++at)
      out.push_back(static_cast<std::size_t>(lost[at].second));
    for (std::size_t p = 0; p < parity_lines_of(layout, stripe); ++p)
      if (!parity_found(parity_line_index(layout, stripe, p))) out.push_back(rows + p);
    return at;
  };
  for (std::size_t from = 0; from < lost.size();) {
    const std::uint64_t first = lost[from].first / batch * batch;
    const std::uint64_t last = std::min(first + batch, layout.stripes);
    const auto width = static_cast<std::size_t>(last - first);
    const std::size_t row_size = width * kLineBytes;
    shards.assign(shards_per_stripe * row_size, 0);
    for (std::size_t row = 0; row < rows; ++row) {
      const std::uint64_t line = row * layout.stripes + first;
      if (line >= layout.lines) break;
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(width, layout.lines - line));
      const auto valid = static_cast<std::size_t>(
          std::min<std::uint64_t>(count * kLineBytes, values.size - line * kLineBytes));
      if (!read_zeroed(store, RepairArea::kFile, line * kLineBytes, shards.data() + row * row_size,
                       count * kLineBytes, valid))
        return fail(RepairOutcome::kStoreFailed);
    }
    std::size_t batch_end = from;
    while (batch_end < lost.size() && lost[batch_end].first < last) ++batch_end;
    // The parity lines of the stripes that lost lines, parity row by parity row.
    for (std::size_t p = 0; p < most_parity; ++p) {
      for (std::size_t k = from; k < batch_end; ++k) {
        const std::uint64_t stripe = lost[k].first;
        if ((k > from && lost[k - 1].first == stripe) || p >= parity_lines_of(layout, stripe)) continue;
        const std::uint64_t q = parity_line_index(layout, stripe, p);
        if (!parity_found(q)) continue;
        const std::uint64_t at = parity_place[q / slice] + q % slice;
        if (!repair.read(at, 1,
                         shards.data() + (rows + p) * row_size +
                             static_cast<std::size_t>(stripe - first) * kLineBytes))
          return fail(RepairOutcome::kStoreFailed);
      }
    }
    while (from < batch_end) {
      const std::uint64_t start = lost[from].first;
      const auto parity_lines = static_cast<std::size_t>(parity_lines_of(layout, start));
      std::size_t to = lost_shards(from, missing);
      std::uint64_t end = start + 1;
      while (to < batch_end && lost[to].first == end && parity_lines_of(layout, end) == parity_lines) {
        const std::size_t after = lost_shards(to, next_missing);
        if (next_missing != missing) break;
        to = after;
        ++end;
      }
      const auto offset = static_cast<std::size_t>(start - first) * kLineBytes;
      const auto run = static_cast<std::size_t>(end - start) * kLineBytes;
      pointers.clear();
      for (std::size_t shard = 0; shard < rows + parity_lines; ++shard)
        pointers.push_back(shards.data() + shard * row_size + offset);
      if (rebuild_shards({rows, parity_lines}, pointers, missing, run) != ErasureStatus::kDone)
        return fail(RepairOutcome::kBeyond);
      for (const std::size_t row : missing) {
        if (row >= rows) continue;
        const std::uint64_t line = row * layout.stripes + start;
        if (line >= layout.lines) continue;
        const auto bytes =
            static_cast<std::size_t>(std::min<std::uint64_t>(run, values.size - line * kLineBytes));
        if (!store.write(store.context, RepairArea::kFile, line * kLineBytes, pointers[row], bytes))
          return fail(RepairOutcome::kStoreFailed);
      }
      from = to;
    }
  }

  // Nothing counts until the bytes pass the check value.
  CheckState state;
  check_reset(state);
  std::vector<unsigned char> chunk(std::size_t{64} * 1024);
  for (std::uint64_t at = 0; at < values.size;) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), values.size - at));
    if (!store.read(store.context, RepairArea::kFile, at, chunk.data(), count))
      return fail(RepairOutcome::kStoreFailed);
    check_add(state, chunk.data(), count);
    at += count;
  }
  if (check_digest(state) != values.xxh128) return fail(RepairOutcome::kWrongCheck);
  report.rebuilt_lines = report.damaged_lines;
  report.outcome = RepairOutcome::kRebuilt;
  return report;
}

}  // namespace

RepairReport rebuild(const Gathered& gathered, const RepairStore& store) {
  // Slices whose checks were lost are first taken where they stand; if the file then fails its
  // check, they are rebuilt like lost ones.
  bool trusted = false;
  RepairReport report = rebuild_once(gathered, store, true, trusted);
  if (trusted && report.outcome != RepairOutcome::kRebuilt && report.outcome != RepairOutcome::kStoreFailed) {
    bool again = false;
    report = rebuild_once(gathered, store, false, again);
  }
  return report;
}

}  // namespace vimbro::detail
