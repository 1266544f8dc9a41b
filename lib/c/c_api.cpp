// The C interface: each handle holds one of the C++ objects, and each call checks its pointers
// before it hands over to the C++ call of the same contract.
#include "vimbro/c.h"

#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "c/c_calls.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/format.h"
#include "vimbro/names.h"
#include "vimbro/repair.h"
#include "vimbro/repairs.h"

// The encoder, and the caller's store behind its C++ one (kept where the encoder's store points).
struct vimbro_encoder {
  vimbro::Encoder encoder;
  // Empty for an encoder made without a caller's store. It is a separate heap object because the
  // encoder's store keeps its address as context: moving the pointer into the handle leaves that
  // address as it was, where a copy held directly in the handle would stand somewhere else.
  std::unique_ptr<vimbro_encode_store> c_store;
};

// The caller's store behind the C++ one: its calls, and its reports in C.
struct vimbro_repairer {
  // A copy of the caller's struct, so the struct itself may go once vimbro_repairer_create()
  // returns. What its context points to is not copied and must live as long as calls can reach it.
  vimbro_repair_store c_store;
  // Filled in a second step, since store() needs the address of a handle that already exists.
  // Declared after c_store, so it is destroyed first, while the calls it was given still have
  // their struct.
  std::unique_ptr<vimbro::Repairer> repairer;

  // The store points back at this handle through context, so a handle must stay at one address
  // from this call on. The four lambdas capture nothing, as they have to become plain function
  // pointers; whatever they need comes through context.
  vimbro::RepairStore store() {
    vimbro::RepairStore store;
    store.context = this;
    store.write = [](void* context, vimbro::RepairArea area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      const vimbro_repair_store& c = static_cast<vimbro_repairer*>(context)->c_store;
      // The caller answers with an int, any value but 0 meaning success. write is called without a
      // test for null, which holds because vimbro_repairer_create() refuses a store that lacks
      // write or read.
      return c.write(c.context, static_cast<vimbro_repair_area>(area), offset, bytes, size) != 0;
    };
    store.read = [](void* context, vimbro::RepairArea area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      const vimbro_repair_store& c = static_cast<vimbro_repairer*>(context)->c_store;
      return c.read(c.context, static_cast<vimbro_repair_area>(area), offset, bytes, size) != 0;
    };
    store.clear = [](void* context) {
      const vimbro_repair_store& c = static_cast<vimbro_repairer*>(context)->c_store;
      // A store without clear counts as cleared: null yields true, so the repairer is not told of
      // a failure.
      return c.clear == nullptr || c.clear(c.context) != 0;
    };
    store.done = [](void* context, const vimbro::RepairReport& report) {
      const vimbro_repair_store& c = static_cast<vimbro_repairer*>(context)->c_store;
      if (c.done == nullptr) return;
      // The words are kept in a local string because the C report holds just a pointer to them; a
      // temporary made inside the initializer below would be gone before done() is called.
      const std::string words = vimbro::describe(report);
      // The fields are set by position, so their order has to follow vimbro_repair_report in c.h.
      // The name goes out as pointer and size, to be read by its size and not up to a zero byte.
      const vimbro_repair_report out{static_cast<vimbro_repair_outcome>(report.outcome),
                                     report.name.data(),
                                     report.name.size(),
                                     report.size,
                                     report.first_line,
                                     report.last_line,
                                     report.rebuilt_lines,
                                     report.damaged_lines,
                                     report.capacity,
                                     report.header_rebuilt ? 1 : 0,
                                     report.trailer_rebuilt ? 1 : 0,
                                     words.c_str()};
      // The report lives on this stack frame and its words end with this call, so a caller who
      // wants them later must copy them inside done().
      c.done(c.context, &out);
    };
    return store;
  }
};

// vimbro_decoder_next() copies an event into last_end or last_fault when one of that kind comes,
// and the calls for check, width, sizes, sections and words answer from these copies. They
// therefore still answer after further events, up to the next event of the same kind or a reset.
struct vimbro_decoder {
  vimbro::Decoder decoder;
  // What the C event has no room for: the last end and the last fault handed out.
  vimbro::Event last_end;
  vimbro::Event last_fault;
};

namespace {

using vimbro::c_calls::hand_out;
using vimbro::c_calls::is_view;
using vimbro::c_calls::set_error;
using vimbro::c_calls::view_of;

// The C enumerations hold the C++ ones' values, so that a value passes by a cast.
static_assert(VIMBRO_DONE == static_cast<int>(vimbro::EncodeStatus::kDone));
// These checks run at compile time. If a value is inserted or moved in one of the two enumerations
// alone, the build stops here; otherwise a cast would pass on a number that means something else
// on the other side.
static_assert(VIMBRO_OUTPUT_FULL == static_cast<int>(vimbro::EncodeStatus::kOutputFull));
static_assert(VIMBRO_REFUSED == static_cast<int>(vimbro::EncodeStatus::kRefused));
static_assert(VIMBRO_ENCODE_STORE_FAILED == static_cast<int>(vimbro::EncodeStatus::kStoreFailed));
static_assert(VIMBRO_ENCODE_AREA_PARITY == static_cast<int>(vimbro::EncodeArea::kParity));
static_assert(VIMBRO_ENCODE_AREA_CHECKS == static_cast<int>(vimbro::EncodeArea::kChecks));
static_assert(VIMBRO_EVENT_NEED_INPUT == static_cast<int>(vimbro::EventKind::kNeedInput));
static_assert(VIMBRO_EVENT_SECTION_START == static_cast<int>(vimbro::EventKind::kSectionStart));
static_assert(VIMBRO_EVENT_BYTES == static_cast<int>(vimbro::EventKind::kBytes));
static_assert(VIMBRO_EVENT_SECTION_END == static_cast<int>(vimbro::EventKind::kSectionEnd));
static_assert(VIMBRO_EVENT_FAULT == static_cast<int>(vimbro::EventKind::kFault));
static_assert(VIMBRO_EVENT_FINISHED == static_cast<int>(vimbro::EventKind::kFinished));
static_assert(VIMBRO_BAD_CHARACTER == static_cast<int>(vimbro::Problem::kBadCharacter));
static_assert(VIMBRO_BAD_LINE_LENGTH == static_cast<int>(vimbro::Problem::kBadLineLength));
static_assert(VIMBRO_BAD_LAST_LINE == static_cast<int>(vimbro::Problem::kBadLastLine));
static_assert(VIMBRO_BAD_TAIL == static_cast<int>(vimbro::Problem::kBadTail));
static_assert(VIMBRO_NO_BEGIN == static_cast<int>(vimbro::Problem::kNoBegin));
static_assert(VIMBRO_CUT_SHORT == static_cast<int>(vimbro::Problem::kCutShort));
static_assert(VIMBRO_LINE_TOO_LONG == static_cast<int>(vimbro::Problem::kLineTooLong));
static_assert(VIMBRO_NO_SECTION == static_cast<int>(vimbro::Problem::kNoSection));
static_assert(VIMBRO_NO_BODY == static_cast<int>(vimbro::Problem::kNoBody));
static_assert(VIMBRO_HEADER_IN_SECTION == static_cast<int>(vimbro::Problem::kHeaderInSection));
static_assert(VIMBRO_QUOTED_NAME == static_cast<int>(vimbro::Problem::kQuotedName));
static_assert(VIMBRO_NAME_TOO_LONG == static_cast<int>(vimbro::Problem::kNameTooLong));
static_assert(VIMBRO_NO_BUFFER == static_cast<int>(vimbro::Problem::kNoBuffer));
static_assert(VIMBRO_NO_FRAME == static_cast<int>(vimbro::Problem::kNoFrame));
static_assert(VIMBRO_BAD_CUT_LINE == static_cast<int>(vimbro::Problem::kBadCutLine));
static_assert(VIMBRO_SIZE_MISMATCH == static_cast<int>(vimbro::Problem::kSizeMismatch));
static_assert(VIMBRO_CHECK_MISMATCH == static_cast<int>(vimbro::Problem::kCheckMismatch));
static_assert(VIMBRO_NAME_MISMATCH == static_cast<int>(vimbro::Problem::kNameMismatch));
static_assert(VIMBRO_NO_TRAILER == static_cast<int>(vimbro::Problem::kNoTrailer));
static_assert(VIMBRO_AMBIGUOUS_QUOTED_PRINTABLE ==
              static_cast<int>(vimbro::Problem::kAmbiguousQuotedPrintable));
static_assert(VIMBRO_SECTIONS_MISSING == static_cast<int>(vimbro::Problem::kSectionsMissing));
static_assert(VIMBRO_BAD_ENVELOPE == static_cast<int>(vimbro::Problem::kBadEnvelope));
static_assert(VIMBRO_BEGIN_WITHOUT_HEADER == static_cast<int>(vimbro::Problem::kBeginWithoutHeader));
static_assert(VIMBRO_PRELUDE_WITHOUT_HEADER == static_cast<int>(vimbro::Problem::kPreludeWithoutHeader));
static_assert(VIMBRO_CHECK_WITHOUT_SECTION == static_cast<int>(vimbro::Problem::kCheckWithoutSection));
static_assert(VIMBRO_ENVELOPE_IN_SECTION == static_cast<int>(vimbro::Problem::kEnvelopeInSection));
static_assert(VIMBRO_OTHER_ENCODING == static_cast<int>(vimbro::Problem::kOtherEncoding));
// Every problem has its C value: a new one is added to c.h, or this fails.
static_assert(VIMBRO_PROBLEM_COUNT == vimbro::kProblemCount);
// vimbro_decoder_check() casts by these three values.
static_assert(VIMBRO_NOT_CHECKED == static_cast<int>(vimbro::SectionCheck::kNotChecked));
static_assert(VIMBRO_CHECKED == static_cast<int>(vimbro::SectionCheck::kChecked));
static_assert(VIMBRO_CHECK_UNKNOWN == static_cast<int>(vimbro::SectionCheck::kUnknown));

// The C options as the C++ ones; nothing for NULL.
std::optional<vimbro::EncodeOptions> options_of(const vimbro_encode_options* options) {
  // NULL and options that are_encode_options() refuses give the same empty result, which the
  // create calls report as VIMBRO_BAD_OPTIONS and the size calls as 0.
  if (options == nullptr) return std::nullopt;
  vimbro::EncodeOptions converted;
  converted.check = options->check != 0;
  converted.section = options->section;
  converted.sections = options->sections;
  // Checked here with repair and size still at their defaults, as the C struct has neither. A
  // caller that sets them afterwards has changed what was checked, which is why the create calls
  // with a percent check a second time.
  if (!vimbro::are_encode_options(converted)) return std::nullopt;
  return converted;
}

// Keeps the longest frame a C caller reckons with equal to the decoder's, 64 characters.
static_assert(VIMBRO_MAX_FRAME == vimbro::kMaxFrame);
// vimbro_repairer::store() casts the area and the outcome by value, so the numbers of the two
// sides must agree.
static_assert(VIMBRO_AREA_FILE == static_cast<int>(vimbro::RepairArea::kFile));
static_assert(VIMBRO_STORE_FAILED == static_cast<int>(vimbro::RepairOutcome::kStoreFailed));

// Carries the kind, size, line and three of the fault's fields. The fault's width, sizes and
// missing sections and the end's check are dropped here, so vimbro_decoder_next() has to keep the
// C++ event before or beside this call for them to be asked for later.
vimbro_event to_c(const vimbro::Event& event) {
  return {static_cast<vimbro_event_kind>(event.kind),
          event.size,
          event.line,
          {static_cast<vimbro_problem>(event.fault.problem), event.fault.line, event.fault.detail}};
}

// An encoder's handle for options that the C calls took; NULL with the error for a name that
// Encoder::create() refuses or on no memory.
vimbro_encoder* encoder_handle(std::string_view name, const vimbro::EncodeOptions& options,
                               vimbro_error* error, const vimbro_encode_store* c_store = nullptr) {
  // Making the string, the store's copy and the handle can run out of memory, and an exception
  // must not travel into a C caller; it becomes VIMBRO_NO_MEMORY and NULL.
  try {
    // Owns the copy until the handle takes it over, so a refused name or a failed allocation frees
    // it on the way out.
    std::unique_ptr<vimbro_encode_store> kept;
    vimbro::EncodeStore store;
    if (c_store != nullptr) {
      kept = std::make_unique<vimbro_encode_store>(*c_store);
      // The address of the copy, not of the caller's struct, which may be a local that is gone by
      // the time the encoder first writes. It stays valid through the std::move below, as that
      // hands over the pointer and leaves the object in place.
      store.context = kept.get();
      store.write = [](void* context, vimbro::EncodeArea area, std::uint64_t offset,
                       const unsigned char* bytes, std::size_t size) {
        // This context is the kept C struct; the caller's own context is the one inside it, passed
        // on in the next line. Mixing up the two would give the caller's function a pointer to the
        // wrong object.
        const auto& c = *static_cast<const vimbro_encode_store*>(context);
        return c.write(c.context, static_cast<vimbro_encode_area>(area), offset, bytes, size) != 0;
      };
      store.read = [](void* context, vimbro::EncodeArea area, std::uint64_t offset, unsigned char* bytes,
                      std::size_t size) {
        const auto& c = *static_cast<const vimbro_encode_store*>(context);
        return c.read(c.context, static_cast<vimbro_encode_area>(area), offset, bytes, size) != 0;
      };
    }
    // kept is set exactly when a caller's store was given, so it picks the overload: with a store
    // the encoder works through the lambdas above, without one it is created from name and options
    // alone.
    std::optional<vimbro::Encoder> encoder =
        kept ? vimbro::Encoder::create(name, options, store) : vimbro::Encoder::create(name, options);
    if (!encoder) {
      set_error(error, VIMBRO_BAD_NAME);
      return nullptr;
    }
    // The braces fill the handle in member order, encoder first, then c_store. Success is reported
    // after this line, so a failed new leaves through the catch with VIMBRO_NO_MEMORY as the
    // error.
    auto* handle = new vimbro_encoder{std::move(*encoder), std::move(kept)};
    set_error(error, VIMBRO_OK);
    return handle;
  } catch (const std::bad_alloc&) {
    set_error(error, VIMBRO_NO_MEMORY);
    return nullptr;
  }
}

}  // namespace

extern "C" {

const char* vimbro_version(void) { return VIMBRO_VERSION; }

int vimbro_version_number(void) { return VIMBRO_VERSION_NUMBER; }

int vimbro_is_header_name(const char* name, size_t size) {
  // The order of the two tests matters: pointer and size are checked before view_of() makes a view
  // of them.
  return is_view(name, size) && vimbro::is_header_name(view_of(name, size)) ? 1 : 0;
}

uint64_t vimbro_encoded_size(uint64_t name_length, uint64_t n) {
  return vimbro::encoded_size(name_length, n);
}

uint64_t vimbro_encoded_size_with(uint64_t name_length, uint64_t n, const vimbro_encode_options* options) {
  const std::optional<vimbro::EncodeOptions> converted = options_of(options);
  // 0 stands for options that are NULL or refused.
  return converted ? vimbro::encoded_size(name_length, n, *converted) : 0;
}

vimbro_encode_options vimbro_default_encode_options(void) {
  // Read from a default C++ object rather than written out again, so the C defaults follow a
  // change of EncodeOptions by themselves.
  const vimbro::EncodeOptions defaults;
  return {defaults.check ? 1 : 0, defaults.section, defaults.sections};
}

vimbro_encoder* vimbro_encoder_create(const char* name, size_t size, vimbro_error* error) {
  // Goes through the call with options, so that an encoder with defaults passes the same checks in
  // the same order.
  const vimbro_encode_options defaults = vimbro_default_encode_options();
  return vimbro_encoder_create_with(name, size, &defaults, error);
}

vimbro_encoder* vimbro_encoder_create_repairing(const char* name, size_t size,
                                                const vimbro_encode_options* options, unsigned percent,
                                                uint64_t input_size, vimbro_error* error) {
  // The name comes first: with a bad name and bad options the error is VIMBRO_BAD_NAME. This test
  // also covers pointer and size, which view_of() relies on further down.
  if (vimbro_is_header_name(name, size) == 0) {
    set_error(error, VIMBRO_BAD_NAME);
    return nullptr;
  }
  std::optional<vimbro::EncodeOptions> converted = options_of(options);
  // options_of() may have come back empty, and writing through an empty optional is undefined; the
  // refusal is left to the test below.
  if (converted) {
    converted->repair = percent;
    converted->size = input_size;
  }
  // The options are checked again now that percent and input_size are in them, since options_of()
  // saw neither. A percent of 0 is refused as an option here: text without repair data comes from
  // vimbro_encoder_create_with(). The empty case stands first so that the dereference at the end
  // is not reached for it.
  if (!converted || percent == 0 || !vimbro::are_encode_options(*converted)) {
    set_error(error, VIMBRO_BAD_OPTIONS);
    return nullptr;
  }
  return encoder_handle(view_of(name, size), *converted, error);
}

vimbro_encoder* vimbro_encoder_create_storing(const char* name, size_t size,
                                              const vimbro_encode_options* options, unsigned percent,
                                              uint64_t input_size, const vimbro_encode_store* store,
                                              vimbro_error* error) {
  if (vimbro_is_header_name(name, size) == 0) {
    set_error(error, VIMBRO_BAD_NAME);
    return nullptr;
  }
  std::optional<vimbro::EncodeOptions> converted = options_of(options);
  if (converted) {
    converted->repair = percent;
    converted->size = input_size;
  }
  // As in vimbro_encoder_create_repairing(), and the store must be there with both calls: the
  // lambdas in encoder_handle() call write and read without testing them. The struct is copied
  // there, but its context has to stay valid while the encoder is used.
  if (!converted || percent == 0 || !vimbro::are_encode_options(*converted) || store == nullptr ||
      store->write == nullptr || store->read == nullptr) {
    set_error(error, VIMBRO_BAD_OPTIONS);
    return nullptr;
  }
  return encoder_handle(view_of(name, size), *converted, error, store);
}

uint64_t vimbro_encoded_size_repairing(uint64_t name_length, uint64_t n, const vimbro_encode_options* options,
                                       unsigned percent) {
  std::optional<vimbro::EncodeOptions> converted = options_of(options);
  if (!converted || percent == 0) return 0;
  converted->repair = percent;
  // The same n is the input size the repair data is reckoned for and the size asked about, so the
  // answer fits an encoder created with input_size = n.
  converted->size = n;
  return vimbro::encoded_size(name_length, n, *converted);
}

vimbro_repairer* vimbro_repairer_create(const vimbro_repair_store* store, vimbro_error* error) {
  // Only write and read are required. clear and done may be null, as vimbro_repairer::store()
  // tests them before calling.
  if (store == nullptr || store->write == nullptr || store->read == nullptr) {
    set_error(error, VIMBRO_BAD_OPTIONS);
    return nullptr;
  }
  try {
    auto* handle = new vimbro_repairer{*store, nullptr};
    handle->repairer = std::make_unique<vimbro::Repairer>(handle->store());
    set_error(error, VIMBRO_OK);
    return handle;
  } catch (const std::bad_alloc&) {
    set_error(error, VIMBRO_NO_MEMORY);
    return nullptr;
  }
}

void vimbro_repairer_destroy(vimbro_repairer* repairer) { delete repairer; }

int vimbro_repairer_select(vimbro_repairer* repairer, const size_t* lines, size_t count) {
  // 0 means either refused arguments or no memory; this call has no error parameter to tell them
  // apart.
  if (repairer == nullptr || !is_view(lines, count)) return 0;
  try {
    // The numbers are copied into a vector that is handed over, so the caller's array is not
    // needed after the call. A count of 0 gives an empty vector without any arithmetic on lines.
    repairer->repairer->select(count == 0 ? std::vector<std::size_t>()
                                          : std::vector<std::size_t>(lines, lines + count));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int vimbro_repairer_feed(vimbro_repairer* repairer, const char* text, size_t size) {
  // The repairer's store calls run inside feed() and finish() on the caller's thread of control,
  // so the caller's functions must be ready to be called before this returns.
  if (repairer == nullptr || !is_view(text, size)) return 0;
  try {
    repairer->repairer->feed(view_of(text, size));
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int vimbro_repairer_finish(vimbro_repairer* repairer) {
  if (repairer == nullptr) return 0;
  try {
    // A result of 1 says that the call ran through, not that a section was repaired: that is told
    // by the outcome in the reports to done().
    repairer->repairer->finish();
    return 1;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

vimbro_encoder* vimbro_encoder_create_with(const char* name, size_t size,
                                           const vimbro_encode_options* options, vimbro_error* error) {
  // Name before options, the same order as in the create calls with a percent, so that one mistake
  // gives one error whichever call is used.
  if (vimbro_is_header_name(name, size) == 0) {
    set_error(error, VIMBRO_BAD_NAME);
    return nullptr;
  }
  const std::optional<vimbro::EncodeOptions> converted = options_of(options);
  if (!converted) {
    set_error(error, VIMBRO_BAD_OPTIONS);
    return nullptr;
  }
  return encoder_handle(view_of(name, size), *converted, error);
}

void vimbro_encoder_destroy(vimbro_encoder* encoder) { delete encoder; }

vimbro_status vimbro_encode(vimbro_encoder* encoder, const void* in, size_t in_size, char* out,
                            size_t out_capacity, size_t* consumed, size_t* written) {
  // Without a place for both counts the caller could not know how far the encoder got, so nothing
  // is encoded. The counts are set to 0 before the remaining checks, and a refusal below therefore
  // reads as nothing taken and nothing written.
  if (consumed == nullptr || written == nullptr) return VIMBRO_REFUSED;
  *consumed = *written = 0;
  if (encoder == nullptr || !is_view(in, in_size) || !is_view(out, out_capacity)) return VIMBRO_REFUSED;
  // Both counts are passed on whatever the status is. A caller must go by them after a call that
  // did not end in VIMBRO_DONE too: with 100 bytes given and 60 consumed, the next call starts at
  // in + 60.
  const vimbro::EncodeResult result = encoder->encoder.encode(in, in_size, out, out_capacity);
  *consumed = result.consumed;
  *written = result.written;
  return static_cast<vimbro_status>(result.status);
}

vimbro_status vimbro_finish(vimbro_encoder* encoder, char* out, size_t out_capacity, size_t* written) {
  if (written == nullptr) return VIMBRO_REFUSED;
  *written = 0;
  if (encoder == nullptr || !is_view(out, out_capacity)) return VIMBRO_REFUSED;
  // No input is taken here, so the result's consumed count is left out.
  const vimbro::EncodeResult result = encoder->encoder.finish(out, out_capacity);
  *written = result.written;
  return static_cast<vimbro_status>(result.status);
}

size_t vimbro_encode_size(const vimbro_encoder* encoder, size_t size) {
  return encoder != nullptr ? encoder->encoder.encode_size(size) : 0;
}

size_t vimbro_finish_size(const vimbro_encoder* encoder) {
  return encoder != nullptr ? encoder->encoder.finish_size() : 0;
}

int vimbro_encoder_finished(const vimbro_encoder* encoder) {
  // A null handle counts as finished, so a loop that runs until the encoder has finished ends
  // instead of spinning. The condition as a whole, not its last part, stands before the question
  // mark.
  return encoder == nullptr || encoder->encoder.finished() ? 1 : 0;
}

uint64_t vimbro_encoder_bytes_in(const vimbro_encoder* encoder) {
  return encoder != nullptr ? encoder->encoder.bytes_in() : 0;
}

void vimbro_encoder_reset(vimbro_encoder* encoder) {
  // The handle and its copy of the caller's store stay as they are; the encoder alone is reset.
  if (encoder != nullptr) encoder->encoder.reset();
}

const char* vimbro_encoder_name(const vimbro_encoder* encoder, size_t* size) {
  if (size == nullptr) return nullptr;
  *size = 0;
  if (encoder == nullptr) return "";
  // The pointer is the encoder's own view, handed out without a copy: the caller must not free it
  // or use it after destroying the handle, and reads *size characters of it.
  const std::string_view name = encoder->encoder.name();
  *size = name.size();
  return name.data();
}

vimbro_decoder* vimbro_decoder_create(vimbro_error* error) {
  try {
    auto* handle = new vimbro_decoder{};
    set_error(error, VIMBRO_OK);
    return handle;
  } catch (const std::bad_alloc&) {
    set_error(error, VIMBRO_NO_MEMORY);
    return nullptr;
  }
}

void vimbro_decoder_destroy(vimbro_decoder* decoder) { delete decoder; }

int vimbro_decoder_feed(vimbro_decoder* decoder, const char* text, size_t size) {
  if (decoder == nullptr || !is_view(text, size)) return 0;
  return decoder->decoder.feed(view_of(text, size)) ? 1 : 0;
}

size_t vimbro_decoder_unread(const vimbro_decoder* decoder) {
  return decoder != nullptr ? decoder->decoder.unread() : 0;
}

void vimbro_decoder_finish(vimbro_decoder* decoder) {
  if (decoder != nullptr) decoder->decoder.finish();
}

vimbro_event_kind vimbro_decoder_next(vimbro_decoder* decoder, char* out, size_t capacity,
                                      vimbro_event* event) {
  if (decoder == nullptr) {
    // A null decoder looks like a text that has ended, so a loop over events stops at once; an
    // event, if there is room for one, says the same as the return value.
    if (event != nullptr) *event = to_c(vimbro::Event{vimbro::EventKind::kFinished, 0, 0, {}});
    return VIMBRO_EVENT_FINISHED;
  }
  if (event == nullptr) {
    // Whatever would come could not be handed out: the decoder stops as for a buffer of 0 bytes.
    (void)decoder->decoder.next(nullptr, 0);
    // The decoder's event was thrown away above and not kept in last_fault, so the calls about the
    // last fault still answer for the one before it, if there was one.
    return VIMBRO_EVENT_FAULT;
  }
  const vimbro::Event next = decoder->decoder.next(out, capacity);
  // Kept as a C++ event before to_c() drops the check and the fault's details. Other kinds leave
  // both copies alone, so the check of a section can still be asked for after the next one has
  // started.
  if (next.kind == vimbro::EventKind::kSectionEnd) decoder->last_end = next;
  if (next.kind == vimbro::EventKind::kFault) decoder->last_fault = next;
  *event = to_c(next);
  return event->kind;
}

vimbro_check vimbro_decoder_check(const vimbro_decoder* decoder, size_t* check_line) {
  // Without a decoder, and before the first section end, this is a default Event, and both answers
  // are its defaults.
  const vimbro::Event end = decoder != nullptr ? decoder->last_end : vimbro::Event{};
  if (check_line != nullptr) *check_line = end.check_line;
  return static_cast<vimbro_check>(end.check);
}

size_t vimbro_decoder_fault_width(const vimbro_decoder* decoder) {
  return decoder != nullptr ? decoder->last_fault.fault.width : 0;
}

void vimbro_decoder_fault_sizes(const vimbro_decoder* decoder, uint64_t* decoded, uint64_t* encoded) {
  const vimbro::Fault fault = decoder != nullptr ? decoder->last_fault.fault : vimbro::Fault{};
  // Each pointer may be null on its own, for a caller who wants one of the sizes; the same goes
  // for the three numbers of vimbro_decoder_fault_sections().
  if (decoded != nullptr) *decoded = fault.decoded_size;
  if (encoded != nullptr) *encoded = fault.encoded_size;
}

void vimbro_decoder_fault_sections(const vimbro_decoder* decoder, uint64_t* first, uint64_t* last,
                                   uint64_t* count) {
  const vimbro::Fault fault = decoder != nullptr ? decoder->last_fault.fault : vimbro::Fault{};
  if (first != nullptr) *first = fault.first_missing;
  if (last != nullptr) *last = fault.last_missing;
  if (count != nullptr) *count = fault.section_count;
}

size_t vimbro_decoder_describe(const vimbro_decoder* decoder, char* out, size_t capacity) {
  // The kind of the kept event serves as the flag for whether a fault has been handed out, so no
  // separate member is needed. After a reset there is nothing to describe until the next fault.
  if (decoder == nullptr || decoder->last_fault.kind != vimbro::EventKind::kFault) return 0;
  try {
    return hand_out(vimbro::describe(decoder->last_fault.fault), out, capacity);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

const char* vimbro_decoder_name(const vimbro_decoder* decoder, size_t* size) {
  if (size == nullptr) return nullptr;
  *size = 0;
  if (decoder == nullptr) return "";
  const std::string_view name = decoder->decoder.name();
  *size = name.size();
  // An empty view may carry a null pointer, so "" takes its place and NULL is left to mean that
  // size was null.
  return name.empty() ? "" : name.data();
}

size_t vimbro_decoder_repairs(const vimbro_decoder* decoder, vimbro_repairs* repairs, char* words,
                              size_t capacity) {
  if (repairs == nullptr || !is_view(words, capacity)) return 0;
  // A null decoder gives a default Repairs, which reads as a section that needed none.
  const vimbro::Repairs found = decoder != nullptr ? decoder->decoder.repairs() : vimbro::Repairs{};
  *repairs = vimbro::c_calls::to_c(found);
  // *repairs is filled by now. If memory runs out for the words, the result is 0 but the struct
  // still holds the section's repairs: with the frame "> " and lines cut at 60, for instance, the
  // length 2 and the width 60 can be read without the words.
  try {
    return hand_out(vimbro::describe(found), words, capacity);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

size_t vimbro_decoder_line(const vimbro_decoder* decoder) {
  return decoder != nullptr ? decoder->decoder.line() : 0;
}

size_t vimbro_decoder_sections(const vimbro_decoder* decoder) {
  return decoder != nullptr ? decoder->decoder.sections() : 0;
}

size_t vimbro_decoder_repair_prelude_line(const vimbro_decoder* decoder) {
  return decoder != nullptr ? decoder->decoder.repair_prelude_line() : 0;
}

int vimbro_decoder_part(const vimbro_decoder* decoder, vimbro_part_place* place) {
  if (decoder == nullptr || place == nullptr) return 0;
  *place = vimbro::c_calls::to_c(decoder->decoder.part());
  // Part 0 stands for no part. The place is written in that case too, so whatever the caller had
  // in it is gone although the result is 0.
  return place->part != 0 ? 1 : 0;
}

int vimbro_decoder_part_prelude(const vimbro_decoder* decoder, vimbro_part_place* place) {
  if (decoder == nullptr || place == nullptr) return 0;
  *place = vimbro::c_calls::to_c(decoder->decoder.part_prelude());
  // Same rule as in vimbro_decoder_part(), asked of the prelude instead.
  return place->part != 0 ? 1 : 0;
}

void vimbro_decoder_reset(vimbro_decoder* decoder) {
  if (decoder == nullptr) return;
  decoder->decoder.reset();
  // The copies belong to the text before the reset; left alone, vimbro_decoder_check() and
  // vimbro_decoder_describe() would go on answering for it while a new text is read.
  decoder->last_end = decoder->last_fault = vimbro::Event{};
}

const char* vimbro_problem_name(vimbro_problem problem) {
  // The names are string literals: each is followed by its zero byte.
  const std::string_view name = vimbro::problem_name(static_cast<vimbro::Problem>(problem));
  // A view without characters may have no pointer, and the caller gets a string in either case.
  return name.empty() ? "" : name.data();
}

size_t vimbro_describe(vimbro_problem problem, size_t detail, char* out, size_t capacity) {
  try {
    return hand_out(vimbro::describe(vimbro::Fault{static_cast<vimbro::Problem>(problem), 0, detail}), out,
                    capacity);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

const char* vimbro_local_name(const char* name, size_t size, size_t* local_size) {
  if (local_size == nullptr) return nullptr;
  *local_size = 0;
  if (!is_view(name, size)) return nullptr;
  try {
    const std::optional<std::string> local = vimbro::local_name(view_of(name, size));
    // NULL covers three cases: refused arguments, a name without a local name, and no memory.
    // *local_size is 0 in all of them, as it is set after this test.
    if (!local) return nullptr;
    // The local name is the header name's last component: its tail.
    *local_size = local->size();
    // The result points into the caller's own name, so there is nothing to free, and it lasts as
    // long as name does. With a size of 10 and a local name of 5 characters it is name + 5. This
    // depends on local_name() giving the tail unchanged, not a rewritten form.
    return name + (size - local->size());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

size_t vimbro_printable(const char* name, size_t size, char* out, size_t capacity) {
  if (!is_view(name, size)) return 0;
  try {
    // The printable form is built in a temporary string and handed out from there, so it does not
    // alter name.
    return hand_out(vimbro::printable(view_of(name, size)), out, capacity);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // extern "C"
