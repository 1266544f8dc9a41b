// The rebuild: lines put back where the checks of their slices say they belong, a sweep along
// the lines that arrived which looks ahead for the next slice that holds when one does not (a
// lost line moves the lines after it back, a doubled one forward); then, in the slices whose
// checks failed, the damaged lines told from the others (by the stripes' spare parity and the
// slices' checks); then every stripe that lost lines rebuilt from the file's other lines and its
// parity; then the file held to its check.
#include "repair/rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "erasure/erasure.h"
#include "format/check.h"
#include "vimbro/format.h"

namespace vimbro::detail {

namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
// The same for a row of a stripe, which is counted in std::size_t.
constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();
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

// A slice of the body whose check did not hold where its lines should stand, alone between the
// slices found before and after it (or in a run of such slices whose lines arrived in place): its
// lines arrived from line `from`, `got` of them.
struct Suspect {
  enum class Kind : unsigned char {
    kWhole,     // lost whole: every line rebuilt
    kKnownBad,  // its lines damaged on arrival (a line cut in two, two joined: those lines) are
                // rebuilt, the others stand as they arrived; its check is tried after the rebuild
    kInPlace,   // as many lines arrived as it has, none known bad: one of them is wrong
    kShort,     // one line fewer: line `lo` to `hi` is the one lost (after it, each line arrived
                // one earlier)
    kLong,      // one line more: arrived line `lo` to `hi` is one too many
    kMended,    // found: its lines right in the file
  };
  std::uint64_t slice = 0;   // its first slice
  std::uint64_t slices = 1;  // more than one: a run of slices, one line lost or one too many there
  std::uint64_t lines = 0;   // the lines of its slices
  std::uint64_t from = 0;
  std::uint64_t got = 0;
  Kind kind = Kind::kWhole;
  std::vector<std::uint64_t> bad;    // kKnownBad: its lines lost
  std::uint64_t shift_from = kNone;  // kKnownBad: line x arrived as line x + shift from shift_from on
  int shift = 0;
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  bool searched() const { return kind == Kind::kInPlace || kind == Kind::kShort || kind == Kind::kLong; }
  // The arrived line put in place of line x while that is not known: the line as it arrived there
  // (right while the line lost or too many is after it), none for the line known lost.
  std::uint64_t guess(std::uint64_t x) const {
    if (source(x) != kNone) return source(x);
    if (kind == Kind::kShort && lo == hi) return kNone;
    return x < got ? x : kNone;
  }
  // The arrived line that stands for line x (kNone: not known yet, or lost).
  std::uint64_t source(std::uint64_t x) const {
    switch (kind) {
      case Kind::kKnownBad:
        if (std::binary_search(bad.begin(), bad.end(), x)) return kNone;
        return x < shift_from ? x : static_cast<std::uint64_t>(static_cast<std::int64_t>(x) + shift);
      case Kind::kInPlace:
        return x;
      case Kind::kShort:
        return x < lo ? x : x > hi ? x - 1 : kNone;
      case Kind::kLong:
        return x < lo ? x : x >= hi ? x + 1 : kNone;
      default:
        return kNone;
    }
  }
};

// The most lines of a slice damaged on arrival that are rebuilt alone; more, and it is lost
// whole (a slice cut or joined all over is no longer worth telling line by line).
constexpr std::size_t kMostKnownBad = kRepairSliceLines / 2;
// The most slices of a run that lost one line or has one too many, searched as one: longer runs
// are lost whole.
constexpr std::uint64_t kMostRun = 4;
constexpr std::uint64_t kRunLines = kMostRun * kRepairSliceLines;
// The most sets of lines standing as they arrived in one stripe tried as the wrong ones, for each
// size of set (one to three lines).
constexpr std::size_t kMostTries = 512;
// The most lines standing as they arrived told wrong in one stripe (each needs a parity line,
// and one more checks them).
constexpr std::size_t kMostWrong = 6;
// The parity lines spare that check a stripe's rebuild, at most (more cost time and tell little
// more: a changed digit changes a byte, which one parity line checks by 8 bits, and a slice's
// check, not the stripe's, decides).
constexpr std::size_t kChecking = 3;
// The rounds of the sweep over the stripes (below): each one settles stripes, which tells the
// slices more of where their lines stand, which lets more stripes be settled in the next.
constexpr int kSweepRounds = 16;
// The rebuilds tried again after a slice with lines damaged on arrival failed its check there.
constexpr int kKnownBadRetries = 3;

}  // namespace

namespace {

// What the sweep works on: the rebuild's state, as rebuild_once() holds it.
struct Sweep {
  const RepairLayout& layout;
  std::uint64_t size;  // the file's
  const Slices& data;
  Arrived& body;
  Arrived& repair;
  const std::vector<std::uint64_t>& data_place;
  const std::vector<std::uint64_t>& parity_place;
  std::vector<Suspect>& suspects;
  const std::vector<std::uint32_t>& suspect_of;
  std::vector<bool>& settled;
  std::vector<std::pair<std::uint64_t, std::uint64_t>>& lost;  // (stripe, row), sorted on return
  std::vector<std::uint64_t>& rebuilt_lines;
  const RepairStore& store;
};

// The sweep. A line that did not arrive, or that stands where it may not belong, counts as
// lost in its stripe; a searched slice's lines that stand as they arrived may hold the wrong
// line. A stripe whose parity left is at least one line more than its lost lines is rebuilt
// from the first parity lines, and up to kChecking others check it: when they agree, the
// stripe is taken as right (settled); when not, each set of one to kMostWrong lines of searched
// slices standing as they arrived is counted lost in turn, while a parity line is left to
// check, the first set that lets them agree holding the wrong ones. A settled line tells its
// slice where its lines stand (a line lost before or after it); so does a line rebuilt without
// a spare parity line when it comes out as one of the two arrived lines that may stand there.
// The lines of a slice with a line lost not yet known count lost while the stripe's parity
// reaches, else they stand as they arrived and are tried as wrong ones. Settled stripes only
// guide: a slice is found only when its check holds, every line of a slice not found is
// rebuilt again at the end, and the file counts only when its XXH3-128 holds.
// Bound: at most kSweepRounds rounds; in each, a stripe is tried only when it has fewer lines
// lost or unsure than when last tried (or its lines moved), and a try rebuilds it at most
// 1 + kMostWrong * kMostTries times; the rows of each batch of stripes are read once a round.
// False when the store failed.
bool sweep(Sweep& sweep) {
  const RepairLayout& layout = sweep.layout;
  const Slices& data = sweep.data;
  Arrived& body = sweep.body;
  Arrived& repair = sweep.repair;
  const std::vector<std::uint64_t>& data_place = sweep.data_place;
  const std::vector<std::uint64_t>& parity_place = sweep.parity_place;
  std::vector<Suspect>& suspects = sweep.suspects;
  const std::vector<std::uint32_t>& suspect_of = sweep.suspect_of;
  std::vector<bool>& settled = sweep.settled;
  std::vector<std::pair<std::uint64_t, std::uint64_t>>& lost = sweep.lost;
  std::vector<std::uint64_t>& rebuilt_lines = sweep.rebuilt_lines;
  const RepairStore& store = sweep.store;
  struct {
    std::uint64_t size;
  } values{sweep.size};
  const std::uint64_t slice = layout.slice_lines;
  const std::uint64_t stripes = layout.stripes;
  const auto parity_found = [&](std::uint64_t q) { return parity_place[q / slice] != kNone; };
  const auto want = [&](std::uint64_t line) {
    return line + 1 == layout.lines ? data.last_bytes : kLineBytes;
  };
  const auto slice_size = [&](std::uint64_t j) {
    const std::uint64_t n = data.lines_of(j);
    return static_cast<std::size_t>((n - 1) * kLineBytes) + want(j * slice + n - 1);
  };
  const auto span_size = [&](const Suspect& suspect) {
    return static_cast<std::size_t>((suspect.lines - 1) * kLineBytes) +
           want(suspect.slice * slice + suspect.lines - 1);
  };
  const auto holds = [&](const Suspect& suspect, const unsigned char* bytes) {
    for (std::uint64_t j = suspect.slice; j < suspect.slice + suspect.slices; ++j)
      if (slice_check(bytes + (j - suspect.slice) * slice * kLineBytes, slice_size(j)) != data.checks[j])
        return false;
    return true;
  };
  const auto lose = [&](std::uint64_t line) {
    rebuilt_lines.push_back(line);
    lost.emplace_back(line % stripes, line / stripes);
  };
  std::array<unsigned char, (kRunLines + 1) * kLineBytes> arrived_bytes{};
  std::array<unsigned char, kRunLines * kLineBytes> slice_bytes{};
  const auto rows = static_cast<std::size_t>(layout.rows);
  const auto most_parity = static_cast<std::size_t>(layout.parity_rows);
  const std::size_t shards_per_stripe = rows + most_parity;
  const std::uint64_t batch =
      std::max<std::uint64_t>(1, kBatchBytes / std::max<std::size_t>(shards_per_stripe * kLineBytes, 1));
  std::vector<unsigned char> shards;
  std::vector<unsigned char> scratch((most_parity + 1) * kLineBytes);
  std::vector<unsigned char*> pointers;
  std::vector<std::size_t> missing;
  std::vector<std::size_t> lost_rows;
  std::vector<std::size_t> unsure_rows;
  std::vector<std::size_t> uncertain_rows;  // of slices with a line lost or too many, not known
  // What each stripe was last tried with (lost and unsure rows): tried again only with fewer.
  std::vector<std::uint32_t> tried(static_cast<std::size_t>(stripes),
                                   std::numeric_limits<std::uint32_t>::max());
  bool any_searched = false;
  for (const Suspect& suspect : suspects) any_searched = any_searched || suspect.searched();
  struct Hint {
    std::uint32_t suspect;
    std::uint64_t line;  // among the suspect's
    std::array<unsigned char, kLineBytes> bytes;
  };
  std::vector<Hint> hints;
  for (int round = 0; round < kSweepRounds && any_searched; ++round) {
    bool progress = false;
    hints.clear();
    // The rows of stripe `stripe` lost and unsure; false when it has no searched line.
    const auto rows_of = [&](std::uint64_t stripe) {
      lost_rows.clear();
      unsure_rows.clear();
      uncertain_rows.clear();
      bool searched = false;
      const auto range =
          std::equal_range(lost.begin(), lost.end(), std::pair<std::uint64_t, std::uint64_t>{stripe, 0},
                           [](const auto& x, const auto& y) { return x.first < y.first; });
      for (auto it = range.first; it != range.second; ++it)
        lost_rows.push_back(static_cast<std::size_t>(it->second));
      for (std::uint64_t row = 0; row < layout.rows; ++row) {
        const std::uint64_t line = row * stripes + stripe;
        if (line >= layout.lines || data_place[line / slice] != kNone) continue;
        const Suspect& suspect = suspects[suspect_of[line / slice]];
        if (!suspect.searched()) continue;
        searched = true;
        const std::uint64_t x = line - suspect.slice * slice;
        if (suspect.kind == Suspect::Kind::kInPlace)
          unsure_rows.push_back(static_cast<std::size_t>(row));
        else if (suspect.source(x) == kNone && suspect.guess(x) != kNone)
          uncertain_rows.push_back(static_cast<std::size_t>(row));
        else if (suspect.source(x) == kNone)
          lost_rows.push_back(static_cast<std::size_t>(row));
      }
      return searched;
    };
    for (std::uint64_t first = 0; first < stripes; first += batch) {
      const std::uint64_t last = std::min(first + batch, stripes);
      bool work = false;
      for (std::uint64_t t = first; t < last && !work; ++t) {
        if (settled[t] || !rows_of(t)) continue;
        const auto sign = static_cast<std::uint32_t>((lost_rows.size() + uncertain_rows.size()) << 16 |
                                                     (unsure_rows.size() + uncertain_rows.size()));
        work = sign < tried[t];
      }
      if (!work) continue;
      const auto width = static_cast<std::size_t>(last - first);
      const std::size_t row_size = width * kLineBytes;
      shards.assign(shards_per_stripe * row_size, 0);
      for (std::size_t row = 0; row < rows; ++row) {
        const std::uint64_t line = row * stripes + first;
        if (line >= layout.lines) break;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(width, layout.lines - line));
        const auto valid = static_cast<std::size_t>(
            std::min<std::uint64_t>(count * kLineBytes, values.size - line * kLineBytes));
        if (!read_zeroed(store, RepairArea::kFile, line * kLineBytes, shards.data() + row * row_size,
                         count * kLineBytes, valid))
          return false;
      }
      for (std::uint64_t t = first; t < last; ++t) {
        if (settled[t] || !rows_of(t)) continue;
        const auto sign = static_cast<std::uint32_t>((lost_rows.size() + uncertain_rows.size()) << 16 |
                                                     (unsure_rows.size() + uncertain_rows.size()));
        if (sign >= tried[t]) continue;
        tried[t] = sign;
        const auto parity_lines = static_cast<std::size_t>(parity_lines_of(layout, t));
        const auto column = static_cast<std::size_t>(t - first) * kLineBytes;
        std::size_t parity_left = 0;
        for (std::size_t p = 0; p < parity_lines; ++p) {
          const std::uint64_t q = parity_line_index(layout, t, p);
          if (!parity_found(q)) continue;
          ++parity_left;
          if (!repair.read(parity_place[q / slice] + q % slice, 1,
                           shards.data() + (rows + p) * row_size + column))
            return false;
        }
        // The lines not known of slices with a line lost or too many: counted lost while the
        // parity left reaches, else taken as they arrived and tried as wrong ones.
        if (lost_rows.size() + uncertain_rows.size() <= parity_left)
          lost_rows.insert(lost_rows.end(), uncertain_rows.begin(), uncertain_rows.end());
        else
          unsure_rows.insert(unsure_rows.end(), uncertain_rows.begin(), uncertain_rows.end());
        // Rebuilds the lost rows and `extra` from the first parity lines left, and up to
        // kChecking more into scratch to be compared with those that arrived; true when they
        // agree. The rebuilt rows are then in rebuilt_rows.
        std::vector<unsigned char> rebuilt_rows;
        const auto agree = [&](const std::array<std::size_t, kMostWrong>& extra) {
          missing.assign(lost_rows.begin(), lost_rows.end());
          for (const std::size_t row : extra)
            if (row != kNoRow) missing.push_back(row);
          const std::size_t used = missing.size();
          if (used + 1 > parity_left) return false;
          pointers.clear();
          for (std::size_t shard = 0; shard < rows + parity_lines; ++shard)
            pointers.push_back(shards.data() + shard * row_size + column);
          rebuilt_rows.assign((used + most_parity + 1) * kLineBytes, 0);
          std::size_t spare = 0;
          std::size_t kept = 0;
          for (std::size_t p = 0; p < parity_lines; ++p) {
            const bool found = parity_found(parity_line_index(layout, t, p));
            const std::size_t index = found ? kept++ : 0;
            if (!found || (index >= used && index < used + kChecking)) {
              missing.push_back(rows + p);
              pointers[rows + p] = rebuilt_rows.data() + (used + spare++) * kLineBytes;
            }
          }
          for (std::size_t i = 0; i < used; ++i) pointers[missing[i]] = rebuilt_rows.data() + i * kLineBytes;
          if (rebuild_shards({rows, parity_lines}, pointers, missing, kLineBytes) != ErasureStatus::kDone)
            return false;
          for (std::size_t i = used; i < missing.size(); ++i) {
            const std::size_t p = missing[i] - rows;
            if (!parity_found(parity_line_index(layout, t, p))) continue;
            if (std::memcmp(pointers[missing[i]], shards.data() + missing[i] * row_size + column,
                            kLineBytes) != 0)
              return false;
          }
          return true;
        };
        // No line wrong, or one to kMostWrong of those standing as they arrived: each set of
        // them in turn, as long as the sets of that size are at most kMostTries and a parity
        // line is left to check them.
        std::array<std::size_t, kMostWrong> wrong;
        wrong.fill(kNoRow);
        bool agreed = agree(wrong);
        const std::size_t u = unsure_rows.size();
        for (std::size_t size = 1;
             !agreed && size <= kMostWrong && lost_rows.size() + size + 1 <= parity_left; ++size) {
          // u choose size, counted while it stays small.
          std::size_t sets = 1;
          for (std::size_t i = 0; i < size && sets <= kMostTries; ++i) sets = sets * (u - i) / (i + 1);
          if (u < size || sets > kMostTries) break;
          std::array<std::size_t, kMostWrong> at{};
          for (std::size_t i = 0; i < size; ++i) at[i] = i;
          while (!agreed) {
            wrong.fill(kNoRow);
            for (std::size_t i = 0; i < size; ++i) wrong[i] = unsure_rows[at[i]];
            agreed = agree(wrong);
            // The next set, in order.
            std::size_t i = size;
            while (i > 0 && at[i - 1] == u - size + i - 1) --i;
            if (i == 0) break;
            ++at[i - 1];
            for (std::size_t k = i; k < size; ++k) at[k] = at[k - 1] + 1;
          }
          if (!agreed) wrong.fill(kNoRow);
        }
        if (!agreed && lost_rows.size() == parity_left && !lost_rows.empty()) {
          // No parity line to spare: the lines rebuilt are not checked, but one that comes out
          // as one of the two lines that may stand in its place tells its slice which (a wrong
          // rebuild gives other bytes); what else it gives is not used.
          missing.assign(lost_rows.begin(), lost_rows.end());
          pointers.clear();
          for (std::size_t shard = 0; shard < rows + parity_lines; ++shard)
            pointers.push_back(shards.data() + shard * row_size + column);
          std::vector<unsigned char> guessed((lost_rows.size() + most_parity) * kLineBytes);
          for (std::size_t i = 0; i < lost_rows.size(); ++i)
            pointers[lost_rows[i]] = guessed.data() + i * kLineBytes;
          std::size_t spare = lost_rows.size();
          for (std::size_t p = 0; p < parity_lines; ++p)
            if (!parity_found(parity_line_index(layout, t, p))) {
              missing.push_back(rows + p);
              pointers[rows + p] = guessed.data() + spare++ * kLineBytes;
            }
          if (rebuild_shards({rows, parity_lines}, pointers, missing, kLineBytes) == ErasureStatus::kDone) {
            for (std::size_t i = 0; i < lost_rows.size(); ++i) {
              const std::uint64_t line = lost_rows[i] * stripes + t;
              if (line >= layout.lines || data_place[line / slice] != kNone) continue;
              const std::uint32_t at = suspect_of[line / slice];
              const Suspect& suspect = suspects[at];
              if (suspect.kind != Suspect::Kind::kShort && suspect.kind != Suspect::Kind::kLong) continue;
              Hint hint{at, line - suspect.slice * slice, {}};
              std::memcpy(hint.bytes.data(), guessed.data() + i * kLineBytes, kLineBytes);
              hints.push_back(hint);
            }
          }
          tried[t] = std::numeric_limits<std::uint32_t>::max();  // tried again once the slices know more
        }
        if (!agreed) continue;
        settled[t] = true;
        progress = true;
        std::size_t used = lost_rows.size();
        for (const std::size_t row : wrong) used += row != kNoRow;
        // The rebuilt rows, in the order given to agree(): the lost rows, then the wrong ones.
        for (std::size_t i = 0; i < used; ++i) {
          const std::size_t row = i < lost_rows.size() ? lost_rows[i] : wrong[i - lost_rows.size()];
          const std::uint64_t line = row * stripes + t;
          if (line >= layout.lines) continue;
          const auto bytes =
              static_cast<std::size_t>(std::min<std::uint64_t>(kLineBytes, values.size - line * kLineBytes));
          if (!store.write(store.context, RepairArea::kFile, line * kLineBytes,
                           rebuilt_rows.data() + i * kLineBytes, bytes))
            return false;
          std::memcpy(shards.data() + row * row_size + column, rebuilt_rows.data() + i * kLineBytes,
                      kLineBytes);
        }
      }
    }
    if (!progress && hints.empty()) break;
    std::sort(hints.begin(), hints.end(), [](const Hint& x, const Hint& y) { return x.suspect < y.suspect; });
    // What the settled lines tell the searched slices.
    std::array<unsigned char, kLineBytes> line_bytes{};
    bool learned = false;
    const auto lose_suspect = [&](Suspect& suspect) {
      suspect.kind = Suspect::Kind::kWhole;
      for (std::uint64_t i = suspect.slice * slice; i < suspect.slice * slice + suspect.lines; ++i) lose(i);
    };
    for (Suspect& suspect : suspects) {
      if (!suspect.searched()) continue;
      const std::uint64_t n = suspect.lines;
      const std::uint64_t first = suspect.slice * slice;
      if (suspect.got > 0 && !body.read(suspect.from, suspect.got, arrived_bytes.data())) return false;
      const auto same = [&](std::uint64_t k) {
        return k < suspect.got &&
               std::memcmp(line_bytes.data(), arrived_bytes.data() + k * kLineBytes, kLineBytes) == 0;
      };
      // What line x, known to be line_bytes (checked: settled; else a guess, which tells only
      // when it is one of the two lines that may stand there), tells of the line lost or too many.
      const auto learn = [&](Suspect& of, std::uint64_t x, bool checked) {
        if (of.kind == Suspect::Kind::kShort) {
          // Lost after x: x arrived as it is; before: one line later.
          const bool before = x > 0 && same(x - 1);
          const bool after = same(x);
          if (after && !before) of.lo = std::max(of.lo, x + 1);
          if (before && !after) of.hi = std::min(of.hi, x - 1);
          if (!before && !after && checked) of.lo = of.hi = x;
        } else {
          // One too many after x: x arrived as it is; before or at x: one line later.
          const bool later = same(x + 1);
          const bool as_is = same(x);
          if (as_is && !later) of.lo = std::max(of.lo, x + 1);
          if (later && !as_is) of.hi = std::min(of.hi, x);
          if (!later && !as_is && checked) of.lo = of.hi + 1;  // no way
        }
      };
      bool complete = true;
      const std::uint64_t lo = suspect.lo;
      const std::uint64_t hi = suspect.hi;
      for (std::uint64_t x = 0; x < n; ++x) {
        if (!settled[(first + x) % stripes]) {
          if (suspect.source(x) == kNone || suspect.kind == Suspect::Kind::kInPlace) complete = false;
          continue;
        }
        if (suspect.kind == Suspect::Kind::kInPlace || x < suspect.lo || x > suspect.hi) continue;
        line_bytes.fill(0);
        if (!store.read(store.context, RepairArea::kFile, (first + x) * kLineBytes, line_bytes.data(),
                        want(first + x)))
          return false;
        learn(suspect, x, true);
      }
      const auto index = static_cast<std::uint32_t>(&suspect - suspects.data());
      for (auto hint = std::lower_bound(hints.begin(), hints.end(), index,
                                        [](const Hint&h, std::uint32_t i) { return h.suspect < i; });
           hint != hints.end() && hint->suspect == index; ++hint) {
        if (hint->line < suspect.lo || hint->line > suspect.hi) continue;
        std::memcpy(line_bytes.data(), hint->bytes.data(), kLineBytes);
        learn(suspect, hint->line, false);
      }
      if (suspect.lo > suspect.hi) {
        lose_suspect(suspect);
        continue;
      }
      learned = learned || lo != suspect.lo || hi != suspect.hi;
      // The lines now known to stand as arrived go to the file (the others keep their bytes).
      if (suspect.kind != Suspect::Kind::kInPlace) {
        const bool moved = lo != suspect.lo || hi != suspect.hi;
        complete = true;
        for (std::uint64_t x = 0; x < n; ++x) {
          const std::uint64_t k = suspect.source(x);
          if (settled[(first + x) % stripes]) continue;
          if (k == kNone) {
            complete = false;
            continue;
          }
          const std::uint64_t line = first + x;
          const auto bytes =
              static_cast<std::size_t>(std::min<std::uint64_t>(kLineBytes, values.size - line * kLineBytes));
          if (!moved) continue;
          if (!store.write(store.context, RepairArea::kFile, line * kLineBytes,
                           arrived_bytes.data() + k * kLineBytes, bytes))
            return false;
          tried[line % stripes] = std::numeric_limits<std::uint32_t>::max();
        }
      }
      // Its check, once every line is known (or, standing as arrived, at any time: its wrong
      // line may have been set right).
      if (!complete && suspect.kind != Suspect::Kind::kInPlace) continue;
      if (!store.read(store.context, RepairArea::kFile, first * kLineBytes, slice_bytes.data(),
                      span_size(suspect)))
        return false;
      if (!holds(suspect, slice_bytes.data())) {
        if (complete && suspect.kind != Suspect::Kind::kInPlace) lose_suspect(suspect);
        continue;
      }
      // Found: each line that differs from what arrived in its place was rebuilt.
      for (std::uint64_t x = 0; x < n; ++x) {
        const std::uint64_t k = suspect.source(x);
        if (k == kNone || k >= suspect.got ||
            std::memcmp(slice_bytes.data() + x * kLineBytes, arrived_bytes.data() + k * kLineBytes,
                        want(first + x)) != 0)
          rebuilt_lines.push_back(first + x);
      }
      suspect.kind = Suspect::Kind::kMended;
      learned = true;
    }
    std::sort(lost.begin(), lost.end());
    if (!progress && !learned) break;
  }
  std::sort(lost.begin(), lost.end());
  return true;
}

RepairReport rebuild_once(const Gathered& gathered, const RepairStore& store, bool trust, bool& trusted) {
  RepairReport report;
  report.first_line = gathered.first_line;
  report.last_line = gathered.last_line;
  if (!gathered.values) return report;  // kNoRepairData
  const RepairValues& values = *gathered.values;
  const RepairLayout layout = repair_layout(values.size, values.name_bytes, values.percent);
  report.size = values.size;
  report.xxh128 = values.xxh128;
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

  // The slices not found: a run of them between the slices found before and after it. A slice
  // alone there whose lines arrived in place (as many lines as it has), with one line lost or one
  // too many, or a run whose lines arrived in place, keeps the lines that can be told right; any
  // other is lost whole.
  const std::uint64_t slice = layout.slice_lines;
  const std::uint64_t stripes = layout.stripes;
  const auto parity_found = [&](std::uint64_t q) { return parity_place[q / slice] != kNone; };
  const auto want = [&](std::uint64_t line) {
    return line + 1 == layout.lines ? data.last_bytes : kLineBytes;
  };
  constexpr std::uint32_t kNoSuspect = std::numeric_limits<std::uint32_t>::max();
  std::vector<Suspect> suspects;
  std::vector<std::uint32_t> suspect_of(static_cast<std::size_t>(layout.slices), kNoSuspect);
  for (std::uint64_t a = 0; a < layout.slices;) {
    if (data_place[a] != kNone) {
      ++a;
      continue;
    }
    std::uint64_t b = a;
    std::uint64_t expected = 0;
    while (b < layout.slices && data_place[b] == kNone) expected += data.lines_of(b++);
    const std::uint64_t from = a == 0 ? 0 : data_place[a - 1] + data.lines_of(a - 1);
    const std::uint64_t to = b == layout.slices ? body.count() : data_place[b];
    const std::uint64_t got = to >= from ? to - from : kNone;
    const bool alone = b == a + 1 && got != kNone && got + 1 >= expected && got <= expected + 1;
    bool all_known = true;
    for (std::uint64_t j = a; j < b; ++j) all_known = all_known && data.known[j];
    if (!alone && b - a <= kMostRun && got != kNone && got != expected && got + 1 >= expected &&
        got <= expected + 1 && all_known) {
      // A run that lost one line or has one too many: searched as one.
      Suspect suspect;
      suspect.slice = a;
      suspect.slices = b - a;
      suspect.lines = expected;
      suspect.from = from;
      suspect.got = got;
      bool odd = false;
      for (std::uint64_t k = 0; k < got && !odd; ++k)
        odd = body.bytes_of(from + k) != want(a * slice + std::min(k, expected - 1));
      if (!odd) {
        suspect.kind = got < expected ? Suspect::Kind::kShort : Suspect::Kind::kLong;
        suspect.hi = got < expected ? expected - 1 : expected;
      }
      for (std::uint64_t j = a; j < b; ++j) suspect_of[j] = static_cast<std::uint32_t>(suspects.size());
      suspects.push_back(std::move(suspect));
      a = b;
      continue;
    }
    std::uint64_t at = from;
    for (std::uint64_t j = a; j < b; ++j) {
      const std::uint64_t n = data.lines_of(j);
      Suspect suspect;
      suspect.slice = j;
      suspect.lines = n;
      suspect.from = at;
      suspect.got = alone ? got : n;
      if (data.known[j] && (alone || got == expected)) {
        // The arrived lines that have not the shape of a line of the slice.
        std::vector<std::uint64_t> odd;
        for (std::uint64_t k = 0; k < suspect.got && odd.size() <= kMostKnownBad; ++k) {
          const std::uint64_t as = std::min(k, n - 1);  // the line it would be, for its length
          if (body.bytes_of(at + k) != want(j * slice + as)) odd.push_back(k);
        }
        if (odd.empty()) {
          suspect.kind = suspect.got == n  ? Suspect::Kind::kInPlace
                         : suspect.got < n ? Suspect::Kind::kShort
                                           : Suspect::Kind::kLong;
          suspect.hi = suspect.got < n ? n - 1 : n;
        } else if (suspect.got == n && odd.size() <= kMostKnownBad) {
          suspect.kind = Suspect::Kind::kKnownBad;
          suspect.bad = odd;
        } else if (suspect.got + 1 == n && odd.size() == 1 && odd[0] + 1 < n) {
          // Two lines joined into one.
          suspect.kind = Suspect::Kind::kKnownBad;
          suspect.bad = {odd[0], odd[0] + 1};
          suspect.shift_from = odd[0] + 2;
          suspect.shift = -1;
        } else if (suspect.got == n + 1 && odd.size() == 2 && odd[1] == odd[0] + 1) {
          // A line cut in two.
          suspect.kind = Suspect::Kind::kKnownBad;
          suspect.bad = {odd[0]};
          suspect.shift_from = odd[0] + 1;
          suspect.shift = 1;
        }
      }
      suspect_of[j] = static_cast<std::uint32_t>(suspects.size());
      suspects.push_back(std::move(suspect));
      at += n;
    }
    a = b;
  }

  // The lines found go to their places in the file, and so do those of the damaged slices that
  // can be told right. A slice's lines in the file: as its arrived lines stand for them, zero
  // where that is not known.
  if (!copy_found(body, data, data_place, values.size, store)) return fail(RepairOutcome::kStoreFailed);
  std::array<unsigned char, (kRunLines + 1) * kLineBytes> arrived_bytes{};
  std::array<unsigned char, kRunLines * kLineBytes> slice_bytes{};
  const auto slice_size = [&](std::uint64_t j) {
    const std::uint64_t n = data.lines_of(j);
    return static_cast<std::size_t>((n - 1) * kLineBytes) + want(j * slice + n - 1);
  };
  const auto span_size = [&](const Suspect& suspect) {
    return static_cast<std::size_t>((suspect.lines - 1) * kLineBytes) +
           want(suspect.slice * slice + suspect.lines - 1);
  };
  // Whether the checks of the suspect's slices hold for bytes (its lines).
  const auto holds = [&](const Suspect& suspect, const unsigned char* bytes) {
    for (std::uint64_t j = suspect.slice; j < suspect.slice + suspect.slices; ++j)
      if (slice_check(bytes + (j - suspect.slice) * slice * kLineBytes, slice_size(j)) != data.checks[j])
        return false;
    return true;
  };
  // The suspect's lines placed in slice_bytes.
  const auto place = [&](const Suspect& suspect) {
    const std::uint64_t n = suspect.lines;
    if (suspect.got > 0 && !body.read(suspect.from, suspect.got, arrived_bytes.data())) return false;
    for (std::uint64_t x = 0; x < n; ++x) {
      const std::uint64_t k = suspect.kind == Suspect::Kind::kShort || suspect.kind == Suspect::Kind::kLong
                                  ? suspect.guess(x)
                                  : suspect.source(x);
      if (k == kNone || k >= suspect.got)
        std::memset(slice_bytes.data() + x * kLineBytes, 0, kLineBytes);
      else
        std::memcpy(slice_bytes.data() + x * kLineBytes, arrived_bytes.data() + k * kLineBytes, kLineBytes);
    }
    return true;
  };
  const auto write_slice = [&](const Suspect& suspect) {
    const std::uint64_t at = suspect.slice * slice * kLineBytes;
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(suspect.lines * kLineBytes, values.size - at));
    return store.write(store.context, RepairArea::kFile, at, slice_bytes.data(), count);
  };
  for (Suspect& suspect : suspects) {
    if (suspect.kind == Suspect::Kind::kWhole) continue;
    const std::uint64_t n = suspect.lines;
    if (!place(suspect)) return fail(RepairOutcome::kStoreFailed);
    // Lines moved but none lost: a line doubled or one too many (each dropped in turn), two
    // neighbours swapped (each pair in turn); at most n + 1 checks of the slice's bytes.
    bool mended = false;
    if (suspect.kind == Suspect::Kind::kLong || suspect.kind == Suspect::Kind::kInPlace) {
      for (std::uint64_t w = 0; w + (suspect.kind == Suspect::Kind::kInPlace) <= n && !mended; ++w) {
        for (std::uint64_t x = 0; x < n; ++x) {
          const std::uint64_t k = suspect.kind == Suspect::Kind::kLong ? (x < w ? x : x + 1)
                                  : x == w                             ? x + 1
                                  : x == w + 1                         ? w
                                                                       : x;
          if (k >= suspect.got) break;
          std::memcpy(slice_bytes.data() + x * kLineBytes, arrived_bytes.data() + k * kLineBytes, kLineBytes);
        }
        if (suspect.kind == Suspect::Kind::kInPlace && w + 1 >= n) break;
        mended = holds(suspect, slice_bytes.data());
      }
      if (!mended && !place(suspect)) return fail(RepairOutcome::kStoreFailed);
    }
    if (mended) suspect.kind = Suspect::Kind::kMended;
    if (!write_slice(suspect)) return fail(RepairOutcome::kStoreFailed);
  }

  // The lines rebuilt (for the report), and those still lost, (stripe, row).
  std::vector<std::uint64_t> rebuilt_lines;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lost;
  // A stripe whose lines the sweep below found right, as far as its spare parity tells: a guide
  // to the search only. What counts is a slice's check: every line of a slice not found by it
  // is rebuilt again at the end, settled or not.
  std::vector<bool> settled(static_cast<std::size_t>(stripes), false);
  const auto lose = [&](std::uint64_t line) {
    rebuilt_lines.push_back(line);
    lost.emplace_back(line % stripes, line / stripes);
  };
  for (std::uint64_t j = 0; j < layout.slices; ++j) {
    const bool whole = data_place[j] == kNone && suspects[suspect_of[j]].kind == Suspect::Kind::kWhole;
    if (whole)
      for (std::uint64_t i = j * slice; i < std::min(layout.lines, (j + 1) * slice); ++i) lose(i);
  }
  for (const Suspect& suspect : suspects)
    if (suspect.kind == Suspect::Kind::kKnownBad)
      for (const std::uint64_t x : suspect.bad) lose(suspect.slice * slice + x);
  std::sort(lost.begin(), lost.end());

  // The sweep (sweep() says what it does).
  Sweep swept{layout,   values.size, data,    body, repair,        data_place, parity_place,
              suspects, suspect_of,  settled, lost, rebuilt_lines, store};
  if (!sweep(swept)) return fail(RepairOutcome::kStoreFailed);
  // The searched slices not found are lost whole (but for their lines in settled stripes).
  for (Suspect& suspect : suspects) {
    if (!suspect.searched()) continue;
    suspect.kind = Suspect::Kind::kWhole;
    for (std::uint64_t i = suspect.slice * slice; i < suspect.slice * slice + suspect.lines; ++i) lose(i);
  }
  std::sort(lost.begin(), lost.end());

  // Each stripe's lost lines rebuilt in the file from its other lines and its parity.
  const auto rebuild_stripes = [&]() -> RepairOutcome {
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
          return RepairOutcome::kStoreFailed;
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
            return RepairOutcome::kStoreFailed;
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
          return RepairOutcome::kBeyond;
        for (const std::size_t row : missing) {
          if (row >= rows) continue;
          const std::uint64_t line = row * layout.stripes + start;
          if (line >= layout.lines) continue;
          const auto bytes =
              static_cast<std::size_t>(std::min<std::uint64_t>(run, values.size - line * kLineBytes));
          if (!store.write(store.context, RepairArea::kFile, line * kLineBytes, pointers[row], bytes))
            return RepairOutcome::kStoreFailed;
        }
        from = to;
      }
    }
    return RepairOutcome::kRebuilt;
  };

  // Rebuilt, each slice whose lines damaged on arrival were rebuilt alone must pass its check;
  // one that fails (another of its lines was changed too) is lost whole and the stripes rebuilt
  // again: at most kKnownBadRetries times, the last time with every such slice lost whole.
  for (int attempt = 0;; ++attempt) {
    report.damaged_lines = rebuilt_lines.size();
    report.worst_damage = 0;
    report.worst_capacity = 0;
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
    if (report.worst_damage > report.worst_capacity || gathered.overflow) {
      const std::uint64_t damaged = report.damaged_lines;
      RepairReport beyond = fail(RepairOutcome::kBeyond);
      beyond.damaged_lines = damaged;
      return beyond;
    }
    if (const RepairOutcome outcome = rebuild_stripes(); outcome != RepairOutcome::kRebuilt)
      return fail(outcome);
    bool held = true;
    for (Suspect& suspect : suspects) {
      if (suspect.kind != Suspect::Kind::kKnownBad) continue;
      const std::uint64_t n = suspect.lines;
      const std::uint64_t first = suspect.slice * slice;
      const std::size_t count = span_size(suspect);
      if (!store.read(store.context, RepairArea::kFile, first * kLineBytes, slice_bytes.data(), count))
        return fail(RepairOutcome::kStoreFailed);
      if (attempt + 1 < kKnownBadRetries && holds(suspect, slice_bytes.data())) continue;
      held = false;
      suspect.kind = Suspect::Kind::kWhole;
      for (std::uint64_t k = 0; k < n; ++k)
        if (!std::binary_search(suspect.bad.begin(), suspect.bad.end(), k)) lose(first + k);
    }
    if (held) break;
    std::sort(lost.begin(), lost.end());
  }
  std::sort(rebuilt_lines.begin(), rebuilt_lines.end());
  rebuilt_lines.erase(std::unique(rebuilt_lines.begin(), rebuilt_lines.end()), rebuilt_lines.end());
  report.damaged_lines = rebuilt_lines.size();
  for (const std::uint64_t line : rebuilt_lines)
    add_run(report.rebuilt, gathered.first_line + 3 + static_cast<std::size_t>(line));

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
