// The C interface against the C++ one it wraps: the same text and the same events for random
// chunks and buffers, and every kind of misuse refused with nothing taken, written or dropped.
#include "vimbro/c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "channels.h"
#include "part_texts.h"
#include "repair_store.h"
#include "tempdir.h"
#include "vimbro/decoder.h"
#include "vimbro/encoder.h"
#include "vimbro/format.h"
#include "vimbro/names.h"
#include "vimbro/repair.h"

namespace {

// Filler put into output buffers before a call. It is not the zero byte, so a stray terminator
// written where nothing should go shows up as a change.
constexpr char kGuard = '\x5a';

// Makes an encoder for a name that must be good; the caller owns it and has to destroy it. The
// error starts as VIMBRO_NO_MEMORY so that the check for VIMBRO_OK proves that a successful create
// sets it. The checks are EXPECT because gtest's ASSERT macros need a function that returns void.
vimbro_encoder* encoder_for(std::string_view name) {
  vimbro_error error = VIMBRO_NO_MEMORY;
  vimbro_encoder* encoder = vimbro_encoder_create(name.data(), name.size(), &error);
  EXPECT_NE(encoder, nullptr) << name;
  EXPECT_EQ(error, VIMBRO_OK);
  return encoder;
}

// Encodes through the C calls in random chunks into buffers of random capacities (0 included),
// each followed by guard bytes that must stay untouched.
std::string encode_in_chunks(std::string_view name, std::string_view bytes, std::mt19937& random,
                             std::size_t longest_chunk, std::size_t largest_buffer) {
  // The bounds have to be at least 1: a longest_chunk of 0 would divide by zero below, and a
  // largest_buffer of 0 would give each call an empty buffer, so that the text could not go out
  // and the loops would not end.
  vimbro_encoder* encoder = encoder_for(name);
  std::string text;
  auto buffer = [&] {
    // Gives 0 to largest_buffer, both included. A capacity of 0 makes the call report a full
    // output without progress; the loop goes on because a later draw gives room.
    const std::size_t capacity = random() % (largest_buffer + 1);
    return std::vector<char>(capacity + 8, kGuard);
  };
  // Takes the capacity back from the vector's size, which is 8 more, checks the 8 guard bytes
  // behind it and keeps just the bytes that the call says it wrote. It runs after each call, so an
  // overrun is tied to the call that made it.
  auto keep = [&](const std::vector<char>& out, std::size_t written) {
    const std::size_t capacity = out.size() - 8;
    EXPECT_LE(written, capacity);
    for (std::size_t i = capacity; i < out.size(); ++i)
      EXPECT_EQ(out[i], kGuard) << "written past the buffer";
    text.append(out.data(), written);
  };
  for (std::size_t at = 0; at < bytes.size();) {
    // A chunk has 1 to longest_chunk bytes and is cut to what remains, so `at` moves on each time
    // and ends exactly at the size. With no bytes the loop does not run, and the whole text then
    // has to come from the finish calls.
    const std::size_t chunk = std::min<std::size_t>(1 + random() % longest_chunk, bytes.size() - at);
    std::string_view rest = bytes.substr(at, chunk);
    for (;;) {
      std::vector<char> out = buffer();
      // Set to 99 rather than 0, so that a call which leaves them unset is not taken for one that
      // consumed and wrote nothing.
      std::size_t consumed = 99, written = 99;
      const vimbro_status status =
          vimbro_encode(encoder, rest.data(), rest.size(), out.data(), out.size() - 8, &consumed, &written);
      keep(out, written);
      EXPECT_LE(consumed, rest.size());
      // A full output may come after part of the input was taken. The next call gets just what is
      // left; handing over the whole chunk again would encode its start twice.
      rest.remove_prefix(consumed);
      if (status == VIMBRO_DONE) break;
      EXPECT_EQ(status, VIMBRO_OUTPUT_FULL);
    }
    at += chunk;
  }
  // VIMBRO_DONE ended the inner loop without a look at `rest`. This total is what shows that no
  // chunk was reported done with bytes left over.
  EXPECT_EQ(vimbro_encoder_bytes_in(encoder), bytes.size());
  // Finishing may need several buffers as well. It takes no input, so it is simply called again
  // until it is done, and its output is appended to the same text.
  for (;;) {
    std::vector<char> out = buffer();
    std::size_t written = 99;
    const vimbro_status status = vimbro_finish(encoder, out.data(), out.size() - 8, &written);
    keep(out, written);
    if (status == VIMBRO_DONE) break;
    EXPECT_EQ(status, VIMBRO_OUTPUT_FULL);
  }
  EXPECT_EQ(vimbro_encoder_finished(encoder), 1);
  vimbro_encoder_destroy(encoder);
  return text;
}

// The lengths sit on both sides of the borders of a body line, which holds 51 bytes: 50, 51 and 52
// around one line, 101 to 103 around two. The buffers of 69, 70 and 71 do the same for the 70
// characters that such a line takes with its line end. The generator has a fixed seed and runs on
// from one combination to the next, so the cuts differ between them yet a failure can be repeated.
TEST(CEncoder, EveryChunkingGivesTheTextOfTheCppLibrary) {
  std::mt19937 random(31);
  for (std::size_t n : {0, 1, 2, 3, 50, 51, 52, 101, 102, 103, 1000, 20000}) {
    const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 3);
    const std::string expected = *vimbro::encode("c.bin", bytes);
    for (std::size_t longest : {1, 7, 51, 52, 5000})
      for (std::size_t largest : {1, 69, 70, 71, 4096})
        ASSERT_EQ(encode_in_chunks("c.bin", bytes, random, longest, largest), expected)
            << n << " bytes, chunks up to " << longest << ", buffers up to " << largest;
  }
}

// The C++ encoder is asked for sizes but is given no bytes, so it stays fresh throughout. That
// makes it the measure for the C encoder both before its first call and after its reset.
TEST(CEncoder, SizesNameAndResetAreTheCppLibrarys) {
  vimbro_encoder* c = encoder_for("sizes.bin");
  std::optional<vimbro::Encoder> cpp = vimbro::Encoder::create("sizes.bin");
  size_t name_size = 0;
  const char* name = vimbro_encoder_name(c, &name_size);
  EXPECT_EQ(std::string_view(name, name_size), "sizes.bin");
  for (std::size_t n : {0, 1, 50, 51, 52, 1000})
    EXPECT_EQ(vimbro_encode_size(c, n), cpp->encode_size(n)) << n;
  EXPECT_EQ(vimbro_finish_size(c), cpp->finish_size());
  // Room for what 60 bytes may need, though one byte is encoded: the call below has to finish in
  // one go, header included, and not stop at a full output.
  std::string out(vimbro_encode_size(c, 60), '\0');
  size_t consumed = 0, written = 0;
  ASSERT_EQ(vimbro_encode(c, "x", 1, out.data(), out.size(), &consumed, &written), VIMBRO_DONE);
  EXPECT_EQ(vimbro_encoder_bytes_in(c), 1u);
  // Bytes were taken and the header is out by now. Reset has to bring back both the count of 0 and
  // the header still to come, which the finish size includes.
  vimbro_encoder_reset(c);
  EXPECT_EQ(vimbro_encoder_bytes_in(c), 0u);
  EXPECT_EQ(vimbro_finish_size(c), cpp->finish_size()) << "a reset encoder writes its header again";
  vimbro_encoder_destroy(c);
}

// Every call that must refuse: nothing taken, nothing written, and the encoder still able to
// write its whole text afterwards.
TEST(CEncoder, MisuseIsRefusedAndChangesNothing) {
  // One kind of misuse: the words for a failure, and a call that replaces one argument with NULL
  // and passes the others on. The lambdas share one signature so that the loop below can treat
  // encode and finish alike.
  struct Case {
    const char* what;
    std::function<vimbro_status(vimbro_encoder*, char* out, std::size_t* consumed, std::size_t* written)>
        call;
  };
  // Each entry has a single fault, so a refusal can have no other cause. The sizes beside the NULL
  // pointers are not 0 on purpose: a NULL buffer of size 0 is no misuse, as the end of this test
  // shows.
  const std::vector<Case> cases = {
      {"NULL encoder", [](vimbro_encoder*, char* out, std::size_t* c,
                          std::size_t* w) { return vimbro_encode(nullptr, "abc", 3, out, 100, c, w); }},
      {"NULL input with a size", [](vimbro_encoder* e, char* out, std::size_t* c,
                                    std::size_t* w) { return vimbro_encode(e, nullptr, 3, out, 100, c, w); }},
      {"NULL output with a capacity",
       [](vimbro_encoder* e, char*, std::size_t* c, std::size_t* w) {
         return vimbro_encode(e, "abc", 3, nullptr, 100, c, w);
       }},
      {"NULL consumed", [](vimbro_encoder* e, char* out, std::size_t*,
                           std::size_t* w) { return vimbro_encode(e, "abc", 3, out, 100, nullptr, w); }},
      {"NULL written", [](vimbro_encoder* e, char* out, std::size_t* c,
                          std::size_t*) { return vimbro_encode(e, "abc", 3, out, 100, c, nullptr); }},
      {"finish on a NULL encoder", [](vimbro_encoder*, char* out, std::size_t*,
                                      std::size_t* w) { return vimbro_finish(nullptr, out, 100, w); }},
      {"finish with a NULL output and a capacity",
       [](vimbro_encoder* e, char*, std::size_t*, std::size_t* w) {
         return vimbro_finish(e, nullptr, 100, w);
       }},
      {"finish with a NULL written", [](vimbro_encoder* e, char* out, std::size_t*,
                                        std::size_t*) { return vimbro_finish(e, out, 100, nullptr); }},
  };
  for (const Case& c : cases) {
    // A new encoder for each case, so that the state one call may have left behind cannot hide or
    // cause the result of the next.
    vimbro_encoder* encoder = encoder_for("m");
    std::vector<char> out(100, kGuard);
    // 77 marks a count that was not touched. After a refusal a count may be 0 or still 77, for
    // instance where NULL was passed in its place; another value, such as 3 for "abc", would claim
    // that something was taken or written.
    std::size_t consumed = 77, written = 77;
    EXPECT_EQ(c.call(encoder, out.data(), &consumed, &written), VIMBRO_REFUSED) << c.what;
    EXPECT_TRUE(consumed == 0 || consumed == 77) << c.what;
    EXPECT_TRUE(written == 0 || written == 77) << c.what;
    EXPECT_EQ(std::string(out.data(), out.size()), std::string(100, kGuard)) << c.what << ": wrote";
    // Checked on the encoder of the case even where the call was given NULL instead: with no bytes
    // counted and not finished, it is as it was when created.
    EXPECT_EQ(vimbro_encoder_bytes_in(encoder), 0u) << c.what;
    EXPECT_EQ(vimbro_encoder_finished(encoder), 0) << c.what;
    vimbro_encoder_destroy(encoder);
  }
  // The text after a refused call is the whole text: the refusal took nothing.
  vimbro_encoder* encoder = encoder_for("m");
  // Follows one encoder through refusal, encoding, finish, refusal again and reset. The steps
  // depend on each other, which is why those that produce text are ASSERTs.
  std::size_t consumed = 0, written = 0;
  char out[256];
  EXPECT_EQ(vimbro_encode(encoder, nullptr, 3, out, sizeof out, &consumed, &written), VIMBRO_REFUSED);
  std::string text;
  ASSERT_EQ(vimbro_encode(encoder, "abc", 3, out, sizeof out, &consumed, &written), VIMBRO_DONE);
  text.append(out, written);
  ASSERT_EQ(vimbro_finish(encoder, out, sizeof out, &written), VIMBRO_DONE);
  text.append(out, written);
  // The comparison with the whole text also covers the header: had the refused call marked it as
  // written, it would be lacking here.
  EXPECT_EQ(text, *vimbro::encode("m", "abc"));
  // Once finished, both calls refuse, and a NULL buffer of 0 bytes is no misuse but still no room.
  EXPECT_EQ(vimbro_encode(encoder, "abc", 3, out, sizeof out, &consumed, &written), VIMBRO_REFUSED);
  // After a finish the refused calls do set their counts to 0, so a caller who adds them up
  // without a look at the status adds nothing.
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(vimbro_finish(encoder, out, sizeof out, &written), VIMBRO_REFUSED);
  EXPECT_EQ(written, 0u);
  // Reset opens a finished encoder for a new text. The two calls after it have no room at all, so
  // the header keeps them from being done, even the one without input.
  vimbro_encoder_reset(encoder);
  EXPECT_EQ(vimbro_encode(encoder, nullptr, 0, nullptr, 0, &consumed, &written), VIMBRO_OUTPUT_FULL)
      << "the header is still to be written";
  EXPECT_EQ(vimbro_encode(encoder, "abc", 3, nullptr, 0, &consumed, &written), VIMBRO_OUTPUT_FULL);
  // With the header still waiting, none of the three bytes is taken; the caller can offer the same
  // input again.
  EXPECT_EQ(consumed, 0u);
  vimbro_encoder_destroy(encoder);

  // The queries on a NULL encoder say "empty".
  size_t size = 5;
  // The name query needs the place for the size: with it a NULL encoder gives an empty string and
  // size 0, without it the answer is NULL. A NULL encoder counts as finished, and its sizes are 0.
  EXPECT_STREQ(vimbro_encoder_name(nullptr, &size), "");
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(vimbro_encoder_name(nullptr, nullptr), nullptr);
  EXPECT_EQ(vimbro_encoder_finished(nullptr), 1);
  EXPECT_EQ(vimbro_encode_size(nullptr, 100), 0u);
  EXPECT_EQ(vimbro_finish_size(nullptr), 0u);
  EXPECT_EQ(vimbro_encoder_bytes_in(nullptr), 0u);
  vimbro_encoder_reset(nullptr);
  vimbro_encoder_destroy(nullptr);
}

// Both sides of the length limit are tried: kMaxNameLength bytes pass and one more fails. A name
// is one line of the header, so line breaks and a zero byte are refused, and so are names that are
// empty or blank throughout. The C create, the C query and the C++ query have to agree on each.
TEST(CEncoder, CreateTakesHeaderNamesOnly) {
  const std::string longest(vimbro::kMaxNameLength, 'n');
  const struct {
    std::string name;
    bool good;
  } cases[] = {
      {"a", true},
      {"x y.bin", true},
      {std::string("\xc3\x9c.txt"), true},
      {longest, true},
      {"", false},
      {"  \t", false},
      {"a\nb", false},
      {"a\rb", false},
      {std::string("a\0b", 3), false},
      {longest + "n", false},
  };
  for (const auto& c : cases) {
    // Starts as VIMBRO_OK so that a bad name has to change it. The name goes in with its size, not
    // as a C string: "a\0b" would otherwise end after the "a" and pass.
    vimbro_error error = VIMBRO_OK;
    vimbro_encoder* encoder = vimbro_encoder_create(c.name.data(), c.name.size(), &error);
    EXPECT_EQ(encoder != nullptr, c.good) << c.name.size();
    EXPECT_EQ(error, c.good ? VIMBRO_OK : VIMBRO_BAD_NAME) << c.name.size();
    EXPECT_EQ(vimbro_is_header_name(c.name.data(), c.name.size()), c.good ? 1 : 0);
    EXPECT_EQ(vimbro::is_header_name(c.name), c.good) << "the C++ library agrees";
    // For the bad names this is a NULL encoder, which destroy accepts.
    vimbro_encoder_destroy(encoder);
  }
  EXPECT_EQ(vimbro_encoder_create(nullptr, 3, nullptr), nullptr) << "no error pointer is needed";
  EXPECT_EQ(vimbro_is_header_name(nullptr, 3), 0);
  EXPECT_EQ(vimbro_is_header_name(nullptr, 0), 0);
}

// One event as a comparable record; the bytes of a run of bytes events are joined.
struct Record {
  int kind;
  std::size_t line;
  std::string detail;  // the name, the bytes or the fault's words
  // Compares all three members; a member added to the record joins the comparison by itself.
  bool operator==(const Record&) const = default;
};

// Used by gtest when a comparison fails. It prints the length of the detail and not the detail,
// which can be thousands of raw bytes.
std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << r.kind << "@" << r.line << ":" << r.detail.size();
}

// How bytes are split into events depends on the chunks and the buffer, so neighbours are merged:
// three events of one byte and one event of three bytes give the same record. An event of another
// kind in between starts a new record, which keeps the order of events under test.
void add(std::vector<Record>& records, int kind, std::size_t line, std::string_view detail) {
  if (kind == VIMBRO_EVENT_BYTES && !records.empty() && records.back().kind == VIMBRO_EVENT_BYTES)
    records.back().detail += detail;
  else
    records.push_back({kind, line, std::string(detail)});
}

// A section's repairs as one comparable string: every field and the words.
std::string repairs_record(std::string_view frame, std::size_t cut_width, bool byte_order_mark,
                           bool space_stuffing, bool character_references, std::string_view words) {
  // For a text cut at 60 and then quoted this gives: frame[> ] cut 60: quoted with "> ", lines cut
  // at 60. The brackets make blanks at the end of a frame visible in a failure message.
  std::string record = "frame[";
  record += frame;
  record += "] cut ";
  record += std::to_string(cut_width);
  record += byte_order_mark ? " bom" : "";
  record += space_stuffing ? " stuffed" : "";
  record += character_references ? " references" : "";
  record += ": ";
  record += words;
  return record;
}

std::string cpp_repairs(const vimbro::Decoder& decoder) {
  // Taken from the decoder as it stands, so the moment of the call matters: at a section's start
  // the later repairs may not be known yet.
  const vimbro::Repairs r = decoder.repairs();
  return repairs_record(r.frame(), r.cut_width, r.byte_order_mark, r.space_stuffing, r.character_references,
                        vimbro::describe(r));
}

// The C call's repairs and words, asked for their length first as a caller would.
std::string c_repairs(const vimbro_decoder* decoder) {
  // The first call has no room and returns the length without the zero byte, hence the buffer of
  // length + 1. The second has to return the same length and end the words with a zero byte, which
  // is dropped again before the comparison.
  vimbro_repairs r;
  const std::size_t length = vimbro_decoder_repairs(decoder, &r, nullptr, 0);
  std::string words(length + 1, kGuard);
  EXPECT_EQ(vimbro_decoder_repairs(decoder, &r, words.data(), words.size()), length);
  EXPECT_EQ(words[length], '\0');
  words.resize(length);
  // The frame is an array with a length beside it; the length is checked here because the view
  // below trusts it.
  EXPECT_LE(r.frame_length, std::size_t{VIMBRO_MAX_FRAME});
  return repairs_record(std::string_view(r.frame, r.frame_length), r.cut_width, r.byte_order_mark != 0,
                        r.space_stuffing != 0, r.character_references != 0, words);
}

// A section's end as one comparable string: its repairs, and what its envelope checked.
std::string end_record(std::string_view repairs, int check, std::size_t check_line) {
  return std::string(repairs) + " check " + std::to_string(check) + "@" + std::to_string(check_line);
}

// A fault as one comparable string: its whole words, and its numbers.
std::string fault_record(std::string_view words, std::size_t width, std::uint64_t decoded,
                         std::uint64_t encoded, std::uint64_t first, std::uint64_t last,
                         std::uint64_t count) {
  // Appends the numbers after the words, separated by blanks, whatever the kind of fault. A number
  // that the words leave out is thereby compared too, and has to agree between the libraries even
  // where it has no meaning for that fault.
  std::string record(words);
  for (const std::uint64_t number : {std::uint64_t{width}, decoded, encoded, first, last, count}) {
    record += ' ';
    record += std::to_string(number);
  }
  return record;
}

// The C++ decoder's events for the whole text at once; a section's start and end carry its
// repairs as they stand then.
std::vector<Record> cpp_records(std::string_view text) {
  // Takes the simplest path through the decoder, one feed and one finish before the first event,
  // and so gives the reference for the chunked runs of c_records. The size of its buffer does not
  // show in the result, since add() joins bytes events.
  vimbro::Decoder decoder;
  std::vector<Record> records;
  std::vector<char> out(1 << 16);
  EXPECT_TRUE(decoder.feed(text));
  decoder.finish();
  // The event is fetched inside the condition, and the finished event ends the loop without a
  // record. The end of input was told beforehand, so the decoder has no reason to wait for more
  // text.
  for (vimbro::Event e; (e = decoder.next(out.data(), out.size())).kind != vimbro::EventKind::kFinished;) {
    const int kind = static_cast<int>(e.kind);
    if (e.kind == vimbro::EventKind::kSectionStart)
      add(records, kind, e.line, std::string(decoder.name()) + " " + cpp_repairs(decoder));
    if (e.kind == vimbro::EventKind::kBytes) add(records, kind, 0, std::string_view(out.data(), e.size));
    if (e.kind == vimbro::EventKind::kSectionEnd)
      add(records, kind, e.line, end_record(cpp_repairs(decoder), static_cast<int>(e.check), e.check_line));
    if (e.kind == vimbro::EventKind::kFault) {
      // The record uses the fault's own line, as c_records does, which also checks that the C
      // event repeats that line.
      const vimbro::Fault& f = e.fault;
      add(records, kind, f.line,
          fault_record(vimbro::describe(f), f.width, f.decoded_size, f.encoded_size, f.first_missing,
                       f.last_missing, f.section_count));
    }
  }
  return records;
}

// The C words for a problem and its detail alone, without a decoder: the length is asked for
// first, then the words are fetched into a buffer with one more byte for the terminator.
std::string described(const vimbro_fault& fault) {
  const std::size_t length = vimbro_describe(fault.problem, fault.detail, nullptr, 0);
  std::string words(length + 1, '\0');
  EXPECT_EQ(vimbro_describe(fault.problem, fault.detail, words.data(), words.size()), length);
  words.resize(length);
  return words;
}

std::vector<Record> c_records(std::string_view text, std::mt19937& random, std::size_t longest_chunk,
                              std::size_t capacity) {
  // Created without a place for the error, which is optional. The decoder lives for one text and
  // is destroyed at the end of this function.
  vimbro_decoder* decoder = vimbro_decoder_create(nullptr);
  EXPECT_NE(decoder, nullptr);
  std::vector<Record> records;
  std::vector<char> out(capacity + 8, kGuard);
  // Hands on events until the decoder wants more text or has finished, and returns which of the
  // two it was, so that the caller can check that it stopped for the right reason. The guard bytes
  // are checked after every event, also those that should write nothing to the buffer.
  auto drain = [&] {
    for (;;) {
      vimbro_event event;
      const vimbro_event_kind kind = vimbro_decoder_next(decoder, out.data(), capacity, &event);
      EXPECT_EQ(kind, event.kind);
      for (std::size_t i = capacity; i < out.size(); ++i)
        EXPECT_EQ(out[i], kGuard) << "written past the buffer";
      std::size_t name_size = 0;
      const char* name = vimbro_decoder_name(decoder, &name_size);
      switch (kind) {
        case VIMBRO_EVENT_NEED_INPUT:
        case VIMBRO_EVENT_FINISHED:
          return kind;
        case VIMBRO_EVENT_SECTION_START:
          add(records, kind, event.line, std::string(name, name_size) + " " + c_repairs(decoder));
          break;
        case VIMBRO_EVENT_BYTES:
          // An event of bytes has to carry at least one: an empty one would tell a caller nothing,
          // and add() would hide it by joining.
          EXPECT_GT(event.size, 0u);
          EXPECT_LE(event.size, capacity);
          add(records, kind, 0, std::string_view(out.data(), event.size));
          break;
        case VIMBRO_EVENT_SECTION_END: {
          // 99 stands for "not set": a check that leaves the line alone then differs from the C++
          // record.
          std::size_t check_line = 99;
          const vimbro_check check = vimbro_decoder_check(decoder, &check_line);
          add(records, kind, event.line, end_record(c_repairs(decoder), check, check_line));
          break;
        }
        case VIMBRO_EVENT_FAULT: {
          EXPECT_EQ(event.line, event.fault.line);
          // The whole words, asked for their length first; the problem's detail alone says as
          // much wherever it is all the words need.
          std::string words(vimbro_decoder_describe(decoder, nullptr, 0) + 1, kGuard);
          // The inner call fills the string and returns the length without the zero byte; the
          // resize then cuts that byte off. The string was made one longer for it.
          words.resize(vimbro_decoder_describe(decoder, words.data(), words.size()));
          const vimbro_problem problem = event.fault.problem;
          // These three problems are left out because their words also use a width, the sizes or
          // the section numbers, which vimbro_describe is not given. For the others the problem
          // and its detail must give the same words as the decoder.
          if (problem != VIMBRO_BAD_CUT_LINE && problem != VIMBRO_SIZE_MISMATCH &&
              problem != VIMBRO_SECTIONS_MISSING) {
            EXPECT_EQ(described(event.fault), words);
          }
          // Started at 9 so that a call which skips a number for a fault that does not use it is
          // noticed: the C++ fault supplies the value expected for each of them.
          std::uint64_t decoded = 9, encoded = 9, first = 9, last = 9, count = 9;
          vimbro_decoder_fault_sizes(decoder, &decoded, &encoded);
          vimbro_decoder_fault_sections(decoder, &first, &last, &count);
          add(records, kind, event.fault.line,
              fault_record(words, vimbro_decoder_fault_width(decoder), decoded, encoded, first, last, count));
          break;
        }
      }
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % longest_chunk, text.size() - at);
    EXPECT_EQ(vimbro_decoder_feed(decoder, text.data() + at, chunk), 1);
    // Each piece has to be drained before the next feed, since a decoder refuses text while an
    // earlier piece is unread. Stopping for input with nothing unread shows that a cut in mid-line
    // is held over by the decoder itself.
    EXPECT_EQ(drain(), VIMBRO_EVENT_NEED_INPUT);
    EXPECT_EQ(vimbro_decoder_unread(decoder), 0u);
    at += chunk;
  }
  // What the decoder can tell only at the end of the text, such as a section cut short, comes out
  // in this last drain. A text that stopped early would show up here as a difference in the
  // records.
  vimbro_decoder_finish(decoder);
  EXPECT_EQ(drain(), VIMBRO_EVENT_FINISHED);
  vimbro_decoder_destroy(decoder);
  return records;
}

// A text after a channel: cut at 60, then quoted with "> ", and so on (testkit/channels.h).
std::string through_channel(std::string_view text,
                            const std::function<void(testkit::ChannelText&)>& channel) {
  // The steps of a channel work on lines, not on the raw string, so the text is taken apart,
  // changed and joined again with the line ends of mail.
  testkit::ChannelText lines = testkit::channel_text(text);
  channel(lines);
  return testkit::joined(lines, "\r\n");
}

// Good sections, damaged ones of every kind, sections repaired, and text around them.
std::vector<std::string> sample_texts() {
  std::vector<std::string> texts;
  // Repaired: quoted and cut, stuffed, escaped and with a mark, and a quoted one cut short.
  const std::string repaired = *vimbro::encode("r.bin", testkit::random_bytes(700, 5));
  // (Strings are built piece by piece: g++ 12 warns wrongly of an overlap in a + b in Release.)
  std::string reply = "Hi\r\n";
  // Cut first and quoted second, as a mailer that wraps and a reply that follows would do: the
  // width of 60 is that of the line without its quote mark.
  reply += through_channel(repaired, [](testkit::ChannelText& t) {
    testkit::cut(t, 60);
    testkit::quote(t, "> ");
  });
  // The same section follows untouched, so the decoder has to drop the frame and the cut of the
  // first when the second begins.
  reply += "\r\n";
  reply += repaired;
  texts.push_back(reply);
  texts.push_back(through_channel(repaired, [](testkit::ChannelText& t) {
    testkit::stuff(t);
    testkit::escape(t);
    testkit::add_byte_order_mark(t);
  }));
  const std::string quoted =
      through_channel(repaired, [](testkit::ChannelText& t) { testkit::quote(t, ">"); });
  // Half of a quoted section: the fault for the missing end arises while a frame is in force.
  texts.push_back(quoted.substr(0, quoted.size() / 2));
  for (std::size_t n : {0, 1, 2, 51, 52, 103, 1000}) {
    std::string name = "f";
    name += std::to_string(n);
    const std::string good = *vimbro::encode(name, testkit::random_bytes(n, static_cast<unsigned>(n)));
    // A good section twice in something like a mail, with a header before, a signature line
    // between them and a line end after. Text outside the sections must not turn into bytes or
    // faults that differ between the libraries.
    texts.push_back("Subject: x\r\n\r\n" + good + "\r\n-- \r\n" + good + "\n");
    // The step is a fifth of the length plus one, which gives at most five places spread over the
    // section. Odd places get a "!", even ones a line break, so that both a wrong character and a
    // broken line occur.
    for (std::size_t at = 11; at < good.size(); at += good.size() / 5 + 1) {
      std::string damaged = good;
      damaged[at] = at % 2 ? '!' : '\n';
      // The good section behind the damaged one shows whether both interfaces find their way back
      // after a fault in the same manner.
      texts.push_back(damaged + "\r\n" + good);
    }
    texts.push_back(good.substr(0, good.size() / 2));  // cut short
  }
  texts.emplace_back("no section here\r\n");
  // The shortest shapes and the limits: a section without body lines, then a name and a body line
  // that are each one character longer than the library allows.
  texts.push_back("+++ZQFile: n\r\n+++ZQBegin+++\r\n+++ZQEnd+++");
  texts.push_back("+++ZQFile: " + std::string(vimbro::kMaxNameLength + 1, 'n') + "\r\n");
  texts.push_back("+++ZQFile: x\r\n+++ZQBegin+++\r\n" + std::string(vimbro::kMaxLine + 1, '0') + "\r\n");
  return texts;
}

// Each text runs through 20 combinations of chunk and buffer. Chunks of one character put a cut at
// every place of the text, line ends included; the chunk of 100000 allows long pieces. A buffer of
// one byte is the least with which the decoder can hand out bytes at all.
TEST(CDecoder, EveryChunkingAndBufferGivesTheEventsOfTheCppLibrary) {
  std::mt19937 random(32);
  for (const std::string& text : sample_texts()) {
    const std::vector<Record> expected = cpp_records(text);
    for (std::size_t longest : {1, 3, 70, 1000, 100000})
      for (std::size_t capacity :
           {std::size_t{1}, std::size_t{50}, vimbro::kDecodeBufferSize, std::size_t{4096}})
        ASSERT_EQ(c_records(text, random, longest, capacity), expected)
            << text.size() << " bytes of text, chunks up to " << longest << ", buffer " << capacity;
  }
}

// The order of the steps matters, because each refusal is tried in a known state of the same
// decoder: fresh, with unread text, inside a section, stopped, reset, and finished.
TEST(CDecoder, MisuseIsRefused) {
  vimbro_decoder* decoder = vimbro_decoder_create(nullptr);
  ASSERT_NE(decoder, nullptr);
  const std::string text = *vimbro::encode("a", "hello");
  EXPECT_EQ(vimbro_decoder_feed(decoder, nullptr, 3), 0) << "NULL text with a size";
  EXPECT_EQ(vimbro_decoder_unread(decoder), 0u);
  EXPECT_EQ(vimbro_decoder_feed(decoder, nullptr, 0), 1) << "an empty piece is taken";
  ASSERT_EQ(vimbro_decoder_feed(decoder, text.data(), text.size()), 1);
  EXPECT_EQ(vimbro_decoder_feed(decoder, "more", 4), 0) << "while the piece before is unread";
  // The refused piece was not added: the unread count is still that of the first text alone.
  EXPECT_EQ(vimbro_decoder_unread(decoder), text.size());
  // Not 0 to begin with, so that the answer for "no name yet" is seen to set it. Without a place
  // for the size the query returns NULL, not an empty string.
  size_t size = 1;
  EXPECT_EQ(vimbro_decoder_name(decoder, nullptr), nullptr);
  EXPECT_STREQ(vimbro_decoder_name(decoder, &size), "");
  EXPECT_EQ(size, 0u);

  char out[64];
  vimbro_event event;
  EXPECT_EQ(vimbro_decoder_next(decoder, out, sizeof out, &event), VIMBRO_EVENT_SECTION_START);
  const char* name = vimbro_decoder_name(decoder, &size);
  EXPECT_EQ(std::string_view(name, size), "a");
  // No room: a fault that stops the decoder, which then refuses more text.
  EXPECT_EQ(vimbro_decoder_next(decoder, out, 0, &event), VIMBRO_EVENT_FAULT);
  // This fault is about the call, not the text, so its line is 0. It also differs from a mere wait
  // for room: the next event is the finish, even with a good buffer.
  EXPECT_EQ(event.fault.problem, VIMBRO_NO_BUFFER);
  EXPECT_EQ(event.fault.line, 0u);
  EXPECT_EQ(vimbro_decoder_next(decoder, out, sizeof out, &event), VIMBRO_EVENT_FINISHED);
  // A reset also throws away the text that was left unread when the decoder stopped; otherwise the
  // next feed would be refused.
  vimbro_decoder_reset(decoder);
  EXPECT_EQ(vimbro_decoder_unread(decoder), 0u);

  // A NULL buffer and a NULL event stop it the same way; reset() starts it anew.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(vimbro_decoder_feed(decoder, text.data(), text.size()), 1);
    if (round == 0)
      EXPECT_EQ(vimbro_decoder_next(decoder, nullptr, 64, &event), VIMBRO_EVENT_FAULT);
    else
      EXPECT_EQ(vimbro_decoder_next(decoder, out, sizeof out, nullptr), VIMBRO_EVENT_FAULT);
    // The empty piece that a working decoder accepts, as seen above, is refused here. This tells a
    // stopped decoder from one that merely has nothing to read.
    EXPECT_EQ(vimbro_decoder_feed(decoder, nullptr, 0), 0) << round << ": a stopped decoder takes nothing";
    EXPECT_EQ(vimbro_decoder_next(decoder, out, sizeof out, &event), VIMBRO_EVENT_FINISHED) << round;
    vimbro_decoder_reset(decoder);
  }
  // After finish(), feed refuses.
  vimbro_decoder_finish(decoder);
  EXPECT_EQ(vimbro_decoder_feed(decoder, "x", 1), 0);
  EXPECT_EQ(vimbro_decoder_next(decoder, out, sizeof out, &event), VIMBRO_EVENT_FAULT);
  // The decoder was reset, so the sections of the earlier rounds do not count: with no text fed
  // since, the end is a fault for want of a section, and the finish comes after it.
  EXPECT_EQ(event.fault.problem, VIMBRO_NO_SECTION);
  EXPECT_EQ(vimbro_decoder_next(decoder, out, sizeof out, &event), VIMBRO_EVENT_FINISHED);
  vimbro_decoder_destroy(decoder);

  // A NULL decoder is empty.
  EXPECT_EQ(vimbro_decoder_feed(nullptr, "x", 1), 0);
  // Even without a decoder the event is filled in when there is a place for it, so that a caller
  // who looks at the event and not at the return value also ends its loop.
  EXPECT_EQ(vimbro_decoder_next(nullptr, out, sizeof out, &event), VIMBRO_EVENT_FINISHED);
  EXPECT_EQ(event.kind, VIMBRO_EVENT_FINISHED);
  EXPECT_EQ(vimbro_decoder_next(nullptr, out, sizeof out, nullptr), VIMBRO_EVENT_FINISHED);
  EXPECT_STREQ(vimbro_decoder_name(nullptr, &size), "");
  EXPECT_EQ(vimbro_decoder_unread(nullptr), 0u);
  EXPECT_EQ(vimbro_decoder_line(nullptr), 0u);
  EXPECT_EQ(vimbro_decoder_sections(nullptr), 0u);
  vimbro_decoder_finish(nullptr);
  vimbro_decoder_reset(nullptr);
  vimbro_decoder_destroy(nullptr);
}

// The repairs of each channel, with their words as vimbro-decode -c lists them, from the section's
// start (its frame and byte-order mark) and whole at its end; and every kind of misuse refused.
TEST(CDecoder, RepairsAndTheirWordsAreTheCppLibrarys) {
  using testkit::ChannelText;
  struct Case {
    const char* words;
    std::function<void(ChannelText&)> channel;
  };
  // 61 bytes: one full body line and a short last one, so that a cut at 60 shows; the first byte
  // makes the body begin with ">", which stuffing and references change.
  std::string bytes = "8";
  bytes += testkit::random_bytes(60, 7);
  const std::string text = *vimbro::encode("hello.txt", bytes);
  const Case cases[] = {
      {"", [](ChannelText&) {}},
      {"quoted with \"> \"", [](ChannelText& t) { testkit::quote(t, "> "); }},
      {"indented by 4 blanks", [](ChannelText& t) { testkit::quote(t, "    "); }},
      {"indented by 1 tab", [](ChannelText& t) { testkit::quote(t, "\t"); }},
      {"lines cut at 60", [](ChannelText& t) { testkit::cut(t, 60); }},
      {"quoted with \"> \", lines cut at 60",
       [](ChannelText& t) {
         // The cut has to come before the quoting: the expected words give 60 as the width of the
         // lines inside the frame.
         testkit::cut(t, 60);
         testkit::quote(t, "> ");
       }},
      {"byte-order mark", [](ChannelText& t) { testkit::add_byte_order_mark(t); }},
      {"space-stuffed", [](ChannelText& t) { testkit::stuff(t); }},
      {"character references undone", [](ChannelText& t) { testkit::escape(t); }},
      {"quoted with \">\", lines cut at 40, space-stuffed, character references undone, byte-order mark",
       [](ChannelText& t) {
         // Applied from the inside out: the lines are changed first, the quote mark goes around
         // them and the byte-order mark comes before everything. The words list the repairs in an
         // order of their own, which does not follow the order of the channel.
         testkit::cut(t, 40);
         testkit::stuff(t);
         testkit::escape(t);
         testkit::quote(t, ">");
         testkit::add_byte_order_mark(t);
       }},
  };
  for (const Case& c : cases) {
    ChannelText lines = testkit::channel_text(text);
    c.channel(lines);
    // Guards the test itself: a channel that changes nothing, for example a cut wider than every
    // line, would let the case pass without testing a repair. The case with empty words is the one
    // that has to leave the text alone.
    ASSERT_EQ(lines.stuffed || lines.referenced || lines.cut_width != 0 || lines.bom || !lines.frame.empty(),
              *c.words != '\0')
        << c.words << ": the fixture does not need the repair";
    const std::string changed = testkit::joined(lines, "\r\n");
    const vimbro::DecodedText whole = vimbro::decode(changed);
    ASSERT_EQ(whole.sections.size(), 1u) << c.words;
    // The words are checked on the C++ side first, so a failure further down points to the C
    // interface.
    ASSERT_EQ(vimbro::describe(whole.sections[0].repairs), c.words);

    vimbro_decoder* decoder = vimbro_decoder_create(nullptr);
    ASSERT_EQ(vimbro_decoder_feed(decoder, changed.data(), changed.size()), 1);
    vimbro_decoder_finish(decoder);
    char out[4096];
    vimbro_event event;
    ASSERT_EQ(vimbro_decoder_next(decoder, out, sizeof out, &event), VIMBRO_EVENT_SECTION_START);
    vimbro_repairs r;
    // Filled with a pattern so that fields which the call leaves alone are noticed. The call after
    // it has no room for words, and the repairs have to be filled in all the same.
    std::memset(&r, 0x5a, sizeof r);
    vimbro_decoder_repairs(decoder, &r, nullptr, 0);
    EXPECT_EQ(std::string_view(r.frame, r.frame_length), lines.frame)
        << c.words << ": the frame from the start";
    EXPECT_EQ(r.byte_order_mark, lines.bom ? 1 : 0) << c.words;
    // Passes over the bytes until another kind of event comes, which then has to be the section's
    // end. The repairs are complete from there on.
    while (vimbro_decoder_next(decoder, out, sizeof out, &event) == VIMBRO_EVENT_BYTES) {
    }
    ASSERT_EQ(event.kind, VIMBRO_EVENT_SECTION_END) << c.words;
    const std::string expected_words = c.words;
    EXPECT_EQ(c_repairs(decoder), repairs_record(lines.frame, lines.cut_width, lines.bom, lines.stuffed,
                                                 lines.referenced, expected_words));

    // The words fit only whole: one byte short, nothing is written.
    std::string small(expected_words.size(), kGuard);
    EXPECT_EQ(vimbro_decoder_repairs(decoder, &r, small.data(), small.size()), expected_words.size());
    EXPECT_EQ(small, std::string(expected_words.size(), kGuard)) << c.words;
    // Refused: no place for the repairs, a NULL buffer with room; nothing is written.
    std::string words(100, kGuard);
    // The return value is 0 here although the section has words in most cases: it marks a refusal
    // and is not their length.
    EXPECT_EQ(vimbro_decoder_repairs(decoder, nullptr, words.data(), words.size()), 0u);
    EXPECT_EQ(words, std::string(100, kGuard));
    vimbro_repairs untouched;
    std::memset(&untouched, 0x5a, sizeof untouched);
    // Both start from the same pattern, so that the comparison of their memory shows a write to
    // any field. A NULL buffer is fine with room 0, as above, but not with room 10.
    r = untouched;
    EXPECT_EQ(vimbro_decoder_repairs(decoder, &r, nullptr, 10), 0u);
    EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0) << "refused, yet written";
    // The repairs stay until the next section; reset() forgets them.
    EXPECT_EQ(vimbro_decoder_next(decoder, out, sizeof out, &event), VIMBRO_EVENT_FINISHED);
    EXPECT_EQ(c_repairs(decoder), repairs_record(lines.frame, lines.cut_width, lines.bom, lines.stuffed,
                                                 lines.referenced, expected_words));
    vimbro_decoder_reset(decoder);
    EXPECT_EQ(c_repairs(decoder), repairs_record("", 0, false, false, false, ""));
    vimbro_decoder_destroy(decoder);
  }
  // A NULL decoder is empty: no repairs, no words, and the zero byte when there is room.
  vimbro_repairs r;
  std::memset(&r, 0x5a, sizeof r);
  char words[4] = {kGuard, kGuard, kGuard, kGuard};
  // The pattern in the repairs and the words shows what is written for a NULL decoder: empty
  // repairs and a terminator, so that both can be used without a look at the return value.
  EXPECT_EQ(vimbro_decoder_repairs(nullptr, &r, words, sizeof words), 0u);
  EXPECT_EQ(words[0], '\0');
  EXPECT_EQ(repairs_record(std::string_view(r.frame, r.frame_length), r.cut_width, r.byte_order_mark != 0,
                           r.space_stuffing != 0, r.character_references != 0, ""),
            repairs_record("", 0, false, false, false, ""));
}

TEST(CDecoder, LinesAndSectionsAreCounted) {
  vimbro_decoder* decoder = vimbro_decoder_create(nullptr);
  // Two sections in their envelopes, of 5 lines and a trailer each.
  const std::string text = *vimbro::encode("a", "x") + *vimbro::encode("b", "y");
  ASSERT_EQ(vimbro_decoder_feed(decoder, text.data(), text.size()), 1);
  vimbro_decoder_finish(decoder);
  char out[64];
  vimbro_event event;
  while (vimbro_decoder_next(decoder, out, sizeof out, &event) != VIMBRO_EVENT_FINISHED) {
  }
  EXPECT_EQ(vimbro_decoder_sections(decoder), 2u);
  // 2 sections of 5 lines and a trailer make 2 * 6 = 12. The count runs over the whole text and
  // does not start again with the second section.
  EXPECT_EQ(vimbro_decoder_line(decoder), 12u);
  vimbro_decoder_destroy(decoder);
}

TEST(CHelpers, WordsAndNamesAreTheCppLibrarys) {
  // describe: the whole words and a zero byte, or nothing at all.
  for (int problem = VIMBRO_BAD_CHARACTER; problem < VIMBRO_PROBLEM_COUNT; ++problem) {
    // Both faults are built from the same problem with 17 as the detail, which the C call takes as
    // a plain argument. Going through the numbers of the enumeration also checks that both
    // libraries give them the same meaning.
    const vimbro_fault fault{static_cast<vimbro_problem>(problem), 4, 17};
    const std::string expected = vimbro::describe({static_cast<vimbro::Problem>(problem), 4, 17});
    EXPECT_EQ(described(fault), expected);
    std::string small(expected.size(), kGuard);
    // The size given is that of the words without their zero byte. The length comes back as usual,
    // but no shortened text is written that a caller could take for the whole.
    EXPECT_EQ(vimbro_describe(fault.problem, 17, small.data(), small.size()), expected.size());
    EXPECT_EQ(small, std::string(expected.size(), kGuard)) << "one byte short: nothing written";
  }
  // local_name: the tail of the name itself, or NULL.
  const std::string names[] = {"a.bin",
                               "../x",
                               "/etc/passwd",
                               "..\\y",
                               "C:\\DATA\\z",
                               "C:w",
                               "..",
                               ".",
                               "",
                               "dir/",
                               "a\x01",
                               "inv\xe2\x80\xae"
                               "fdp.exe",
                               "ok\xc3\x9c"};
  for (const std::string& name : names) {
    // Not 0, so that a refusal is seen to set it.
    std::size_t local_size = 99;
    const char* local = vimbro_local_name(name.data(), name.size(), &local_size);
    const std::optional<std::string> expected = vimbro::local_name(name);
    ASSERT_EQ(local != nullptr, expected.has_value()) << name;
    // A refused name has no pointer to compare, so the loop has to go on before the view below is
    // built from NULL.
    if (local == nullptr) {
      EXPECT_EQ(local_size, 0u);
      continue;
    }
    EXPECT_EQ(std::string_view(local, local_size), *expected) << name;
    // The result ends where the name ends, so it is a part of the caller's own buffer: nothing is
    // copied or to be freed, and it lasts just as long as the name does.
    EXPECT_EQ(local + local_size, name.data() + name.size()) << "a pointer into the name";
  }
  // Names that would show as others are refused as the library refuses them: the separators of
  // lines and paragraphs, and the characters that show as nothing.
  for (const std::string name : {"a\xe2\x80\xa8z", "a\xe2\x80\xa9z", "a\xe2\x80\x8bz", "a\xe2\x80\x8cz",
                                 "a\xe2\x80\x8dz", "a\xe2\x81\xa0z", "a\xef\xbb\xbfz"}) {
    std::size_t size = 99;
    // The name in the failure message goes through printable(), as these characters would not show
    // in a terminal.
    EXPECT_EQ(vimbro_local_name(name.data(), name.size(), &size), nullptr) << vimbro::printable(name);
    EXPECT_EQ(size, 0u);
  }
  std::size_t local_size = 0;
  EXPECT_EQ(vimbro_local_name(nullptr, 3, &local_size), nullptr);
  EXPECT_EQ(vimbro_local_name("a", 1, nullptr), nullptr);
  // printable
  const std::string odd = std::string("a\x1b[2J\xff\0z", 8);
  const std::string expected = vimbro::printable(odd);
  // One byte more than the words need, and the comparison includes that byte: it has to become the
  // terminator. The buffer without it, further down, must stay as it was.
  std::string out(expected.size() + 1, kGuard);
  EXPECT_EQ(vimbro_printable(odd.data(), odd.size(), out.data(), out.size()), expected.size());
  EXPECT_EQ(out, expected + '\0');
  std::string small(expected.size(), kGuard);
  EXPECT_EQ(vimbro_printable(odd.data(), odd.size(), small.data(), small.size()), expected.size());
  EXPECT_EQ(small, std::string(expected.size(), kGuard));
  EXPECT_EQ(vimbro_printable(nullptr, 3, out.data(), out.size()), 0u);
}

TEST(CEncoder, OptionsAreTheCppLibrarysAndBadOnesAreRefused) {
  const vimbro_encode_options defaults = vimbro_default_encode_options();
  EXPECT_EQ(defaults.check, 1);
  EXPECT_EQ(defaults.section, 1u);
  EXPECT_EQ(defaults.sections, 1u);
  const std::string bytes = testkit::random_bytes(1000, 12);
  // Without and with a check, as one section and as one of several, up to the largest number,
  // which has 20 digits and so gives the longest numbers that the text can hold.
  const vimbro_encode_options cases[] = {
      defaults, {0, 1, 1}, {1, 2, 3}, {0, 7, 9}, {1, UINT64_MAX, UINT64_MAX}};
  for (const vimbro_encode_options& options : cases) {
    vimbro_error error = VIMBRO_NO_MEMORY;
    vimbro_encoder* encoder = vimbro_encoder_create_with("opt", 3, &options, &error);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(error, VIMBRO_OK);
    // The buffer is exactly as large as the size function says. If that were too small by one
    // character, encode or finish would report a full output; if it were too large, the sum below
    // would not reach it.
    std::string text(vimbro_encoded_size_with(3, bytes.size(), &options), '\0');
    std::size_t consumed = 0, written = 0, finished = 0;
    EXPECT_EQ(
        vimbro_encode(encoder, bytes.data(), bytes.size(), text.data(), text.size(), &consumed, &written),
        VIMBRO_DONE);
    EXPECT_EQ(vimbro_finish(encoder, text.data() + written, text.size() - written, &finished), VIMBRO_DONE);
    EXPECT_EQ(written + finished, text.size()) << "the size said is the size written";
    vimbro_encoder_destroy(encoder);
    const vimbro::EncodeOptions cpp{options.check != 0, options.section, options.sections, false};
    EXPECT_EQ(text, *vimbro::encode("opt", bytes, cpp));
  }
  EXPECT_EQ(vimbro_encoded_size(3, 1000), vimbro_encoded_size_with(3, 1000, &defaults));
  // Sections count from 1, and a section cannot have a higher number than there are sections: 0 of
  // 1, 3 of 2 and 1 of 0 are refused.
  const vimbro_encode_options refused[] = {{1, 0, 1}, {1, 3, 2}, {0, 1, 0}};
  for (const vimbro_encode_options& options : refused) {
    vimbro_error error = VIMBRO_OK;
    EXPECT_EQ(vimbro_encoder_create_with("opt", 3, &options, &error), nullptr);
    EXPECT_EQ(error, VIMBRO_BAD_OPTIONS);
    // The size function has no place for an error, so 0 stands for refused options. No real text
    // is that short, since even an empty file has its header.
    EXPECT_EQ(vimbro_encoded_size_with(3, 1000, &options), 0u);
  }
  vimbro_error error = VIMBRO_OK;
  EXPECT_EQ(vimbro_encoder_create_with("opt", 3, nullptr, &error), nullptr);
  EXPECT_EQ(error, VIMBRO_BAD_OPTIONS);
  EXPECT_EQ(vimbro_encoded_size_with(3, 1000, nullptr), 0u);
  // A bad name is told before bad options.
  EXPECT_EQ(vimbro_encoder_create_with("", 0, nullptr, &error), nullptr);
  EXPECT_EQ(error, VIMBRO_BAD_NAME);
}

TEST(CDecoder, TheCheckAndTheWholeFaultOfWhatWasHandedOutLast) {
  // Before anything, and for NULL: nothing.
  vimbro_decoder* decoder = vimbro_decoder_create(nullptr);
  std::size_t check_line = 7;
  EXPECT_EQ(vimbro_decoder_check(decoder, &check_line), VIMBRO_NOT_CHECKED);
  EXPECT_EQ(check_line, 0u);
  EXPECT_EQ(vimbro_decoder_check(nullptr, nullptr), VIMBRO_NOT_CHECKED);
  EXPECT_EQ(vimbro_decoder_describe(decoder, nullptr, 0), 0u);
  EXPECT_EQ(vimbro_decoder_describe(nullptr, nullptr, 0), 0u);
  EXPECT_EQ(vimbro_decoder_fault_width(nullptr), 0u);
  // Each place for a number may be NULL, so a caller can ask for the ones it needs.
  vimbro_decoder_fault_sizes(nullptr, nullptr, nullptr);
  vimbro_decoder_fault_sections(nullptr, nullptr, nullptr, nullptr);
  // A checked section, then one that lost a line: its end, then the fault with both sizes.
  const std::string good = *vimbro::encode("a", testkit::random_bytes(200, 3));
  std::string lost = *vimbro::encode("b", testkit::random_bytes(200, 4));
  // The start of the first body line: the begin line has 13 characters and its line end 2, which
  // makes 15.
  const std::size_t body = lost.find("+++ZQBegin+++\r\n") + 15;
  // 70 characters are one full line with its end, and so 51 of the 200 bytes: 149 are left. The
  // cut falls between two lines, so each remaining line is still good, and it is the size in the
  // envelope that gives the loss away.
  lost.erase(body, 70);
  const std::string text = good + lost;
  ASSERT_EQ(vimbro_decoder_feed(decoder, text.data(), text.size()), 1);
  vimbro_decoder_finish(decoder);
  char out[4096];
  vimbro_event event;
  // Runs on to the end of the first section. The second has not been read out yet, although its
  // text was fed along with the first.
  while (vimbro_decoder_next(decoder, out, sizeof out, &event) != VIMBRO_EVENT_SECTION_END) {
  }
  EXPECT_EQ(vimbro_decoder_check(decoder, &check_line), VIMBRO_CHECKED);
  EXPECT_EQ(check_line, 9u);
  // Goes on through the second section, whose bytes are still handed out, to the fault that ends
  // it.
  while (vimbro_decoder_next(decoder, out, sizeof out, &event) != VIMBRO_EVENT_FAULT) {
  }
  EXPECT_EQ(event.fault.problem, VIMBRO_SIZE_MISMATCH);
  std::uint64_t decoded = 0, encoded = 0;
  vimbro_decoder_fault_sizes(decoder, &decoded, &encoded);
  EXPECT_EQ(decoded, 149u);
  EXPECT_EQ(encoded, 200u);
  const std::string words = "149 bytes decoded, 200 encoded: a body line was lost or added on the way";
  std::string small(words.size(), kGuard);
  // Again the exact length without room for the zero byte: the call tells the length and leaves
  // the buffer alone. The larger buffer after it receives the words with their terminator.
  EXPECT_EQ(vimbro_decoder_describe(decoder, small.data(), small.size()), words.size());
  EXPECT_EQ(small, std::string(words.size(), kGuard)) << "one byte short: nothing written";
  std::string whole(words.size() + 1, kGuard);
  EXPECT_EQ(vimbro_decoder_describe(decoder, whole.data(), whole.size()), words.size());
  EXPECT_EQ(whole, words + '\0');
  // The end handed out last is still the first section's; reset forgets both.
  EXPECT_EQ(vimbro_decoder_check(decoder, nullptr), VIMBRO_CHECKED);
  // The check is kept from the last section end and the words from the last fault, so they can
  // belong to different sections, as they do here. A reset has to drop both, or they would seem to
  // belong to the next text.
  vimbro_decoder_reset(decoder);
  EXPECT_EQ(vimbro_decoder_check(decoder, nullptr), VIMBRO_NOT_CHECKED);
  EXPECT_EQ(vimbro_decoder_describe(decoder, nullptr, 0), 0u);
  vimbro_decoder_destroy(decoder);
}

TEST(CHelpers, EveryProblemHasItsNameAndTheCValuesAreTheCppOnes) {
  // The equal counts make the loop complete for both libraries: a problem added to one of them
  // alone fails here before the names are compared.
  EXPECT_EQ(VIMBRO_PROBLEM_COUNT, vimbro::kProblemCount);
  for (int problem = 0; problem < VIMBRO_PROBLEM_COUNT; ++problem) {
    const std::string name = vimbro_problem_name(static_cast<vimbro_problem>(problem));
    EXPECT_EQ(name, vimbro::problem_name(static_cast<vimbro::Problem>(problem)));
    EXPECT_FALSE(name.empty()) << problem;
  }
  // Two names are written out, since a comparison of the libraries alone would let a change to
  // both pass. Numbers just outside the range, at either end, give an empty string and not NULL.
  EXPECT_STREQ(vimbro_problem_name(VIMBRO_NO_FRAME), "noFrame");
  EXPECT_STREQ(vimbro_problem_name(VIMBRO_SIZE_MISMATCH), "sizeMismatch");
  EXPECT_STREQ(vimbro_problem_name(static_cast<vimbro_problem>(VIMBRO_PROBLEM_COUNT)), "");
  EXPECT_STREQ(vimbro_problem_name(static_cast<vimbro_problem>(-1)), "");
}

TEST(CHelpers, SizesAndVersion) {
  for (std::uint64_t name : {0u, 1u, 100u})
    for (std::uint64_t n : {0u, 1u, 2u, 3u, 51u, 1000000u})
      EXPECT_EQ(vimbro_encoded_size(name, n), vimbro::encoded_size(name, n));
  // The sum would not fit into 64 bits. The result stays at the largest value and does not wrap to
  // a small one, with which a caller would allocate too little.
  EXPECT_EQ(vimbro_encoded_size(UINT64_MAX, 1), UINT64_MAX);
  EXPECT_EQ(std::string(vimbro_version()),
            std::to_string(VIMBRO_VERSION_MAJOR) + "." + std::to_string(VIMBRO_VERSION_MINOR));
  EXPECT_EQ(vimbro_version_number(), VIMBRO_VERSION_NUMBER);
}

}  // namespace

namespace {

// A store in memory for the C repairer, and the reports it was handed with their files.
struct CStore {
  // One string for each area, with the area's number as the index. They stand in for files: they
  // grow as they are written.
  std::string areas[3];
  struct Done {
    vimbro_repair_outcome outcome;
    std::string name;
    std::string words;
    std::string file;
  };
  // Copies of what each report said. The tests read them after the repairer is destroyed, so no
  // pointer of a report may be kept.
  std::vector<Done> done;

  vimbro_repair_store store() {
    // Starts with all members zero and sets the context and the three calls. The calls are lambdas
    // without captures, which is what lets them become plain C function pointers; they reach the
    // object through the context. The CStore therefore has to stay where it is for as long as the
    // repairer is used.
    vimbro_repair_store store{};
    store.context = this;
    store.write = [](void* context, vimbro_repair_area area, uint64_t offset, const unsigned char* bytes,
                     size_t size) {
      std::string& data = static_cast<CStore*>(context)->areas[area];
      // Writes may come in any order. One beyond the end fills the gap with zeros: 10 bytes at
      // offset 100 of an empty area make it 110 long, the first 100 of them zero.
      if (data.size() < offset + size) data.resize(offset + size, '\0');
      std::memcpy(data.data() + offset, bytes, size);
      return 1;
    };
    store.read = [](void* context, vimbro_repair_area area, uint64_t offset, unsigned char* bytes,
                    size_t size) {
      const std::string& data = static_cast<CStore*>(context)->areas[area];
      // Bytes that were not written yet read as zeros and not as an error, so a read may reach
      // past the end of the area.
      for (size_t i = 0; i < size; ++i)
        bytes[i] = offset + i < data.size() ? static_cast<unsigned char>(data[offset + i]) : 0;
      return 1;
    };
    store.done = [](void* context, const vimbro_repair_report* report) {
      auto& self = *static_cast<CStore*>(context);
      // Works on a copy, cut or filled up to the size in the report, so that the file can be
      // compared with the original as it is and the area itself does not change.
      std::string file = self.areas[VIMBRO_AREA_FILE];
      file.resize(report->size, '\0');
      self.done.push_back(
          {report->outcome, std::string(report->name, report->name_length), report->words, file});
    };
    return store;
  }
};

// The C encoder's repair data is the C++ one's, and the C repairer rebuilds what the C++ one
// does, with the same words; what it cannot rebuild it says so, with no file.
TEST(CRepair, EncoderAndRepairerAreTheCppLibrarys) {
  const std::string bytes = testkit::random_bytes(30000, 21);
  vimbro::EncodeOptions cpp;
  cpp.repair = 10;
  // The size has to be known before the first byte, since the layout of the repair data depends on
  // it. The C call takes it as an argument of its own.
  cpp.size = bytes.size();
  const std::string expected = *vimbro::encode("photo.jpg", bytes, cpp);
  const vimbro_encode_options options = vimbro_default_encode_options();
  EXPECT_EQ(vimbro_encoded_size_repairing(9, bytes.size(), &options, 10), expected.size());
  vimbro_error error = VIMBRO_NO_MEMORY;
  vimbro_encoder* encoder =
      vimbro_encoder_create_repairing("photo.jpg", 9, &options, 10, bytes.size(), &error);
  ASSERT_NE(encoder, nullptr);
  // 16 characters more than needed: the text is cut to what the calls say they wrote, so a text
  // that is too long shows as a difference and not as a full output.
  std::string text(expected.size() + 16, '\0');
  size_t consumed = 0;
  size_t written = 0;
  EXPECT_EQ(vimbro_encode(encoder, bytes.data(), bytes.size(), text.data(), text.size(), &consumed, &written),
            VIMBRO_DONE);
  size_t at = written;
  EXPECT_EQ(vimbro_finish(encoder, text.data() + at, text.size() - at, &written), VIMBRO_DONE);
  text.resize(at + written);
  vimbro_encoder_destroy(encoder);
  EXPECT_EQ(text, expected);

  // A line lost and one changed: rebuilt. Half the body lost: not.
  std::string damaged = text;
  // The search gives the end of the begin line, the 2 steps over its line end, and 70 * 30 passes
  // 30 whole body lines. The position is the start of the line after them.
  const std::size_t line_start = damaged.find("\r\n", damaged.find("+++ZQBegin+++")) + 2 + 70 * 30;
  damaged.erase(line_start, 70);
  damaged[line_start + 70 * 100 + 5] = damaged[line_start + 70 * 100 + 5] == '0' ? '1' : '0';
  std::string ruined = text;
  // 30000 bytes take 589 body lines, so 300 of them are about half: far more than the repair data
  // asked for here can replace.
  ruined.erase(line_start, 70 * 300);
  for (const bool within : {true, false}) {
    const std::string& input = within ? damaged : ruined;
    CStore c;
    const vimbro_repair_store store = c.store();
    vimbro_repairer* repairer = vimbro_repairer_create(&store, &error);
    ASSERT_NE(repairer, nullptr);
    // Pieces of 999 characters, which is no multiple of the line length of 70, so the cuts fall at
    // changing places within the lines. The C++ repairer below gets the same text in one piece and
    // has to come to the same result.
    for (std::size_t from = 0; from < input.size(); from += 999)
      EXPECT_EQ(vimbro_repairer_feed(repairer, input.data() + from,
                                     std::min<std::size_t>(999, input.size() - from)),
                1);
    EXPECT_EQ(vimbro_repairer_finish(repairer), 1);
    // Destroyed before the reports are looked at: finish must have handed them over by then.
    vimbro_repairer_destroy(repairer);
    testkit::MemoryStore memory;
    vimbro::Repairer cpp_repairer(memory.store());
    cpp_repairer.feed(input);
    cpp_repairer.finish();
    // ASSERT, because the lines below read the first report of each.
    ASSERT_EQ(c.done.size(), 1u);
    ASSERT_EQ(cpp_repairer.reports().size(), 1u);
    EXPECT_EQ(c.done[0].words, vimbro::describe(cpp_repairer.reports()[0]));
    EXPECT_EQ(static_cast<int>(c.done[0].outcome), static_cast<int>(cpp_repairer.reports()[0].outcome));
    if (within) {
      EXPECT_EQ(c.done[0].outcome, VIMBRO_REBUILT);
      EXPECT_EQ(c.done[0].file, bytes);
      EXPECT_EQ(c.done[0].name, "photo.jpg");
    } else {
      EXPECT_EQ(c.done[0].outcome, VIMBRO_BEYOND_REPAIR);
    }
  }
}

TEST(CRepair, MisuseIsRefused) {
  const vimbro_encode_options options = vimbro_default_encode_options();
  vimbro_encode_options classic = options;
  // Repair data needs the section's check, so options without one are refused together with a
  // repair value. The values 0 and 101 are refused too, while 5 and 10 are accepted in these
  // tests.
  classic.check = 0;
  vimbro_error error = VIMBRO_OK;
  EXPECT_EQ(vimbro_encoder_create_repairing("a", 1, &options, 0, 3, &error), nullptr);
  EXPECT_EQ(error, VIMBRO_BAD_OPTIONS);
  EXPECT_EQ(vimbro_encoder_create_repairing("a", 1, &options, 101, 3, &error), nullptr);
  EXPECT_EQ(vimbro_encoder_create_repairing("a", 1, &classic, 5, 3, &error), nullptr);
  EXPECT_EQ(vimbro_encoder_create_repairing("a", 1, nullptr, 5, 3, &error), nullptr);
  EXPECT_EQ(vimbro_encoder_create_repairing("", 0, &options, 5, 3, &error), nullptr);
  EXPECT_EQ(error, VIMBRO_BAD_NAME);
  EXPECT_EQ(vimbro_encoded_size_repairing(1, 3, &classic, 5), 0u);
  // The layout is for 3 bytes: a fourth is not taken, and two are too few to finish.
  vimbro_encoder* encoder = vimbro_encoder_create_repairing("a", 1, &options, 5, 3, &error);
  ASSERT_NE(encoder, nullptr);
  char out[4096];
  size_t consumed = 0;
  size_t written = 0;
  EXPECT_EQ(vimbro_encode(encoder, "ab", 2, out, sizeof out, &consumed, &written), VIMBRO_DONE);
  // The refusal for a missing byte does not end the encoder: it writes nothing and goes on to
  // accept the rest below.
  EXPECT_EQ(vimbro_finish(encoder, out, sizeof out, &written), VIMBRO_REFUSED);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(vimbro_encode(encoder, "cd", 2, out, sizeof out, &consumed, &written), VIMBRO_REFUSED);
  // A refusal that did take something: "c" is the third byte and fits, "d" would be the fourth. A
  // caller has to read the count here even though the status is a refusal. With 3 bytes in, the
  // finish succeeds.
  EXPECT_EQ(consumed, 1u);
  EXPECT_EQ(vimbro_finish(encoder, out, sizeof out, &written), VIMBRO_DONE);
  vimbro_encoder_destroy(encoder);
  vimbro_repair_store store{};
  // A store without its calls is refused when the repairer is created, and not at the first write,
  // when text would already have been fed.
  EXPECT_EQ(vimbro_repairer_create(&store, &error), nullptr);
  EXPECT_EQ(error, VIMBRO_BAD_OPTIONS);
  EXPECT_EQ(vimbro_repairer_create(nullptr, &error), nullptr);
  EXPECT_EQ(vimbro_repairer_feed(nullptr, "x", 1), 0);
  EXPECT_EQ(vimbro_repairer_finish(nullptr), 0);
  EXPECT_EQ(vimbro_repairer_select(nullptr, nullptr, 0), 0);
}

}  // namespace

// The parts of a file joined through the C interface: the same reports, words and bytes as the
// C++ joiner's, with one part lost and with too many lost.
struct CJoinStore {
  // One string for each area, with the area's number as the index. There is no call for reports as
  // in CStore: a joiner hands its report back from finish.
  std::string areas[2];
  // The joiner reaches this object through the context, so it has to outlive the joiner and stay
  // in place. The calls follow the rules of CStore: gaps are filled with zeros, and reading past
  // the end gives zeros.
  vimbro_join_store store() {
    vimbro_join_store store{};
    store.context = this;
    store.write = [](void* context, vimbro_join_area area, uint64_t offset, const unsigned char* bytes,
                     size_t size) {
      std::string& data = static_cast<CJoinStore*>(context)->areas[area];
      if (data.size() < offset + size) data.resize(offset + size, '\0');
      std::memcpy(data.data() + offset, bytes, size);
      return 1;
    };
    store.read = [](void* context, vimbro_join_area area, uint64_t offset, unsigned char* bytes,
                    size_t size) {
      const std::string& data = static_cast<CJoinStore*>(context)->areas[area];
      for (size_t i = 0; i < size; ++i)
        bytes[i] = offset + i < data.size() ? static_cast<unsigned char>(data[offset + i]) : 0;
      return 1;
    };
    return store;
  }
};

TEST(CJoin, JoinerIsTheCppLibrarys) {
  const std::string bytes = testkit::random_bytes(20000, 22);
  const std::vector<std::string> texts = testkit::part_texts("photo.jpg", bytes, 2500, 20);
  ASSERT_GT(texts.size(), 6u);
  // With one part lost the spare data suffices; with all but one lost it cannot.
  for (const std::size_t lost : {std::size_t{1}, texts.size() - 1}) {
    SCOPED_TRACE(lost);
    std::vector<std::string> kept(texts.begin() + static_cast<std::ptrdiff_t>(lost), texts.end());
    std::string text;
    // The parts are joined from last to first, so the result must not depend on their order, and
    // the place of each part has to come from the section itself.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) text += *it;
    vimbro_error error = VIMBRO_NO_MEMORY;
    vimbro_decoder* decoder = vimbro_decoder_create(&error);
    ASSERT_NE(decoder, nullptr);
    CJoinStore memory;
    const vimbro_join_store store = memory.store();
    // Cannot be created yet: the joiner needs the name and the place that the first section
    // carries, whichever part that is.
    vimbro_joiner* joiner = nullptr;
    std::vector<vimbro_part_taken> taken;
    char out[4096];
    vimbro_event event;
    // Drains the decoder after each piece of text and passes the events on: a start names the
    // part, the bytes go to that part, and the end closes it. An ASSERT that fails in here leaves
    // the lambda, not the test.
    const auto events = [&] {
      for (;;) {
        const vimbro_event_kind kind = vimbro_decoder_next(decoder, out, sizeof out, &event);
        if (kind == VIMBRO_EVENT_NEED_INPUT || kind == VIMBRO_EVENT_FINISHED) return;
        vimbro_part_place place;
        if (kind == VIMBRO_EVENT_SECTION_START) {
          ASSERT_EQ(vimbro_decoder_part(decoder, &place), 1);
          size_t size = 0;
          const char* name = vimbro_decoder_name(decoder, &size);
          char file[64];
          // The file's name without what marks the part; 9 is the length of "photo.jpg". It is the
          // same for each part, and that is how the parts are known to belong together.
          ASSERT_EQ(vimbro_joined_name(name, size, &place, file, sizeof file), 9u);
          EXPECT_STREQ(file, "photo.jpg");
          if (joiner == nullptr) joiner = vimbro_joiner_create(file, 9, &place, &store, &error);
          ASSERT_NE(joiner, nullptr);
          // Asked before each start, as a caller with several files at hand would do to find the
          // right joiner.
          EXPECT_EQ(vimbro_joiner_belongs(joiner, file, 9, &place), 1);
          vimbro_joiner_start(joiner, &place);
        } else if (kind == VIMBRO_EVENT_BYTES) {
          vimbro_joiner_add(joiner, out, event.size);
        } else if (kind == VIMBRO_EVENT_SECTION_END) {
          taken.push_back(vimbro_joiner_end(joiner));
        }
      }
    };
    for (std::size_t from = 0; from < text.size(); from += 777) {
      ASSERT_EQ(
          vimbro_decoder_feed(decoder, text.data() + from, std::min<std::size_t>(777, text.size() - from)),
          1);
      // Has to come before the next feed, which is refused while text of the last one is unread.
      events();
    }
    vimbro_decoder_finish(decoder);
    events();
    vimbro_decoder_destroy(decoder);
    ASSERT_NE(joiner, nullptr);
    EXPECT_EQ(vimbro_joiner_whole(joiner), 0);
    // Room for one more than are lost. The lost parts are the first ones of the file, so the list
    // begins with part 1.
    std::vector<uint64_t> missing(lost + 1);
    EXPECT_EQ(vimbro_joiner_missing(joiner, missing.data(), missing.size()), lost);
    EXPECT_EQ(missing[0], 1u);
    vimbro_join_report report;
    ASSERT_EQ(vimbro_joiner_finish(joiner, &report), 1);
    const testkit::Joined cpp = testkit::join_texts(kept);
    ASSERT_EQ(cpp.files.size(), 1u);
    EXPECT_EQ(static_cast<int>(report.outcome), static_cast<int>(cpp.files[0].report.outcome));
    EXPECT_EQ(report.missing, lost);
    EXPECT_EQ(report.spare, cpp.files[0].report.spare);
    // Sized without the zero byte. The second call is told of one byte more, which is the string's
    // own terminator, and a zero may be written there.
    std::string words(vimbro_joiner_describe(joiner, nullptr, 0), '\0');
    EXPECT_EQ(vimbro_joiner_describe(joiner, words.data(), words.size() + 1), words.size());
    EXPECT_EQ(words, vimbro::describe(cpp.files[0].report));
    if (lost == 1) {
      EXPECT_EQ(report.outcome, VIMBRO_JOIN_REBUILT);
      // Compares just the length of the original, as the area may hold more than the file itself.
      EXPECT_EQ(memory.areas[VIMBRO_JOIN_FILE].substr(0, bytes.size()), bytes);
    } else {
      EXPECT_EQ(report.outcome, VIMBRO_JOIN_BEYOND);
    }
    vimbro_joiner_destroy(joiner);
  }
}

TEST(CJoin, MisuseIsRefused) {
  vimbro_error error = VIMBRO_OK;
  // All zero, and so the place of no part at all: it is refused before the store or the name comes
  // into question.
  vimbro_part_place place{};
  CJoinStore memory;
  const vimbro_join_store store = memory.store();
  EXPECT_EQ(vimbro_joiner_create("a", 1, &place, &store, &error), nullptr);  // no part
  EXPECT_EQ(error, VIMBRO_BAD_OPTIONS);
  // A place that is good, so that the refusals after it are due to the store or to the name.
  place = {1, 1, 0, 0, 51, 10, {}, 0};
  EXPECT_EQ(vimbro_joiner_create("a", 1, &place, nullptr, &error), nullptr);
  const vimbro_join_store empty{};
  EXPECT_EQ(vimbro_joiner_create("a", 1, &place, &empty, &error), nullptr);
  EXPECT_EQ(vimbro_joiner_create("", 0, &place, &store, &error), nullptr);
  EXPECT_EQ(error, VIMBRO_BAD_NAME);
  vimbro_joiner* joiner = vimbro_joiner_create("a", 1, &place, &store, &error);
  ASSERT_NE(joiner, nullptr);
  // No section started: nothing taken, nothing written.
  vimbro_joiner_add(joiner, "abc", 3);
  // Without a start there is no part to close. The bytes added before were dropped and did not
  // reach the store.
  EXPECT_EQ(vimbro_joiner_end(joiner), VIMBRO_PART_MISFIT);
  EXPECT_TRUE(memory.areas[0].empty());
  // A part of another file is not started.
  vimbro_part_place other = place;
  // Differs from the good place in the size of the file alone, which is enough to make it another
  // file's part. The start is then ignored, and the bytes and the end after it have no part to go
  // to.
  other.file_size = 11;
  EXPECT_EQ(vimbro_joiner_belongs(joiner, "a", 1, &other), 0);
  EXPECT_EQ(vimbro_joiner_belongs(joiner, "b", 1, &place), 0);
  vimbro_joiner_start(joiner, &other);
  vimbro_joiner_add(joiner, "0123456789a", 11);
  EXPECT_EQ(vimbro_joiner_end(joiner), VIMBRO_PART_MISFIT);
  EXPECT_EQ(vimbro_joiner_describe(joiner, nullptr, 0), 0u);  // no report yet
  vimbro_join_report report;
  // Refused for want of a place for the report, and without effect: the next call still finishes
  // the joiner.
  EXPECT_EQ(vimbro_joiner_finish(joiner, nullptr), 0);
  EXPECT_EQ(vimbro_joiner_finish(nullptr, &report), 0);
  ASSERT_EQ(vimbro_joiner_finish(joiner, &report), 1);
  // The single part of the file never came, and there is no spare data, so the outcome is a
  // missing part and not a failed repair.
  EXPECT_EQ(report.outcome, VIMBRO_JOIN_MISSING);
  EXPECT_EQ(report.missing, 1u);
  vimbro_joiner_destroy(joiner);
  vimbro_joiner_destroy(nullptr);
  EXPECT_EQ(vimbro_joiner_end(nullptr), VIMBRO_PART_MISFIT);
  EXPECT_EQ(vimbro_joined_name("a.001", 5, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(vimbro_decoder_part(nullptr, &place), 0);
}
