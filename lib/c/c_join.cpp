// The C interface's joiner: a vimbro::Joiner behind a handle, the caller's store behind the C++
// one, and the last report kept for its words and its missing parts.
#include <new>
#include <optional>
#include <string>

#include "c/c_calls.h"
#include "vimbro/c.h"
#include "vimbro/join.h"

using vimbro::c_calls::from_c;
using vimbro::c_calls::hand_out;
using vimbro::c_calls::is_view;
using vimbro::c_calls::set_error;
using vimbro::c_calls::view_of;

// Joins the parts of a file for C callers. Each call checks its pointers, turns the C place into a
// PartPlace and passes the work to the joiner in the handle; finish also keeps the report that
// describe later puts into words. vimbro_joiner_create must come first: it hands out only handles
// whose joiner is filled, and the other calls test the handle for null but not the optional inside
// it.
struct vimbro_joiner {
  // A copy of the caller's table of callbacks, so the table itself may go after create; what its
  // context points to must last as long as the callbacks can be called.
  vimbro_join_store c_store;
  // Optional because the joiner is built with store(), whose context is the handle's address: the
  // handle has to exist first.
  std::optional<vimbro::Joiner> joiner;
  // Empty until a finish succeeds, and replaced by each later one.
  std::optional<vimbro::JoinReport> report;

  // The store's context is this handle, so the handle must stay at one address while the joiner
  // lives. The lambdas capture nothing and find the caller's callbacks through that context.
  vimbro::JoinStore store() {
    vimbro::JoinStore store;
    store.context = this;
    store.write = [](void* context, vimbro::JoinArea area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      const vimbro_join_store& c = static_cast<vimbro_joiner*>(context)->c_store;
      // Any value but 0 from the C callback counts as success.
      return c.write(c.context, static_cast<vimbro_join_area>(area), offset, bytes, size) != 0;
    };
    store.read = [](void* context, vimbro::JoinArea area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      const vimbro_join_store& c = static_cast<vimbro_joiner*>(context)->c_store;
      return c.read(c.context, static_cast<vimbro_join_area>(area), offset, bytes, size) != 0;
    };
    return store;
  }
};

namespace {

// The C enumerations hold the C++ ones' values, so that a value passes by a cast.
static_assert(VIMBRO_JOIN_PARITY == static_cast<int>(vimbro::JoinArea::kParity));
// A value that drifts apart from its C++ twin stops the build here, before vimbro_joiner_end or
// vimbro_joiner_finish could cast it to the wrong name.
static_assert(VIMBRO_PART_STORE_FAILED == static_cast<int>(vimbro::PartTaken::kStoreFailed));
static_assert(VIMBRO_PART_MISFIT == static_cast<int>(vimbro::PartTaken::kMisfit));
static_assert(VIMBRO_JOIN_BEYOND == static_cast<int>(vimbro::JoinOutcome::kBeyond));
static_assert(VIMBRO_JOIN_STORE_FAILED == static_cast<int>(vimbro::JoinOutcome::kStoreFailed));

}  // namespace

extern "C" {

// Returns the name's length without its zero byte, or 0 for no name, bad pointers or no memory. A
// name of 8 bytes needs a capacity of 9: with 8, nothing is written and 8 is still returned, so a
// caller can measure first.
size_t vimbro_joined_name(const char* header, size_t size, const vimbro_part_place* place, char* out,
                          size_t capacity) {
  if (place == nullptr || !is_view(header, size)) return 0;
  try {
    const std::optional<std::string> name = vimbro::joined_name(view_of(header, size), from_c(*place));
    return name ? hand_out(*name, out, capacity) : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

vimbro_joiner* vimbro_joiner_create(const char* name, size_t size, const vimbro_part_place* place,
                                    const vimbro_join_store* store, vimbro_error* error) {
  // The order matters: place is tested for null before from_c reads it. A null name with a size
  // above 0 is a bad option, not a bad name.
  if (store == nullptr || store->write == nullptr || store->read == nullptr || place == nullptr ||
      !vimbro::is_part_place(from_c(*place)) || !is_view(name, size)) {
    set_error(error, VIMBRO_BAD_OPTIONS);
    return nullptr;
  }
  if (!vimbro::is_header_name(view_of(name, size))) {
    set_error(error, VIMBRO_BAD_NAME);
    return nullptr;
  }
  try {
    auto* handle = new vimbro_joiner{*store, std::nullopt, std::nullopt};
    handle->joiner.emplace(view_of(name, size), from_c(*place), handle->store());
    set_error(error, VIMBRO_OK);
    return handle;
  } catch (const std::bad_alloc&) {
    set_error(error, VIMBRO_NO_MEMORY);
    return nullptr;
  }
}

void vimbro_joiner_destroy(vimbro_joiner* joiner) { delete joiner; }

int vimbro_joiner_belongs(const vimbro_joiner* joiner, const char* name, size_t size,
                          const vimbro_part_place* place) {
  if (joiner == nullptr || place == nullptr || !is_view(name, size)) return 0;
  return joiner->joiner->belongs(view_of(name, size), from_c(*place)) ? 1 : 0;
}

void vimbro_joiner_start(vimbro_joiner* joiner, const vimbro_part_place* place) {
  if (joiner != nullptr && place != nullptr) joiner->joiner->start(from_c(*place));
}

void vimbro_joiner_add(vimbro_joiner* joiner, const void* bytes, size_t size) {
  if (joiner != nullptr && is_view(bytes, size)) joiner->joiner->add(bytes, size);
}

vimbro_part_taken vimbro_joiner_end(vimbro_joiner* joiner) {
  if (joiner == nullptr) return VIMBRO_PART_MISFIT;
  return static_cast<vimbro_part_taken>(joiner->joiner->end());
}

void vimbro_joiner_abandon(vimbro_joiner* joiner) {
  if (joiner != nullptr) joiner->joiner->abandon();
}

int vimbro_joiner_whole(const vimbro_joiner* joiner) {
  return joiner != nullptr && joiner->joiner->whole() ? 1 : 0;
}

// A return of 1 says that the report was filled, not that the join went well: that is in its
// outcome. *report is written only after the joiner's finish has returned, so it is untouched when
// memory runs out there.
int vimbro_joiner_finish(vimbro_joiner* joiner, vimbro_join_report* report) {
  if (joiner == nullptr || report == nullptr) return 0;
  try {
    joiner->report = joiner->joiner->finish();
    const vimbro::JoinReport& done = *joiner->report;
    *report = {static_cast<vimbro_join_outcome>(done.outcome),
               done.size,
               done.parts,
               done.percent,
               done.missing.size(),
               done.spare};
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Asks the joiner itself and not the kept report, so it needs no finish before it. It writes as
// many numbers as fit and returns the full count: with 5 missing and a capacity of 3, 3 are
// written and 5 returned.
size_t vimbro_joiner_missing(const vimbro_joiner* joiner, uint64_t* out, size_t capacity) {
  if (joiner == nullptr || !is_view(out, capacity)) return 0;
  try {
    const std::vector<std::uint64_t> missing = joiner->joiner->missing();
    for (std::size_t i = 0; i < missing.size() && i < capacity; ++i) out[i] = missing[i];
    return missing.size();
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Gives 0 until a finish has left a report to put into words.
size_t vimbro_joiner_describe(const vimbro_joiner* joiner, char* out, size_t capacity) {
  if (joiner == nullptr || !joiner->report) return 0;
  try {
    return hand_out(vimbro::describe(*joiner->report), out, capacity);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // extern "C"
