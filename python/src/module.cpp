// The compiled part of the Python module (vimbro._vimbro): the library's encoder and receiver
// behind a few calls, which vimbro/__init__.py makes into the module that users import.
//
// Everything here hands out plain Python values (str, bytes, tuples); the Python layer makes them
// into its classes and raises its exceptions. Long work runs without the GIL, on buffers that no
// other thread can see yet.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "temp_areas.h"
#include "temp_store.h"
#include "vimbro/vimbro.h"

namespace py = pybind11;

namespace {

// A str, bytes or other buffer as bytes: a str as its UTF-8 (lone surrogates as the bytes they
// stand for, as os.fsencode does), without a copy when it is ASCII.
class Bytes {
 public:
  // A str is refused (TypeError) unless text says it is one: the bytes of a file come as bytes.
  explicit Bytes(const py::handle& object, bool text = true) {
    if (!text && PyUnicode_Check(object.ptr()))
      throw py::type_error("the bytes to encode are bytes, bytearray or memoryview, not str");
    if (PyUnicode_Check(object.ptr())) {
      Py_ssize_t size = 0;
      if (PyUnicode_IS_ASCII(object.ptr())) {
        const char* data = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
        if (!data) throw py::error_already_set();
        view_ = std::string_view(data, static_cast<std::size_t>(size));
        return;
      }
      PyObject* encoded = PyUnicode_AsEncodedString(object.ptr(), "utf-8", "surrogateescape");
      if (!encoded) throw py::error_already_set();
      owned_ = py::reinterpret_steal<py::object>(encoded);
      view_ =
          std::string_view(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
      return;
    }
    if (PyObject_GetBuffer(object.ptr(), &buffer_, PyBUF_CONTIG_RO) != 0) throw py::error_already_set();
    has_buffer_ = true;
    view_ = std::string_view(static_cast<const char*>(buffer_.buf), static_cast<std::size_t>(buffer_.len));
  }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() {
    if (has_buffer_) PyBuffer_Release(&buffer_);
  }
  std::string_view view() const { return view_; }

 private:
  py::object owned_;
  Py_buffer buffer_{};
  bool has_buffer_ = false;
  std::string_view view_;
};

// Text as a str: ASCII as it is, anything else (a name's UTF-8) decoded with surrogateescape, so
// that encoding the str again as UTF-8 with surrogateescape gives the same bytes.
py::str text_as_str(std::string_view text) {
  PyObject* result =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogateescape");
  if (!result) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(result);
}

py::bytes as_bytes(std::string_view bytes) { return py::bytes(bytes.data(), bytes.size()); }

// A large buffer just allocated, not yet touched, asked to come in huge pages where the system
// gives them only on request: a text of 64 MiB costs some 20,000 page faults in pages of 4 KiB,
// which take longer than its encoding. Only a hint; nothing changes where it is not taken.
void ask_for_huge_pages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

vimbro::EncodeOptions encode_options(bool check, unsigned repair, std::uint64_t size) {
  vimbro::EncodeOptions options;
  options.check = check;
  options.repair = repair;
  options.size = size;
  return options;
}

// Why an encoder cannot be made, in the words of the Python layer's ValueError.
[[noreturn]] void refuse_encoder(std::string_view name, const vimbro::EncodeOptions& options) {
  if (!vimbro::is_header_name(name))
    throw py::value_error("the name cannot stand in a header line: it must be 1 to " +
                          std::to_string(vimbro::kMaxNameLength) +
                          " bytes, with no line end or zero byte, and not blanks alone");
  if (options.repair > 0 && !options.check) throw py::value_error("repair data needs check=True");
  throw py::value_error("repair must be 0 to " + std::to_string(vimbro::kMaxRepairPercent) +
                        " per cent, for a size of at most about 140 GB");
}

// The whole text of data under name: written straight into the str, whose size encoded_size()
// gives beforehand (ASCII unless the name is not).
py::str encode(const py::handle& data, const py::handle& name, bool check, unsigned repair) {
  const Bytes bytes(data, false);
  const Bytes header_name(name);
  const vimbro::EncodeOptions options = encode_options(check, repair, bytes.view().size());
  std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create(header_name.view(), options);
  if (!encoder) refuse_encoder(header_name.view(), options);
  const std::uint64_t size = vimbro::encoded_size(header_name.view().size(), bytes.view().size(), options);
  bool ascii = true;
  for (const char c : header_name.view()) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (size > static_cast<std::uint64_t>(PY_SSIZE_T_MAX))
    throw std::overflow_error("the text is too large for a str");
  std::string spare;
  char* out = nullptr;
  py::object result;
  if (ascii) {
    PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
    if (!text) throw py::error_already_set();
    result = py::reinterpret_steal<py::object>(text);
    out = static_cast<char*>(PyUnicode_DATA(text));
    ask_for_huge_pages(out, static_cast<std::size_t>(size));
  } else {
    spare.resize(static_cast<std::size_t>(size));
    out = spare.data();
  }
  std::size_t written = 0;
  bool done = false;
  {
    py::gil_scoped_release unlocked;
    const vimbro::EncodeResult body = encoder->encode(bytes.view(), out, static_cast<std::size_t>(size));
    written = body.written;
    if (body.status == vimbro::EncodeStatus::kDone) {
      const vimbro::EncodeResult end =
          encoder->finish(out + written, static_cast<std::size_t>(size) - written);
      written += end.written;
      done = end.status == vimbro::EncodeStatus::kDone;
    }
  }
  // encoded_size() is the text's size: anything else is a fault of the library, never a text.
  if (!done || written != size)
    throw std::runtime_error("vimbro: the encoder wrote other than encoded_size() says");
  if (!ascii) return text_as_str(spare);
  return py::reinterpret_borrow<py::str>(result);
}

// The streaming encoder: pieces of bytes in, pieces of text out. With repair data it keeps the
// parity in a temporary file, so that its memory is bounded whatever the size.
class StreamEncoder {
 public:
  StreamEncoder(const py::handle& name, bool check, unsigned repair, std::uint64_t size) {
    const Bytes header_name(name);
    const vimbro::EncodeOptions options = encode_options(check, repair, size);
    if (repair > 0) {
      store_ = std::make_unique<TempStore>();
      if (!store_->open()) throw std::runtime_error("vimbro: no temporary file for the repair data");
      encoder_ = vimbro::Encoder::create(header_name.view(), options, store_->encode_store());
    } else {
      encoder_ = vimbro::Encoder::create(header_name.view(), options);
    }
    if (!encoder_) refuse_encoder(header_name.view(), options);
  }

  py::str encode(const py::handle& data) {
    const Bytes bytes(data, false);
    if (encoder_->finished() || finishing_)
      throw std::logic_error("the encoder is finished: encode() after finish()");
    std::string_view rest = bytes.view();
    std::string text;
    vimbro::EncodeStatus status;
    {
      py::gil_scoped_release unlocked;
      const std::size_t size = encoder_->encode_size(rest.size());
      if (size != SIZE_MAX) text.reserve(size);
      status = encoder_->encode(rest, text);
    }
    check(status);
    return text_as_str(text);
  }

  py::str finish() {
    if (encoder_->finished()) throw std::logic_error("the encoder is finished: finish() twice");
    finishing_ = true;
    std::string text;
    vimbro::EncodeStatus status;
    {
      py::gil_scoped_release unlocked;
      status = encoder_->finish(text);
    }
    check(status);
    return text_as_str(text);
  }

  std::uint64_t bytes_in() const { return encoder_->bytes_in(); }
  bool finished() const { return encoder_->finished(); }

 private:
  void check(vimbro::EncodeStatus status) {
    if (status == vimbro::EncodeStatus::kDone) return;
    if (status == vimbro::EncodeStatus::kStoreFailed)
      throw std::runtime_error(
          "vimbro: the temporary file of the repair data failed: the text is incomplete");
    // kRefused: with repair data, more or fewer bytes than the size said.
    if (encoder_->options().repair > 0)
      throw py::value_error("the encoder takes exactly size=" + std::to_string(encoder_->options().size) +
                            " bytes with repair data; it has " + std::to_string(encoder_->bytes_in()));
    throw std::logic_error("the encoder refused the call");
  }

  std::unique_ptr<TempStore> store_;
  std::optional<vimbro::Encoder> encoder_;
  bool finishing_ = false;
};

const char* source_name(vimbro::ReceivedFile::Source source) {
  switch (source) {
    case vimbro::ReceivedFile::Source::kRebuilt:
      return "rebuilt";
    case vimbro::ReceivedFile::Source::kJoined:
      return "joined";
    case vimbro::ReceivedFile::Source::kSection:
      return "section";
  }
  return "";
}

const char* taken_name(vimbro::PartTaken taken) {
  switch (taken) {
    case vimbro::PartTaken::kTaken:
      return "taken";
    case vimbro::PartTaken::kCopy:
      return "copy";
    case vimbro::PartTaken::kConflict:
      return "conflict";
    case vimbro::PartTaken::kMisfit:
      return "misfit";
    case vimbro::PartTaken::kStoreFailed:
      return "storeFailed";
  }
  return "";
}

const char* check_name(vimbro::SectionCheck check) {
  switch (check) {
    case vimbro::SectionCheck::kNotChecked:
      return "notChecked";
    case vimbro::SectionCheck::kChecked:
      return "checked";
    case vimbro::SectionCheck::kUnknown:
      return "unknown";
  }
  return "";
}

// The receiver over a store in temporary files (what it holds stays out of memory), handing out
// its events as tuples:
//   ("start", name, line, input, repairable, may_be_copy)
//   ("bytes", data)                          consecutive kBytes joined
//   ("end", check, line, check_line, copy_of, repairs)
//   ("held", line)
//   ("part", name, line, taken, size, check)
//   ("fault", kind, line, detail, message)
//   ("file", source, whole, name, size, line, input, report, data or None, check)
//   ("reread",)  ("input_done",)  ("finished",)
// A file's bytes are read from the store whole, into the bytes object of its event.
class StreamReceiver {
 public:
  explicit StreamReceiver(bool join) : receiver_(areas_.store(), make_options(join)), out_(kOut) {}

  py::list feed(const py::handle& data) {
    const Bytes text(data);
    py::list events;
    if (!receiver_.feed(text.view()))
      throw std::logic_error("the decoder is finished: feed() after finish()");
    drain(events);
    return events;
  }

  py::list finish() {
    py::list events;
    receiver_.finish();
    drain(events);
    return events;
  }

 private:
  static constexpr std::size_t kOut = std::size_t{1} << 16;

  static vimbro::ReceiveOptions make_options(bool join) {
    vimbro::ReceiveOptions options;
    options.join = join;
    return options;
  }

  // Events up to kNeedInput or kFinished; the bytes of one section between two other events go
  // into one bytes object.
  void drain(py::list& events) {
    std::string pending;
    for (;;) {
      vimbro::Received event;
      {
        py::gil_scoped_release unlocked;
        event = receiver_.next(out_.data(), out_.size());
      }
      if (event.kind == vimbro::ReceivedKind::kBytes) {
        pending.append(out_.data(), event.size);
        continue;
      }
      if (!pending.empty()) {
        events.append(py::make_tuple("bytes", as_bytes(pending)));
        pending.clear();
      }
      if (event.kind == vimbro::ReceivedKind::kNeedInput) return;
      events.append(describe_event(event));
      if (event.kind == vimbro::ReceivedKind::kFinished) return;
    }
  }

  py::tuple describe_event(const vimbro::Received& event) {
    switch (event.kind) {
      case vimbro::ReceivedKind::kSectionStart:
        return py::make_tuple("start", as_bytes(receiver_.name()), event.line, event.input, event.repairable,
                              event.may_be_copy);
      case vimbro::ReceivedKind::kSectionEnd:
        return py::make_tuple("end", check_name(event.check), event.line, event.check_line, event.copy_of,
                              vimbro::describe(receiver_.repairs()));
      case vimbro::ReceivedKind::kSectionHeld:
        return py::make_tuple("held", event.line);
      case vimbro::ReceivedKind::kPart:
        return py::make_tuple("part", as_bytes(receiver_.name()), event.line, taken_name(event.taken),
                              event.size, check_name(event.check));
      case vimbro::ReceivedKind::kFault:
        return py::make_tuple("fault", std::string(vimbro::problem_name(event.fault.problem)),
                              event.fault.line, event.fault.detail, vimbro::describe(event.fault));
      case vimbro::ReceivedKind::kFile:
        return describe_file();
      case vimbro::ReceivedKind::kReread:
        return py::make_tuple("reread");
      case vimbro::ReceivedKind::kInputDone:
        return py::make_tuple("input_done");
      default:
        return py::make_tuple("finished");
    }
  }

  py::tuple describe_file() {
    const vimbro::ReceivedFile& file = receiver_.file();
    py::object data = py::none();
    if (file.whole) {
      if (file.size > static_cast<std::uint64_t>(PY_SSIZE_T_MAX))
        throw std::overflow_error("the file is too large");
      PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(file.size));
      if (!bytes) throw py::error_already_set();
      data = py::reinterpret_steal<py::object>(bytes);
      bool read = false;
      {
        py::gil_scoped_release unlocked;
        read = receiver_.read_file(0, PyBytes_AS_STRING(bytes), static_cast<std::size_t>(file.size));
      }
      if (!read) throw std::runtime_error("vimbro: a whole file could not be read from its store");
    }
    return py::make_tuple("file", source_name(file.source), file.whole, as_bytes(file.name), file.size,
                          file.line, file.input, vimbro::describe(file), data, check_name(file.check));
  }

  TempAreas areas_;
  vimbro::Receiver receiver_;
  std::vector<char> out_;
};

// A whole text in one call, decoded into one bytes object per section, which grows without a
// copy: the same events as StreamReceiver, with each section's bytes whole in its "end" event
//   ("end", check, line, check_line, copy_of, repairs, name, header_line, data)
// and no "start" or "bytes" events.
py::list decode(const py::handle& data, bool join) {
  const Bytes text(data);
  vimbro::MemoryStore memory;
  vimbro::ReceiveOptions options;
  options.join = join;
  vimbro::Receiver receiver(memory.store(), options);
  py::list events;
  // The text is all here: a section to rebuild reads it again (kReread), so that no repairer
  // reads beside the decoder on the way.
  receiver.rereadable();
  if (!receiver.feed(text.view())) throw std::logic_error("the receiver refused the text");
  bool fed = false;
  // The sections' bytes go into one large bytes object, room for all that the text left can
  // hold. A section of up to kCopyOut bytes is copied out of it at its end, and the object, its
  // pages already touched, takes the next section; a larger one keeps it, shrunk in place (a
  // large block is remapped, not copied), and the next section gets a new one. Huge pages are
  // asked for past the first kSmallPart only, so that small sections never touch one.
  constexpr std::size_t kCopyOut = std::size_t{1} << 20;
  constexpr std::size_t kSmallPart = std::size_t{4} << 20;
  constexpr std::size_t kLeastRoom = std::size_t{1} << 16;
  py::object section;
  std::size_t used = 0;
  std::size_t room = 0;
  bool in_section = false;
  std::string name;
  std::size_t header_line = 0;
  char spare[vimbro::kDecodeBufferSize];
  for (;;) {
    char* out = in_section ? PyBytes_AS_STRING(section.ptr()) + used : spare;
    const std::size_t capacity = in_section ? room - used : sizeof spare;
    if (in_section && capacity < kLeastRoom) {
      // Past the bound (not for a text the decoder reads): grow.
      const std::size_t grown = room * 2;
      PyObject* bytes = section.release().ptr();
      if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(grown)) != 0) throw py::error_already_set();
      section = py::reinterpret_steal<py::object>(bytes);
      room = grown;
      continue;
    }
    vimbro::Received event;
    {
      py::gil_scoped_release unlocked;
      event = receiver.next(out, capacity);
    }
    switch (event.kind) {
      case vimbro::ReceivedKind::kNeedInput:
        if (!fed) receiver.finish();
        fed = true;
        continue;
      case vimbro::ReceivedKind::kSectionStart: {
        name = std::string(receiver.name());
        header_line = event.line;
        if (!section) {
          // At most 3 bytes for every 4 characters of the text (UTF-16 or UTF-32 has fewer).
          room = text.view().size() / 4 * 3 + kLeastRoom;
          PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(room));
          if (!bytes) throw py::error_already_set();
          section = py::reinterpret_steal<py::object>(bytes);
          if (room > kSmallPart) ask_for_huge_pages(PyBytes_AS_STRING(bytes) + kSmallPart, room - kSmallPart);
        }
        used = 0;
        in_section = true;
        continue;
      }
      case vimbro::ReceivedKind::kBytes:
        if (in_section) used += event.size;
        continue;
      case vimbro::ReceivedKind::kSectionEnd: {
        py::object bytes_object = py::bytes();
        if (in_section && used <= kCopyOut) {
          bytes_object = as_bytes(std::string_view(PyBytes_AS_STRING(section.ptr()), used));
        } else if (in_section) {
          PyObject* bytes = section.release().ptr();
          if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(used)) != 0) throw py::error_already_set();
          bytes_object = py::reinterpret_steal<py::object>(bytes);
        }
        events.append(py::make_tuple("end", check_name(event.check), event.line, event.check_line,
                                     event.copy_of, vimbro::describe(receiver.repairs()), as_bytes(name),
                                     header_line, bytes_object));
        used = 0;
        in_section = false;
        continue;
      }
      case vimbro::ReceivedKind::kSectionHeld:
        used = 0;
        in_section = false;
        events.append(py::make_tuple("held", event.line));
        continue;
      case vimbro::ReceivedKind::kPart:
        used = 0;
        in_section = false;
        events.append(py::make_tuple("part", as_bytes(receiver.name()), event.line, taken_name(event.taken),
                                     event.size, check_name(event.check)));
        continue;
      case vimbro::ReceivedKind::kFault:
        used = 0;
        in_section = false;
        events.append(py::make_tuple("fault", std::string(vimbro::problem_name(event.fault.problem)),
                                     event.fault.line, event.fault.detail, vimbro::describe(event.fault)));
        continue;
      case vimbro::ReceivedKind::kFile: {
        const vimbro::ReceivedFile& file = receiver.file();
        py::object file_data = py::none();
        if (file.whole) {
          PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(file.size));
          if (!bytes) throw py::error_already_set();
          file_data = py::reinterpret_steal<py::object>(bytes);
          if (!receiver.read_file(0, PyBytes_AS_STRING(bytes), static_cast<std::size_t>(file.size)))
            throw std::runtime_error("vimbro: a whole file could not be read from its store");
        }
        events.append(py::make_tuple("file", source_name(file.source), file.whole, as_bytes(file.name),
                                     file.size, file.line, file.input, vimbro::describe(file), file_data,
                                     check_name(file.check)));
        continue;
      }
      case vimbro::ReceivedKind::kFinished:
        return events;
      case vimbro::ReceivedKind::kReread:
        if (!receiver.feed(text.view())) throw std::logic_error("the receiver refused the text again");
        fed = false;
        continue;
      case vimbro::ReceivedKind::kInputDone:
        continue;
    }
  }
}

}  // namespace

PYBIND11_MODULE(_vimbro, module) {
  module.doc() = "The compiled part of vimbro: use the vimbro module, which wraps it.";
  module.def("encode", &encode, py::arg("data"), py::arg("name"), py::arg("check"), py::arg("repair"));
  module.def("decode", &decode, py::arg("text"), py::arg("join"));
  py::class_<StreamEncoder>(module, "StreamEncoder")
      .def(py::init<const py::handle&, bool, unsigned, std::uint64_t>(), py::arg("name"), py::arg("check"),
           py::arg("repair"), py::arg("size"))
      .def("encode", &StreamEncoder::encode)
      .def("finish", &StreamEncoder::finish)
      .def_property_readonly("bytes_in", &StreamEncoder::bytes_in)
      .def_property_readonly("finished", &StreamEncoder::finished);
  py::class_<StreamReceiver>(module, "StreamReceiver")
      .def(py::init<bool>(), py::arg("join"))
      .def("feed", &StreamReceiver::feed)
      .def("finish", &StreamReceiver::finish);
  module.attr("MAX_REPAIR_PERCENT") = vimbro::kMaxRepairPercent;
  module.attr("MAX_NAME_LENGTH") = vimbro::kMaxNameLength;
}
