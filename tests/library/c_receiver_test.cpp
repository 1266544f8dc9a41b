// The receiver through the C interface: every event and every file the same as the C++ receiver
// gives, over the caller's store of callbacks and over the receiver's own memory, in any chunks;
// misuse refused; a failing store gives no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "part_texts.h"
#include "tempdir.h"
#include "vimbro/c.h"
#include "vimbro/encoder.h"
#include "vimbro/receiver.h"

namespace {

// A text with its size declared and, if repair is above 0, repair data. The result of encode is
// dereferenced unchecked, so call it with names and bytes that encode accepts.
std::string encoded(const std::string& name, const std::string& bytes, unsigned repair = 0) {
  vimbro::EncodeOptions options;
  options.repair = repair;
  options.size = bytes.size();
  return *vimbro::encode(name, bytes, options);
}

// A text with the check turned off and no size or repair data. The CR LF added at the end lets the
// cases append another text that starts on a line of its own.
std::string classic(const std::string& name, const std::string& bytes) {
  vimbro::EncodeOptions options;
  options.check = false;
  return *vimbro::encode(name, bytes, options) + "\r\n";
}

// Puts "> " before each line and keeps the line ends. A last line without LF makes find return
// npos, which min cuts to the last index: "a\nb" takes "a\n" (0 to 1), then "b" (2 to 2), and
// gives "> a\n> b". An empty text skips the loop, so size() - 1 can't wrap.
std::string quoted(const std::string& text) {
  std::string out;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size() - 1);
    out += "> " + text.substr(from, end + 1 - from);
    from = end + 1;
  }
  return out;
}

// The text without its line number at (from 0; CR LF ends).
std::string without_line(const std::string& text, std::size_t at) {
  // The text must hold at least at + 1 line ends: a find that fails gives npos, and adding 2 wraps
  // to 1. For "a\r\nb\r\nc" and at 1, from becomes 3, the next CR LF is at 4, and "a\r\n" is
  // joined to what starts at 6, "c".
  std::size_t from = 0;
  for (std::size_t i = 0; i < at; ++i) from = text.find("\r\n", from) + 2;
  return text.substr(0, from) + text.substr(text.find("\r\n", from) + 2);
}

// Every event as one line of words, with every field the C interface hands out: a section's
// bytes in its end's line, a file's report and bytes in its own.
using Records = std::vector<std::string>;

// Bytes by their size and a hash, so that a difference shows short.
std::string bytes_words(const std::string& bytes) {
  // The hash need only agree within one run, as both receivers' records are made in the same
  // process; don't keep these words as expected values.
  return "[" + std::to_string(bytes.size()) + " #" + std::to_string(std::hash<std::string>()(bytes)) + "]";
}

// Part 0 means no part and gives "-". Part 3 of 7, a parity part at offset 3000, gives
// "3/7p@3000".
std::string place_words(const vimbro::PartPlace& place) {
  return place.part == 0 ? "-"
                         : std::to_string(place.part) + "/" + std::to_string(place.parts) +
                               (place.parity ? "p" : "") + "@" + std::to_string(place.offset);
}

// The same words from the C struct, whose parity is a number. The two overloads must keep one
// format, or equal events would compare as different.
std::string place_words(const vimbro_part_place& place) {
  return place.part == 0 ? "-"
                         : std::to_string(place.part) + "/" + std::to_string(place.parts) +
                               (place.parity != 0 ? "p" : "") + "@" + std::to_string(place.offset);
}

// Frame, cut width and description, parted by bars: a frame of "> " with no cut starts "> |0|".
// The section lambda in through_c builds the same form by hand from the C struct, so change both
// together.
std::string repairs_words(const vimbro::Repairs& repairs) {
  return std::string(repairs.frame()) + "|" + std::to_string(repairs.cut_width) + "|" +
         vimbro::describe(repairs);
}

// Enums come in as plain numbers, so a C constant whose value differs from its C++ counterpart
// shows as a difference. Fields are written for any kind of event, so those that a kind doesn't
// use must agree as well.
std::string event_words(int kind, std::size_t size, std::size_t line, std::size_t input, int problem,
                        std::size_t fault_line, std::size_t detail, int check, std::size_t check_line,
                        std::size_t copy_of, bool may_be_copy, bool repairable, int taken) {
  return std::to_string(kind) + " " + std::to_string(size) + " @" + std::to_string(input) + ":" +
         std::to_string(line) + " f" + std::to_string(problem) + ":" + std::to_string(fault_line) + ":" +
         std::to_string(detail) + " c" + std::to_string(check) + ":" + std::to_string(check_line) + " copy" +
         std::to_string(copy_of) + (may_be_copy ? " may" : "") + (repairable ? " rep" : "") + " t" +
         std::to_string(taken);
}

// Shared by both sides, so the callers have to bring their values to the same form first. Missing
// parts 3 and 5 are written "3,5,"; with none missing, nothing stands between the colons.
std::string file_words(int source, bool whole, bool store_failed, const std::string& name, std::uint64_t size,
                       std::size_t line, std::size_t input, int repair, std::size_t first, std::size_t last,
                       int join, std::uint64_t parts, unsigned percent,
                       const std::vector<std::uint64_t>& missing, std::uint64_t spare,
                       const std::string& words, const std::string& bytes) {
  std::string missed;
  for (const std::uint64_t m : missing) missed += std::to_string(m) + ",";
  return "file " + std::to_string(source) + (whole ? " whole" : "") + (store_failed ? " failed" : "") + " " +
         name + " " + std::to_string(size) + " @" + std::to_string(input) + ":" + std::to_string(line) +
         " r" + std::to_string(repair) + ":" + std::to_string(first) + "-" + std::to_string(last) + " j" +
         std::to_string(join) + ":" + std::to_string(parts) + ":" + std::to_string(percent) + ":" + missed +
         ":" + std::to_string(spare) + " " + words + " " + bytes_words(bytes);
}

// The inputs in chunks of up to longest bytes (0: whole) into a buffer of capacity bytes.
Records through_cpp(const std::vector<std::string>& inputs, std::size_t longest, std::size_t capacity,
                    std::uint32_t seed, vimbro::ReceiveOptions options = {}) {
  // through_c seeds its generator alike and draws once per chunk in the same place, so both
  // receivers see the same chunk borders. An extra draw on one side would shift the borders, and
  // with them the records.
  std::mt19937 random(seed);
  // Declared before the receiver that works on it, so it is destroyed after it.
  vimbro::MemoryStore memory;
  vimbro::Receiver receiver(memory.store(), options);
  Records records;
  std::vector<char> out(capacity);
  // The bytes handed out since the last section start, gathered over as many calls of next and
  // feed as they take.
  std::string bytes;
  // Takes events until the receiver wants more input or is done with it. It has to run after each
  // feed, because a piece fed over an unread one is refused.
  const auto drain = [&] {
    for (;;) {
      const vimbro::Received e = receiver.next(out.data(), out.size());
      std::string line =
          event_words(static_cast<int>(e.kind), e.size, e.line, e.input, static_cast<int>(e.fault.problem),
                      e.fault.line, e.fault.detail, static_cast<int>(e.check), e.check_line, e.copy_of,
                      e.may_be_copy, e.repairable, static_cast<int>(e.taken));
      // Bytes events leave no record of their own: the line made above is dropped, and the
      // gathered bytes are compared once, at the section's end. How the bytes were split between
      // calls is therefore not compared.
      if (e.kind == vimbro::ReceivedKind::kBytes) {
        bytes.append(out.data(), e.size);
        continue;
      }
      if (e.kind == vimbro::ReceivedKind::kSectionStart || e.kind == vimbro::ReceivedKind::kPart ||
          e.kind == vimbro::ReceivedKind::kSectionEnd)
        line += " " + std::string(receiver.name()) + " " + place_words(receiver.part()) + " " +
                repairs_words(receiver.repairs());
      if (e.kind == vimbro::ReceivedKind::kSectionEnd) line += " " + bytes_words(bytes);
      // Clearing at the start, and not at the end, leaves the end's line above free to use the
      // bytes.
      if (e.kind == vimbro::ReceivedKind::kSectionStart) bytes.clear();
      if (e.kind == vimbro::ReceivedKind::kFault) line += " " + vimbro::describe(e.fault);
      if (e.kind == vimbro::ReceivedKind::kFile) {
        // The file is read at once, before next is called again, since its bytes are there to read
        // just until then.
        const vimbro::ReceivedFile& f = receiver.file();
        // The buffer has the file's full size even if the file isn't whole. Reading must then
        // succeed exactly when the file is whole; otherwise the buffer is emptied, so that the
        // record holds no filler bytes.
        std::string whole(f.size, '\0');
        EXPECT_EQ(receiver.read_file(0, whole.data(), whole.size()), f.whole);
        if (!f.whole) whole.clear();
        // Missing parts are taken from joined files alone, because the C interface gives an empty
        // list for a file from another source.
        line += " " +
                file_words(static_cast<int>(f.source), f.whole, f.store_failed, f.name, f.size, f.line,
                           f.input, static_cast<int>(f.repair.outcome), f.repair.first_line,
                           f.repair.last_line, static_cast<int>(f.join.outcome), f.join.parts, f.join.percent,
                           f.source == vimbro::ReceivedFile::Source::kJoined ? f.join.missing
                                                                             : std::vector<std::uint64_t>{},
                           f.join.spare, vimbro::describe(f), whole);
      }
      // The events that end the loop are recorded too, so the records also show after which chunk
      // each event came.
      records.push_back(line);
      if (e.kind == vimbro::ReceivedKind::kNeedInput || e.kind == vimbro::ReceivedKind::kInputDone ||
          e.kind == vimbro::ReceivedKind::kFinished)
        return;
    }
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& text = inputs[i];
    for (std::size_t at = 0; at < text.size();) {
      // With longest 7 a chunk has 1 to 7 bytes, cut to what is left of the text. With 0 the whole
      // text goes in at once and nothing is drawn from the generator.
      const std::size_t chunk =
          longest == 0 ? text.size() : std::min<std::size_t>(1 + random() % longest, text.size() - at);
      EXPECT_TRUE(receiver.feed(std::string_view(text).substr(at, chunk)));
      drain();
      at += chunk;
    }
    // Inputs but the last end with finish_input, which leaves the receiver open for the next one;
    // the last ends with finish. The drain after it takes the events that wait for that end.
    if (i + 1 < inputs.size())
      receiver.finish_input();
    else
      receiver.finish();
    drain();
  }
  return records;
}

// A store of callbacks over areas in a map, which counts what it holds.
struct CallbackStore {
  // Bytes by area number. An entry appears at the first write or read of its area and goes at its
  // release, so an empty map means that nothing is still held.
  std::map<std::uint32_t, std::string> areas;
  // Counts just when fail_from is 0 or more, as the test in write stops before the increment
  // otherwise.
  int writes = 0;
  int fail_from = -1;  // the first write that fails; -1: none
  int releases = 0;

  // The lambdas capture nothing, as C function pointers require, and reach this object through
  // context. It must therefore stay alive and in place as long as a receiver uses the store.
  vimbro_store store() {
    vimbro_store s{};
    s.context = this;
    s.write = [](void* context, uint32_t area, uint64_t offset, const unsigned char* bytes, size_t size) {
      auto& self = *static_cast<CallbackStore*>(context);
      // With fail_from 3 the writes numbered 0, 1 and 2 succeed, and the fourth and all later ones
      // fail: a store that has begun to fail doesn't recover.
      if (self.fail_from >= 0 && self.writes++ >= self.fail_from) return 0;
      std::string& data = self.areas[area];
      // An area grows to fit, with zeros in any gap: 4 bytes at offset 10 of an empty area make it
      // 14 bytes long.
      if (data.size() < offset + size) data.resize(offset + size, '\0');
      std::memcpy(data.data() + offset, bytes, size);
      return 1;
    };
    s.read = [](void* context, uint32_t area, uint64_t offset, unsigned char* bytes, size_t size) {
      auto& self = *static_cast<CallbackStore*>(context);
      // Reading doesn't fail: bytes past the area's end come out as 0, as do those of an area not
      // yet written, for which this makes an empty entry.
      const std::string& data = self.areas[area];
      for (size_t i = 0; i < size; ++i)
        bytes[i] = offset + i < data.size() ? static_cast<unsigned char>(data[offset + i]) : 0;
      return 1;
    };
    s.release = [](void* context, uint32_t area) {
      auto& self = *static_cast<CallbackStore*>(context);
      self.areas.erase(area);
      ++self.releases;
    };
    return s;
  }
};

// Must mirror through_cpp step for step, since the tests compare the two lists of records whole. A
// NULL store makes the receiver use its own memory; NULL options mean the defaults.
Records through_c(const std::vector<std::string>& inputs, std::size_t longest, std::size_t capacity,
                  std::uint32_t seed, const vimbro_store* store,
                  const vimbro_receive_options* options = nullptr) {
  std::mt19937 random(seed);
  // Starts as an error, so that the check below shows that create itself reported success.
  vimbro_error error = VIMBRO_NO_MEMORY;
  vimbro_receiver* receiver = vimbro_receiver_create(store, options, &error);
  EXPECT_NE(receiver, nullptr);
  EXPECT_EQ(error, VIMBRO_OK);
  Records records;
  std::vector<char> out(capacity);
  std::string bytes;
  // Builds the words that through_cpp adds for a section's start, part and end. It asks the
  // receiver for its present state, so it has to run before the next call of next.
  const auto section = [&] {
    size_t size = 0;
    const char* name = vimbro_receiver_name(receiver, &size);
    vimbro_part_place place{};
    const int is_part = vimbro_receiver_part(receiver, &place);
    EXPECT_EQ(is_part, place.part != 0 ? 1 : 0);
    vimbro_repairs repairs{};
    // Called twice: without a buffer to learn the length, then with one char more than that. The
    // resize cuts the extra char off again, or the words would differ from the C++ ones.
    const size_t length = vimbro_receiver_repairs(receiver, &repairs, nullptr, 0);
    std::string words(length + 1, '\0');
    EXPECT_EQ(vimbro_receiver_repairs(receiver, &repairs, words.data(), words.size()), length);
    words.resize(length);
    return std::string(name, size) + " " + place_words(place) + " " +
           std::string(repairs.frame, repairs.frame_length) + "|" + std::to_string(repairs.cut_width) + "|" +
           words;
  };
  const auto drain = [&] {
    for (;;) {
      vimbro_received e;
      const vimbro_received_kind kind = vimbro_receiver_next(receiver, out.data(), out.size(), &e);
      EXPECT_EQ(kind, e.kind);
      std::string line =
          event_words(e.kind, e.size, e.line, e.input, e.fault.problem, e.fault.line, e.fault.detail, e.check,
                      e.check_line, e.copy_of, e.may_be_copy != 0, e.repairable != 0, e.taken);
      if (e.kind == VIMBRO_RECEIVED_BYTES) {
        bytes.append(out.data(), e.size);
        continue;
      }
      if (e.kind == VIMBRO_RECEIVED_SECTION_START || e.kind == VIMBRO_RECEIVED_PART ||
          e.kind == VIMBRO_RECEIVED_SECTION_END)
        line += " " + section();
      if (e.kind == VIMBRO_RECEIVED_SECTION_END) line += " " + bytes_words(bytes);
      if (e.kind == VIMBRO_RECEIVED_SECTION_START) bytes.clear();
      if (e.kind == VIMBRO_RECEIVED_FAULT) {
        // Again the length first and then the words, taken while the fault is still the event last
        // handed out.
        const size_t length = vimbro_receiver_describe(receiver, nullptr, 0);
        std::string words(length + 1, '\0');
        EXPECT_EQ(vimbro_receiver_describe(receiver, words.data(), words.size()), length);
        words.resize(length);
        line += " " + words;
      }
      if (e.kind == VIMBRO_RECEIVED_FILE) {
        vimbro_received_file f;
        EXPECT_EQ(vimbro_receiver_file(receiver, &f), 1);
        std::string whole(f.size, '\0');
        EXPECT_EQ(vimbro_receiver_read_file(receiver, 0, whole.data(), whole.size()), f.whole);
        if (!f.whole) whole.clear();
        // The first call gives the count and the second fills the vector. The count must be
        // f.missing for a joined file and 0 for any other.
        std::vector<std::uint64_t> missing(vimbro_receiver_file_missing(receiver, nullptr, 0));
        EXPECT_EQ(missing.size(), f.source == VIMBRO_FILE_JOINED ? f.missing : 0u);
        EXPECT_EQ(vimbro_receiver_file_missing(receiver, missing.data(), missing.size()), missing.size());
        // The words end in a NUL and hold none inside, so a caller may use them as a C string or
        // by their length.
        EXPECT_EQ(std::strlen(f.words), f.words_length);
        line += " " + file_words(f.source, f.whole != 0, f.store_failed != 0,
                                 std::string(f.name, f.name_length), f.size, f.line, f.input,
                                 f.repair_outcome, f.first_line, f.last_line, f.join_outcome, f.parts,
                                 f.percent, missing, f.spare, std::string(f.words, f.words_length), whole);
      }
      records.push_back(line);
      if (kind == VIMBRO_RECEIVED_NEED_INPUT || kind == VIMBRO_RECEIVED_INPUT_DONE ||
          kind == VIMBRO_RECEIVED_FINISHED)
        return;
    }
  };
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& text = inputs[i];
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t chunk =
          longest == 0 ? text.size() : std::min<std::size_t>(1 + random() % longest, text.size() - at);
      EXPECT_EQ(vimbro_receiver_feed(receiver, text.data() + at, chunk), 1);
      drain();
      at += chunk;
    }
    if (i + 1 < inputs.size())
      vimbro_receiver_finish_input(receiver);
    else
      vimbro_receiver_finish(receiver);
    drain();
  }
  // Destroyed before returning, so that a caller can check that its store holds no areas any more.
  vimbro_receiver_destroy(receiver);
  return records;
}

// For each case and chunking, the C++ receiver's records are the expected ones. The C receiver has
// to give the same with its own memory, with a store of callbacks, and with joining turned off on
// both sides.
TEST(CReceiver, GivesWhatTheCppReceiverGives) {
  const std::string a = testkit::random_bytes(3000, 1);
  const std::string b = testkit::random_bytes(700, 2);
  const std::string c = testkit::random_bytes(9000, 3);
  const std::string damaged = without_line(encoded("b.bin", b, 20), 5);  // rebuilt from its repair data
  const std::vector<std::string> parts = testkit::part_texts("c.bin", c, 1500, 20);
  const std::vector<std::string> bare = testkit::part_texts("c.bin", c, 1500, 0);
  // Stops the test here if there are too few parts, as the cases index up to parts[4].
  ASSERT_GT(parts.size(), 4u);
  const std::string text = encoded("a.bin", a);
  const std::string plain = classic("p.txt", "plain");
  std::string bad_part = parts[2];
  // Flips the lowest bit of one character in the line after the Begin line: from the start of its
  // CR LF, 2 would be that line's first character and 3 is its second.
  bad_part[bad_part.find("\r\n", bad_part.find("+++ZQBegin")) + 3] ^= 1;  // the parity answers it
  // Each inner list is a run of inputs to one receiver, so parts spread over several inputs must
  // still be joined. The first case quotes the plain text twice, once unchanged and once with a
  // letter altered, to set a copy beside a near copy.
  const std::vector<std::vector<std::string>> cases = {
      {text + damaged + quoted(text) + plain + quoted(plain) + quoted(classic("p.txt", "plaiN"))},
      {parts[3] + parts[0] + parts[1], "noise\r\n" + parts[4] + parts[2]},
      {parts[0] + parts[2], damaged, parts[1] + parts[3] + parts[4]},
      {damaged + parts[1], "x", parts[0] + parts[2] + parts[4]},  // part 4 rebuilt
      {bare[0] + bare[2] + bare[2]},                              // parts missing, one a copy
      {parts[0] + parts[1] + bad_part + parts[3] + parts[4]},
      {without_line(encoded("a.bin", a, 20), 30) + without_line(without_line(encoded("b.bin", b, 5), 3), 3)},
      {quoted(text) + text, text + quoted(encoded("b.bin", "one"))},
  };
  vimbro_receive_options no_join = vimbro_default_receive_options();
  no_join.join = 0;
  vimbro::ReceiveOptions cpp_no_join;
  cpp_no_join.join = false;
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    for (const auto& [longest, capacity] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 4096}, {7, 1}, {97, 51}, {1000, 300}}) {
      // A new seed for each combination varies the chunk borders; within one combination all runs
      // share it, without which their records could not be compared.
      ++seed;
      const Records expected = through_cpp(cases[i], longest, capacity, seed);
      // Guards against two receivers that agree because both give next to nothing.
      ASSERT_GT(expected.size(), 2u);
      EXPECT_EQ(through_c(cases[i], longest, capacity, seed, nullptr), expected)
          << longest << ", " << capacity;
      // A fresh store for each run, so that areas left by one can't hide in another.
      CallbackStore held;
      const vimbro_store store = held.store();
      EXPECT_EQ(through_c(cases[i], longest, capacity, seed, &store), expected)
          << longest << ", " << capacity;
      EXPECT_TRUE(held.areas.empty()) << "every area released at the end";
      EXPECT_EQ(through_c(cases[i], longest, capacity, seed, nullptr, &no_join),
                through_cpp(cases[i], longest, capacity, seed, cpp_no_join));
    }
  }
  // The options pass: another copy key still tells a copy; the defaults are the C++ ones.
  vimbro_receive_options keyed = vimbro_default_receive_options();
  const vimbro::ReceiveOptions defaults;
  EXPECT_EQ(keyed.join, 1);
  // Compares as many elements as the C++ key has, so the C array must be at least that long.
  EXPECT_TRUE(std::equal(defaults.copy_key.begin(), defaults.copy_key.end(), keyed.copy_key));
  // The same change is made to both keys. What is checked is that both receivers still agree, not
  // that the key alters the events.
  keyed.copy_key[3] ^= 0x5a5a;
  vimbro::ReceiveOptions cpp_keyed;
  cpp_keyed.copy_key[3] ^= 0x5a5a;
  EXPECT_EQ(through_c({plain + quoted(plain)}, 0, 4096, 1, nullptr, &keyed),
            through_cpp({plain + quoted(plain)}, 0, 4096, 1, cpp_keyed));
}

// A failed write must cost no more than the file: both files are still reported, and one reported
// as whole has exactly the right bytes.
TEST(CReceiver, AFailingStoreGivesNoFile) {
  const std::string a = testkit::random_bytes(3000, 9);
  const std::string c = testkit::random_bytes(9000, 10);
  const std::vector<std::string> parts = testkit::part_texts("c.bin", c, 1500, 20);
  // A line is cut from the first text and parts[2] is left out, so both files have to be rebuilt
  // from repair data.
  const std::string text =
      without_line(encoded("a.bin", a, 20), 10) + parts[0] + parts[1] + parts[3] + parts[4];
  for (const int fail_from : {0, 1, 3, 10, 40}) {
    SCOPED_TRACE(fail_from);
    CallbackStore failing;
    failing.fail_from = fail_from;
    const vimbro_store store = failing.store();
    vimbro_receiver* receiver = vimbro_receiver_create(&store, nullptr, nullptr);
    ASSERT_NE(receiver, nullptr);
    ASSERT_EQ(vimbro_receiver_feed(receiver, text.data(), text.size()), 1);
    // Finishing before the first event is read means that next runs on to the finished event
    // without asking for input, which the loop below relies on.
    vimbro_receiver_finish(receiver);
    std::vector<char> out(4096);
    std::size_t files = 0;
    std::size_t failed = 0;
    vimbro_received e;
    while (vimbro_receiver_next(receiver, out.data(), out.size(), &e) != VIMBRO_RECEIVED_FINISHED) {
      if (e.kind != VIMBRO_RECEIVED_FILE) continue;
      ++files;
      vimbro_received_file f;
      ASSERT_EQ(vimbro_receiver_file(receiver, &f), 1);
      std::string bytes(f.size, '\0');
      EXPECT_EQ(vimbro_receiver_read_file(receiver, 0, bytes.data(), bytes.size()), f.whole);
      if (f.store_failed) ++failed;
      if (!f.whole) continue;
      // A file can't be both whole and failed by the store.
      EXPECT_FALSE(f.store_failed);
      // Compared inside EXPECT_TRUE, so that a failure doesn't print thousands of raw bytes.
      EXPECT_TRUE(bytes == (std::string(f.name, f.name_length) == "a.bin" ? a : c));
    }
    EXPECT_EQ(files, 2u);
    // For the later starting points it isn't fixed here which files fail, so a count is demanded
    // just where no write succeeds.
    if (fail_from == 0) {
      EXPECT_EQ(failed, 2u) << "no write at all: neither file is whole";
    }
    vimbro_receiver_destroy(receiver);
  }
}

TEST(CReceiver, MisuseIsRefused) {
  const std::string text = encoded("a.bin", "one");
  char out[64];
  vimbro_received e;
  // A store without its calls.
  vimbro_store bad{};
  // Starts as OK, so that the refusal has to be written by create.
  vimbro_error error = VIMBRO_OK;
  EXPECT_EQ(vimbro_receiver_create(&bad, nullptr, &error), nullptr);
  EXPECT_EQ(error, VIMBRO_BAD_OPTIONS);
  // A NULL receiver is an empty one.
  EXPECT_EQ(vimbro_receiver_feed(nullptr, text.data(), text.size()), 0);
  EXPECT_EQ(vimbro_receiver_next(nullptr, out, sizeof out, &e), VIMBRO_RECEIVED_FINISHED);
  EXPECT_EQ(e.kind, VIMBRO_RECEIVED_FINISHED);
  vimbro_receiver_finish(nullptr);
  vimbro_receiver_finish_input(nullptr);
  vimbro_receiver_destroy(nullptr);
  // Starts at 7, so that the 0 below shows that the call set it.
  size_t size = 7;
  EXPECT_STREQ(vimbro_receiver_name(nullptr, &size), "");
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(vimbro_receiver_file(nullptr, nullptr), 0);
  EXPECT_EQ(vimbro_receiver_read_file(nullptr, 0, out, 1), 0);
  EXPECT_EQ(vimbro_receiver_describe(nullptr, out, sizeof out), 0u);

  vimbro_receiver* receiver = vimbro_receiver_create(nullptr, nullptr, nullptr);
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(vimbro_receiver_name(receiver, nullptr), nullptr);
  EXPECT_EQ(vimbro_receiver_feed(receiver, nullptr, 5), 0) << "a NULL text with a size";
  EXPECT_EQ(vimbro_receiver_feed(receiver, text.data(), text.size()), 1);
  // The refused piece leaves the first in place: the next call still gives that text's section
  // start.
  EXPECT_EQ(vimbro_receiver_feed(receiver, text.data(), text.size()), 0) << "a piece over one unread";
  EXPECT_EQ(vimbro_receiver_next(receiver, out, sizeof out, &e), VIMBRO_RECEIVED_SECTION_START);
  vimbro_received_file file;
  EXPECT_EQ(vimbro_receiver_file(receiver, &file), 0) << "no file handed out";
  EXPECT_EQ(vimbro_receiver_read_file(receiver, 0, out, 1), 0);
  EXPECT_EQ(vimbro_receiver_file_missing(receiver, nullptr, 0), 0u);
  // May be called while text is unread: the events of that text come first and the input's end
  // after them. Until that end is handed out, even an empty piece is refused.
  vimbro_receiver_finish_input(receiver);
  EXPECT_EQ(vimbro_receiver_feed(receiver, "", 0), 0) << "before the input's end was handed out";
  while (vimbro_receiver_next(receiver, out, sizeof out, &e) != VIMBRO_RECEIVED_INPUT_DONE)
    ASSERT_NE(e.kind, VIMBRO_RECEIVED_FAULT);
  EXPECT_EQ(vimbro_receiver_feed(receiver, text.data(), text.size()), 1) << "the next input";
  vimbro_receiver_finish(receiver);
  EXPECT_EQ(vimbro_receiver_feed(receiver, "", 0), 0) << "after finish";
  while (vimbro_receiver_next(receiver, out, sizeof out, &e) != VIMBRO_RECEIVED_FINISHED)
    ASSERT_NE(e.kind, VIMBRO_RECEIVED_FAULT);
  // Inputs count from 0, so the second is 1.
  EXPECT_EQ(e.input, 1u);
  vimbro_receiver_destroy(receiver);

  // No room, or no event to hand out, stops it.
  for (const bool no_event : {false, true}) {
    // A new receiver for each way, because the fault ends it for good: next then gives just the
    // finished event, and feed refuses even an empty piece.
    receiver = vimbro_receiver_create(nullptr, nullptr, nullptr);
    ASSERT_EQ(vimbro_receiver_feed(receiver, text.data(), text.size()), 1);
    if (no_event) {
      // With no event to fill, the return value is the one sign of the fault, so there are no
      // fields to check as in the other way.
      EXPECT_EQ(vimbro_receiver_next(receiver, out, sizeof out, nullptr), VIMBRO_RECEIVED_FAULT);
    } else {
      EXPECT_EQ(vimbro_receiver_next(receiver, out, 0, &e), VIMBRO_RECEIVED_FAULT);
      EXPECT_EQ(e.fault.problem, VIMBRO_NO_BUFFER);
      EXPECT_GT(vimbro_receiver_describe(receiver, nullptr, 0), 0u);
    }
    EXPECT_EQ(vimbro_receiver_next(receiver, out, sizeof out, &e), VIMBRO_RECEIVED_FINISHED);
    EXPECT_EQ(vimbro_receiver_feed(receiver, "", 0), 0);
    vimbro_receiver_destroy(receiver);
  }

  // A file's bytes: not past its end, and not after the next call of next.
  const std::string a = testkit::random_bytes(3000, 4);
  const std::string damaged = without_line(encoded("a.bin", a, 20), 10);
  receiver = vimbro_receiver_create(nullptr, nullptr, nullptr);
  ASSERT_EQ(vimbro_receiver_feed(receiver, damaged.data(), damaged.size()), 1);
  vimbro_receiver_finish(receiver);
  std::size_t files = 0;
  while (vimbro_receiver_next(receiver, out, sizeof out, &e) != VIMBRO_RECEIVED_FINISHED) {
    if (e.kind != VIMBRO_RECEIVED_FILE) continue;
    ++files;
    ASSERT_EQ(vimbro_receiver_file(receiver, &file), 1);
    ASSERT_EQ(file.whole, 1);
    // With 3000 bytes this reads 1 byte at offset 2999, the last one. Asking for 2 there would end
    // at 3001 and is refused as a whole, with no short read.
    EXPECT_EQ(vimbro_receiver_read_file(receiver, file.size - 1, out, 1), 1);
    EXPECT_EQ(out[0], a.back());
    EXPECT_EQ(vimbro_receiver_read_file(receiver, file.size - 1, out, 2), 0) << "past its end";
    EXPECT_EQ(vimbro_receiver_read_file(receiver, 0, nullptr, 1), 0);
    EXPECT_EQ(vimbro_receiver_file(receiver, nullptr), 0);
  }
  EXPECT_EQ(files, 1u);
  // The call of next that ended the loop let go of the file, although the receiver itself still
  // exists.
  EXPECT_EQ(vimbro_receiver_read_file(receiver, 0, out, 1), 0) << "after the next call of next";
  vimbro_receiver_destroy(receiver);
}

}  // namespace
