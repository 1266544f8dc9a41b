// The C interface's receiver: a vimbro::Receiver behind a handle, over the caller's store of
// callbacks or a vimbro::MemoryStore of its own, with the last fault and file kept for the calls
// that read them.
#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "c/c_calls.h"
#include "vimbro/c.h"
#include "vimbro/receiver.h"
#include "vimbro/store.h"

using vimbro::c_calls::hand_out;
using vimbro::c_calls::is_view;
using vimbro::c_calls::set_error;
using vimbro::c_calls::view_of;

// Runs a vimbro::Receiver for C callers: feed puts text in, next hands out one event a call, and
// the other calls read details of what next left behind. The handle carries that state between
// calls. A fault stays readable until another replaces it, while a file is readable only until
// next is called again. Once the receiver has stopped, feed refuses text and next reports only
// that it is finished.
struct vimbro_receiver {
  vimbro_store c_store{};
  // Declared before receiver, so it is destroyed after it: the receiver never outlives the store
  // it works on.
  std::unique_ptr<vimbro::MemoryStore> memory;  // for a NULL store
  std::optional<vimbro::Receiver> receiver;
  // Starts as an empty fault, so the calls for its width, sizes and sections can read it before
  // any fault has come.
  vimbro::Fault last_fault{};
  bool faulted = false;    // a fault was handed out: last_fault is it
  bool file_out = false;   // the last call of next handed out a file
  bool stopped = false;    // no room, or no memory: next says finished, feed refuses
  std::string file_words;  // the words of that file, kept for vimbro_received_file::words

  // Chooses by memory alone, so create must have set either memory or c_store before this is
  // called. For callbacks the context is the handle's address, which must not change while the
  // receiver lives.
  vimbro::Store store() {
    if (memory) return memory->store();
    vimbro::Store store;
    store.context = this;
    store.write = [](void* context, std::uint32_t area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      const vimbro_store& c = static_cast<vimbro_receiver*>(context)->c_store;
      return c.write(c.context, area, offset, bytes, size) != 0;
    };
    store.read = [](void* context, std::uint32_t area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      const vimbro_store& c = static_cast<vimbro_receiver*>(context)->c_store;
      return c.read(c.context, area, offset, bytes, size) != 0;
    };
    store.release = [](void* context, std::uint32_t area) {
      const vimbro_store& c = static_cast<vimbro_receiver*>(context)->c_store;
      // Unlike write and read, release may be null; the area is then left as it is.
      if (c.release != nullptr) c.release(c.context, area);
    };
    return store;
  }
};

namespace {

// The C enumerations hold the C++ ones' values, so that a value passes by a cast.
static_assert(VIMBRO_RECEIVED_NEED_INPUT == static_cast<int>(vimbro::ReceivedKind::kNeedInput));
// These pairs are what the casts in to_c and vimbro_receiver_file rest on; a pair that differs
// stops the build.
static_assert(VIMBRO_RECEIVED_SECTION_HELD == static_cast<int>(vimbro::ReceivedKind::kSectionHeld));
static_assert(VIMBRO_RECEIVED_PART == static_cast<int>(vimbro::ReceivedKind::kPart));
static_assert(VIMBRO_RECEIVED_FILE == static_cast<int>(vimbro::ReceivedKind::kFile));
static_assert(VIMBRO_RECEIVED_FINISHED == static_cast<int>(vimbro::ReceivedKind::kFinished));
static_assert(VIMBRO_FILE_JOINED == static_cast<int>(vimbro::ReceivedFile::Source::kJoined));
static_assert(VIMBRO_FILE_SECTION == static_cast<int>(vimbro::ReceivedFile::Source::kSection));
static_assert(VIMBRO_RECEIVED_REREAD == static_cast<int>(vimbro::ReceivedKind::kReread));
static_assert(VIMBRO_CHECK_UNKNOWN == static_cast<int>(vimbro::SectionCheck::kUnknown));

// Of the fault, only problem, line and detail go into the event. Its width, sizes and sections are
// read from last_fault by calls of their own.
vimbro_received to_c(const vimbro::Received& event) {
  vimbro_received out{};
  out.kind = static_cast<vimbro_received_kind>(event.kind);
  out.size = event.size;
  out.line = event.line;
  out.input = event.input;
  out.fault = {static_cast<vimbro_problem>(event.fault.problem), event.fault.line, event.fault.detail};
  out.check = static_cast<vimbro_check>(event.check);
  out.check_line = event.check_line;
  out.copy_of = event.copy_of;
  out.may_be_copy = event.may_be_copy ? 1 : 0;
  out.repairable = event.repairable ? 1 : 0;
  out.taken = static_cast<vimbro_part_taken>(event.taken);
  return out;
}

// The event of a receiver that stopped for want of room (or of memory).
vimbro_received no_buffer() {
  vimbro_received out{};
  out.kind = VIMBRO_RECEIVED_FAULT;
  out.fault = {VIMBRO_NO_BUFFER, 0, 0};
  return out;
}

// One answer for both a handle that cannot be used and a receiver that has stopped, with every
// other field zero.
vimbro_received finished() {
  vimbro_received out{};
  out.kind = VIMBRO_RECEIVED_FINISHED;
  return out;
}

bool usable(const vimbro_receiver* receiver) { return receiver != nullptr && receiver->receiver.has_value(); }

}  // namespace

extern "C" {

// Reads the values from a fresh ReceiveOptions, so the C defaults follow the C++ ones without a
// second list to keep.
vimbro_receive_options vimbro_default_receive_options(void) {
  const vimbro::ReceiveOptions defaults;
  vimbro_receive_options out{};
  out.join = defaults.join ? 1 : 0;
  std::copy(defaults.copy_key.begin(), defaults.copy_key.end(), out.copy_key);
  return out;
}

// A null store means that the file's bytes are kept in memory, and null options mean the defaults.
// A store that is given must have both write and read.
vimbro_receiver* vimbro_receiver_create(const vimbro_store* store, const vimbro_receive_options* options,
                                        vimbro_error* error) {
  if (store != nullptr && (store->write == nullptr || store->read == nullptr)) {
    set_error(error, VIMBRO_BAD_OPTIONS);
    return nullptr;
  }
  vimbro::ReceiveOptions converted;
  if (options != nullptr) {
    converted.join = options->join != 0;
    // Reads exactly 8 bytes of the caller's key.
    std::copy(options->copy_key, options->copy_key + 8, converted.copy_key.begin());
  }
  try {
    // Owned by a unique_ptr until the end, so a handle half built when memory runs out is freed on
    // the way to the catch.
    auto handle = std::make_unique<vimbro_receiver>();
    if (store != nullptr)
      handle->c_store = *store;
    else
      handle->memory = std::make_unique<vimbro::MemoryStore>();
    // Comes after the store was chosen, since store() looks at memory to decide between the two.
    handle->receiver.emplace(handle->store(), converted);
    set_error(error, VIMBRO_OK);
    // From here the caller owns the handle and ends it with vimbro_receiver_destroy.
    return handle.release();
  } catch (const std::bad_alloc&) {
    set_error(error, VIMBRO_NO_MEMORY);
    return nullptr;
  }
}

void vimbro_receiver_destroy(vimbro_receiver* receiver) { delete receiver; }

// 0 means that the text was not taken: no usable handle, a stopped receiver, a null text with a
// size, or the receiver's own refusal. A null text of size 0 passes as an empty view.
int vimbro_receiver_feed(vimbro_receiver* receiver, const char* text, size_t size) {
  if (!usable(receiver) || receiver->stopped || !is_view(text, size)) return 0;
  return receiver->receiver->feed(view_of(text, size)) ? 1 : 0;
}

void vimbro_receiver_rereadable(vimbro_receiver* receiver) {
  if (usable(receiver)) receiver->receiver->rereadable();
}

// Does not look at stopped, as feed does; after a stop next still says finished.
void vimbro_receiver_finish_input(vimbro_receiver* receiver) {
  if (usable(receiver)) receiver->receiver->finish_input();
}

void vimbro_receiver_finish(vimbro_receiver* receiver) {
  if (usable(receiver)) receiver->receiver->finish();
}

// The kind returned is also the one in *event. A fault does not by itself end the run: only one
// for want of room or memory sets stopped, and the call after it gives VIMBRO_RECEIVED_FINISHED.
vimbro_received_kind vimbro_receiver_next(vimbro_receiver* receiver, char* out, size_t capacity,
                                          vimbro_received* event) {
  if (!usable(receiver)) {
    if (event != nullptr) *event = finished();
    return VIMBRO_RECEIVED_FINISHED;
  }
  // Cleared before anything can return or throw, so an earlier file can no longer be read through
  // the handle whatever this call brings.
  receiver->file_out = false;
  if (receiver->stopped) {
    if (event != nullptr) *event = finished();
    return VIMBRO_RECEIVED_FINISHED;
  }
  if (event == nullptr) {
    // Whatever would come could not be handed out: the receiver stops as for a buffer of 0 bytes.
    (void)receiver->receiver->next(nullptr, 0);
    receiver->stopped = true;
    return VIMBRO_RECEIVED_FAULT;
  }
  try {
    const vimbro::Received next = receiver->receiver->next(out, capacity);
    if (next.kind == vimbro::ReceivedKind::kFault) {
      // Kept because the event carries only part of the fault, and describe needs it after this
      // call.
      receiver->last_fault = next.fault;
      receiver->faulted = true;
      if (next.fault.problem == vimbro::Problem::kNoBuffer) receiver->stopped = true;
    }
    receiver->file_out = next.kind == vimbro::ReceivedKind::kFile;
    *event = to_c(next);
  } catch (const std::bad_alloc&) {
    // What the receiver was reading cannot go on: it stops, and says so as for no room.
    receiver->stopped = true;
    // The same fault that no_buffer() puts into the event, so that vimbro_receiver_describe speaks
    // of what the caller was just given.
    receiver->last_fault = vimbro::Fault{vimbro::Problem::kNoBuffer, 0, 0};
    receiver->faulted = true;
    *event = no_buffer();
  }
  return event->kind;
}

// The bytes are the receiver's own, not a copy made here, and a view promises no zero byte at its
// end: read *size bytes and no more.
const char* vimbro_receiver_name(const vimbro_receiver* receiver, size_t* size) {
  if (size == nullptr) return nullptr;
  *size = 0;
  if (!usable(receiver)) return "";
  const std::string_view name = receiver->receiver->name();
  *size = name.size();
  // An empty view may have a null pointer, so "" stands in: null comes back only when size is
  // null.
  return name.empty() ? "" : name.data();
}

// *repairs is filled before the words are made, so it holds even when 0 comes back for want of
// memory. An unusable handle gives the repairs of an empty vimbro::Repairs.
size_t vimbro_receiver_repairs(const vimbro_receiver* receiver, vimbro_repairs* repairs, char* words,
                               size_t capacity) {
  if (repairs == nullptr || !is_view(words, capacity)) return 0;
  const vimbro::Repairs found = usable(receiver) ? receiver->receiver->repairs() : vimbro::Repairs{};
  *repairs = vimbro::c_calls::to_c(found);
  try {
    return hand_out(vimbro::describe(found), words, capacity);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// *place is overwritten even when the answer is 0, which then means a part number of 0.
int vimbro_receiver_part(const vimbro_receiver* receiver, vimbro_part_place* place) {
  if (!usable(receiver) || place == nullptr) return 0;
  *place = vimbro::c_calls::to_c(receiver->receiver->part());
  return place->part != 0 ? 1 : 0;
}

size_t vimbro_receiver_fault_width(const vimbro_receiver* receiver) {
  return receiver != nullptr ? receiver->last_fault.width : 0;
}

void vimbro_receiver_fault_sizes(const vimbro_receiver* receiver, uint64_t* decoded, uint64_t* encoded) {
  const vimbro::Fault fault = receiver != nullptr ? receiver->last_fault : vimbro::Fault{};
  if (decoded != nullptr) *decoded = fault.decoded_size;
  if (encoded != nullptr) *encoded = fault.encoded_size;
}

// Each out pointer may be null on its own, and a null handle gives the values of an empty fault.
void vimbro_receiver_fault_sections(const vimbro_receiver* receiver, uint64_t* first, uint64_t* last,
                                    uint64_t* count) {
  const vimbro::Fault fault = receiver != nullptr ? receiver->last_fault : vimbro::Fault{};
  if (first != nullptr) *first = fault.first_missing;
  if (last != nullptr) *last = fault.last_missing;
  if (count != nullptr) *count = fault.section_count;
}

// faulted tells a real fault from the empty one last_fault starts with. It is never cleared, so
// the last fault can still be described after later events.
size_t vimbro_receiver_describe(const vimbro_receiver* receiver, char* out, size_t capacity) {
  if (receiver == nullptr || !receiver->faulted) return 0;
  try {
    return hand_out(vimbro::describe(receiver->last_fault), out, capacity);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Fills *file only on success. The name points into the receiver's file and the words into
// file_words, so neither is the caller's to free.
int vimbro_receiver_file(vimbro_receiver* receiver, vimbro_received_file* file) {
  if (!usable(receiver) || !receiver->file_out || file == nullptr) return 0;
  const vimbro::ReceivedFile& got = receiver->receiver->file();
  try {
    // Replaces the words of an earlier call, so a words pointer from that call must not be used
    // any more.
    receiver->file_words = vimbro::describe(got);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  vimbro_received_file out{};
  out.source = static_cast<vimbro_file_source>(got.source);
  out.whole = got.whole ? 1 : 0;
  out.store_failed = got.store_failed ? 1 : 0;
  out.name = got.name.c_str();
  out.name_length = got.name.size();
  out.size = got.size;
  out.line = got.line;
  out.input = got.input;
  out.repair_outcome = static_cast<vimbro_repair_outcome>(got.repair.outcome);
  out.first_line = got.repair.first_line;
  out.last_line = got.repair.last_line;
  out.join_outcome = static_cast<vimbro_join_outcome>(got.join.outcome);
  out.parts = got.join.parts;
  out.percent = got.join.percent;
  // Only the count; the numbers come from vimbro_receiver_file_missing.
  out.missing = got.join.missing.size();
  out.spare = got.join.spare;
  out.words = receiver->file_words.c_str();
  out.words_length = receiver->file_words.size();
  out.check = static_cast<vimbro_check>(got.check);
  *file = out;
  return 1;
}

size_t vimbro_receiver_file_missing(const vimbro_receiver* receiver, uint64_t* out, size_t capacity) {
  if (!usable(receiver) || !receiver->file_out || !is_view(out, capacity)) return 0;
  const vimbro::ReceivedFile& got = receiver->receiver->file();
  // Missing parts are listed only for a joined file; any other source gives 0.
  if (got.source != vimbro::ReceivedFile::Source::kJoined) return 0;
  const std::vector<std::uint64_t>& missing = got.join.missing;
  // Stops at whichever ends first, the list or the buffer, while the full count is returned: 7
  // missing and a capacity of 4 write 4 and return 7.
  for (std::size_t i = 0; i < missing.size() && i < capacity; ++i) out[i] = missing[i];
  return missing.size();
}

int vimbro_receiver_read_file(vimbro_receiver* receiver, uint64_t offset, void* bytes, size_t size) {
  if (!usable(receiver) || !receiver->file_out || !is_view(bytes, size)) return 0;
  if (size == 0) {
    const vimbro::ReceivedFile& got = receiver->receiver->file();
    // A read of no bytes is answered here without read_file, and the end of the file is still a
    // valid offset: for a whole file of 100 bytes, offset 100 gives 1 and 101 gives 0.
    return got.whole && offset <= got.size ? 1 : 0;
  }
  return receiver->receiver->read_file(offset, bytes, size) ? 1 : 0;
}

}  // extern "C"
