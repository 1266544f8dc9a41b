// The decoder's verdict on a section's bytes, and on the sections of a run.
#include "decode/verifier.h"

#include <array>

#include "channels/quoted_printable.h"

namespace vimbro::detail {

void Verifier::start(std::string_view name, bool announced, bool known) noexcept {
  check_reset(state_);
  size_ = 0;
  name_check_ = name_check(name);
  announced_ = announced;
  known_ = known;
  // What the name stands for if its header came quoted-printable, for the fault to say so.
  quoted_name_check_.reset();
  std::array<char, kMaxQuotedName> undone{};
  if (name.size() <= undone.size())
    if (const std::optional<std::string_view> unquoted = undo_quoted_printable_name(name, undone.data()))
      quoted_name_check_ = name_check(*unquoted);
}

void Verifier::add(const char* bytes, std::size_t size) noexcept {
  check_add(state_, bytes, size);
  size_ += size;
}

std::optional<Fault> Verifier::against(const EnvelopeLine& trailer, std::size_t line) const noexcept {
  Fault fault;
  fault.line = line;
  if (trailer.size != size_) {
    fault.problem = Problem::kSizeMismatch;
    fault.decoded_size = size_;
    fault.encoded_size = trailer.size;
    return fault;
  }
  if (trailer.xxh128 != check_digest(state_)) {
    fault.problem = Problem::kCheckMismatch;
    return fault;
  }
  if (trailer.name_check != name_check_) {
    fault.problem = Problem::kNameMismatch;
    fault.detail = quoted_name_check_ == trailer.name_check ? 1 : 0;
    return fault;
  }
  return std::nullopt;
}

std::uint64_t SectionRun::fingerprint(std::uint64_t size, const std::array<unsigned char, 16>& xxh128,
                                      std::uint32_t name_check) noexcept {
  // The check value is already a hash of the bytes: its first half, with the size and the name
  // check mixed in by odd multipliers, tells two sections apart as well as the check value does.
  std::uint64_t print = 0;
  for (std::size_t i = 0; i < 8; ++i) print = print << 8 | xxh128[i];
  return print ^ (size * 0x9E3779B97F4A7C15U) ^ (std::uint64_t{name_check} * 0xC2B2AE3D27D4EB4FU);
}

Fault SectionRun::missing(std::uint64_t first, std::uint64_t last, std::size_t line) noexcept {
  Fault fault;
  fault.problem = Problem::kSectionsMissing;
  fault.line = line;
  fault.first_missing = first;
  fault.last_missing = last;
  fault.section_count = sections_;
  gap_ = true;
  return fault;
}

void SectionRun::skipped(std::uint64_t first, std::uint64_t last, std::size_t line) noexcept {
  if (skipped_first_ != 0) return;
  skipped_first_ = first;
  skipped_last_ = last;
  skipped_line_ = line;
}

void SectionRun::finish() noexcept {
  finished_sections_ = sections_;
  finished_copy_ = copy_;
  finished_whole_ = !gap_ && !copy_;
  if (finished_whole_) {
    whole_ = sections_;
    whole_prints_ = prints_;
  }
  sections_ = next_ = 0;
  copy_ = gap_ = false;
}

std::optional<Fault> SectionRun::close(std::size_t line) noexcept {
  std::optional<Fault> fault;
  if (next_ <= sections_ && !copy_) fault = missing(next_, sections_, line);
  finish();
  return fault;
}

SectionRun::Faults SectionRun::prelude(std::uint64_t section, std::uint64_t sections,
                                       std::size_t line) noexcept {
  Faults faults;
  finished_sections_ = 0;
  if (sections_ != 0 && sections == sections_) {
    // A section of the run seen before is a copy of it; a later one may leave a gap.
    if (section < next_) return faults;
    if (section > next_) {
      if (copy_)
        skipped(next_, section - 1, line);
      else
        faults.faults[faults.count++] = missing(next_, section - 1, line);
    }
  } else {
    // A new run: the one before ends here.
    if (sections_ != 0) {
      if (std::optional<Fault> fault = close(line)) faults.faults[faults.count++] = *fault;
    }
    sections_ = sections;
    copy_ = whole_ == sections && sections <= kRemembered;
    skipped_first_ = 0;
    if (section > 1) {
      if (copy_)
        skipped(1, section - 1, line);
      else
        faults.faults[faults.count++] = missing(1, section - 1, line);
    }
  }
  // A run that reached its last section ends: the next prelude starts a new one. (section + 1
  // would not fit in 64 bits for the last of 2^64 - 1.)
  if (section == sections_) {
    finish();
    return faults;
  }
  next_ = section + 1;
  return faults;
}

std::optional<Fault> SectionRun::ended(std::uint64_t section, std::uint64_t sections,
                                       std::uint64_t print) noexcept {
  if (section == 0 || section > kRemembered) return std::nullopt;
  const auto place = static_cast<std::size_t>(section - 1);
  if (finished_sections_ != 0 && finished_sections_ == sections) {
    // The last section of a run that its prelude ended.
    if (finished_whole_) whole_prints_[place] = print;
    if (finished_copy_ && whole_prints_[place] != print) {
      // No copy: its places count after all. Its gaps were told for none of its sections, and
      // the run is over; the first gap it had is the one told.
      finished_copy_ = false;
      if (skipped_first_ != 0) {
        Fault fault;
        fault.problem = Problem::kSectionsMissing;
        fault.line = skipped_line_;
        fault.first_missing = skipped_first_;
        fault.last_missing = skipped_last_;
        fault.section_count = sections;
        skipped_first_ = 0;
        return fault;
      }
    }
    return std::nullopt;
  }
  if (sections_ != sections) return std::nullopt;
  if (!copy_) {
    // A section before next_ was already seen: it keeps the print of the first one there.
    if (section + 1 == next_) prints_[place] = print;
    return std::nullopt;
  }
  prints_[place] = print;
  if (whole_prints_[place] == print) return std::nullopt;
  // Another run of as many sections: from now on its gaps are faults, and so is the first it had.
  copy_ = false;
  if (skipped_first_ == 0) return std::nullopt;
  const Fault fault = missing(skipped_first_, skipped_last_, skipped_line_);
  skipped_first_ = 0;
  return fault;
}

std::optional<Fault> SectionRun::end(std::size_t line) noexcept {
  if (sections_ == 0) return std::nullopt;
  return close(line);
}

}  // namespace vimbro::detail
