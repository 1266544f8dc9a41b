// The decoder's verdict on a section's bytes, and on the sections of a run.
#include "verifier.h"

#include <array>

#include "quoted_printable.h"

namespace vimbro::detail {

void Verifier::start(std::string_view name, bool announced) noexcept {
  check_reset(state_);
  size_ = 0;
  name_check_ = name_check(name);
  announced_ = announced;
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

void SectionRun::finish() noexcept {
  if (!gap_ && !copy_) whole_ = sections_;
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
  if (sections_ != 0 && sections == sections_) {
    // A section of the run seen before is a copy of it; a later one may leave a gap.
    if (section < next_) return faults;
    if (section > next_ && !copy_) faults.faults[faults.count++] = missing(next_, section - 1, line);
  } else {
    // A new run: the one before ends here.
    if (sections_ != 0) {
      if (std::optional<Fault> fault = close(line)) faults.faults[faults.count++] = *fault;
    }
    sections_ = sections;
    copy_ = whole_ == sections;
    if (section > 1 && !copy_) faults.faults[faults.count++] = missing(1, section - 1, line);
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

std::optional<Fault> SectionRun::end(std::size_t line) noexcept {
  if (sections_ == 0) return std::nullopt;
  return close(line);
}

}  // namespace vimbro::detail
