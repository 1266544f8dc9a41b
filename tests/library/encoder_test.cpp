// The library's encoder against the bit-string codec of vimbro: every size around the line and
// group limits, cut into chunks every way, and the sizes it promises.
#include "vimbro/encoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "classic_body.h"
#include "reference.h"
#include "tempdir.h"
#include "vimbro/decoder.h"
#include "vimbro/names.h"

namespace {

// What vimbro writes for bytes under name, built from MAKE_CBITS, MAKE_CBYTE and the tail group.
std::string classic_text(std::string_view name, std::string_view bytes) {
  // The line end before the end line comes from encoded_body(), which ends the last, perhaps
  // empty, line itself: no bytes at all still give "\r\n+++ZQEnd+++" after the begin line, as the
  // worked examples below spell out.
  return "+++ZQFile: " + std::string(name) + "\r\n+++ZQBegin+++\r\n" + testkit::encoded_body(bytes, "\r\n") +
         "+++ZQEnd+++";
}

// The classic text, with no envelope.
constexpr vimbro::EncodeOptions kClassic{false, 1, 1, false};

// Makes an encoder or throws, for a name or for options that create() refuses. GoogleTest's
// ASSERT_ macros work only in functions that return void, so an exception is what stops the test
// here.
vimbro::Encoder encoder_for(std::string_view name, const vimbro::EncodeOptions& options = {}) {
  std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create(name, options);
  if (!encoder) throw std::invalid_argument("not a header name");
  return std::move(*encoder);
}

// Encodes bytes in random chunks into buffers of random capacities (0 included), each with guard
// bytes after it that must stay untouched; every byte must be consumed exactly once.
std::string encode_in_chunks(std::string_view name, std::string_view bytes, std::mt19937& random,
                             std::size_t longest_chunk, std::size_t largest_buffer,
                             const vimbro::EncodeOptions& options = {}) {
  // longest_chunk must be at least 1, since it is a divisor below. With no bytes the first loop
  // never runs, so finish() alone must write the header as well as the end.
  vimbro::Encoder encoder = encoder_for(name, options);
  std::string text;
  constexpr char kGuard = '\x5a';
  // Runs one encode() or finish() call on a fresh buffer and appends what it wrote to text. Both
  // loops go through it, so each call gets the same checks on capacity and guard bytes.
  auto call = [&](auto code) {
    // The capacity runs from 0 to largest_buffer inclusive. With largest_buffer 1, about half the
    // calls have no room and the rest take a single character, so the encoder must be able to stop
    // and resume at any character of the text.
    const std::size_t capacity = random() % (largest_buffer + 1);
    std::vector<char> out(capacity + 8, kGuard);
    const vimbro::EncodeResult result = code(out.data(), capacity);
    EXPECT_LE(result.written, capacity);
    for (std::size_t i = capacity; i < out.size(); ++i)
      EXPECT_EQ(out[i], kGuard) << "written past the buffer";
    text.append(out.data(), result.written);
    return result;
  };
  for (std::size_t at = 0; at < bytes.size();) {
    // Adding 1 keeps a chunk from being empty, which would leave the outer loop where it is. The
    // last chunk is cut to the bytes that remain.
    const std::size_t chunk = std::min<std::size_t>(1 + random() % longest_chunk, bytes.size() - at);
    std::string_view rest = bytes.substr(at, chunk);
    // Offers the same chunk until the encoder says kDone. A full buffer may stop it part way, so
    // the next call must get only the bytes not yet consumed: passing the whole chunk again would
    // encode some of them twice.
    for (;;) {
      const vimbro::EncodeResult result =
          call([&](char* out, std::size_t capacity) { return encoder.encode(rest, out, capacity); });
      EXPECT_LE(result.consumed, rest.size());
      rest.remove_prefix(result.consumed);
      if (result.status == vimbro::EncodeStatus::kDone) break;
      EXPECT_EQ(result.status, vimbro::EncodeStatus::kOutputFull);
    }
    // kDone promises that the whole chunk was taken, though some of its bytes may still be held
    // inside the encoder for a line that is not full.
    EXPECT_TRUE(rest.empty());
    at += chunk;
  }
  // finish() is resumable like encode(): after kOutputFull the next call goes on with the rest of
  // the end, and it takes no input.
  for (;;) {
    const vimbro::EncodeResult result =
        call([&](char* out, std::size_t capacity) { return encoder.finish(out, capacity); });
    EXPECT_EQ(result.consumed, 0u);
    if (result.status == vimbro::EncodeStatus::kDone) break;
    EXPECT_EQ(result.status, vimbro::EncodeStatus::kOutputFull);
  }
  EXPECT_TRUE(encoder.finished());
  EXPECT_EQ(encoder.bytes_in(), bytes.size());
  return text;
}

TEST(Encoder, EverySizeFrom0To300InRandomChunksWritesWhatVimbroWrites) {
  // Without the envelope the text is vimbro's; with it, the same text between its two lines.
  std::mt19937 random(11);
  // A full line holds 51 bytes, so 300 bytes make five full lines and 45 bytes more, and each size
  // of the last line and each tail of 0, 1 or 2 bytes comes up several times.
  for (std::size_t n = 0; n <= 300; ++n) {
    const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 1);
    const std::string classic = classic_text("IN.TXT", bytes);
    const std::string checked = testkit::reference_envelope(classic, "IN.TXT", bytes);
    ASSERT_EQ(vimbro::encode("IN.TXT", bytes, kClassic), classic) << n;
    // 6 is the length of "IN.TXT": encoded_size() takes the length of the name, not the name.
    ASSERT_EQ(vimbro::encoded_size(6, n, kClassic), classic.size()) << n;
    ASSERT_EQ(vimbro::encode("IN.TXT", bytes), checked) << n;
    ASSERT_EQ(vimbro::encoded_size(6, n), checked.size()) << n;
    // Chunks up to 50 and 52 lie on either side of the 51 bytes of a line, and buffers up to 69
    // and 71 on either side of its 70 characters (17 groups of 4 and the line end). A chunk limit
    // of 400 often lets the whole input through in one call.
    for (std::size_t longest : {1, 2, 50, 52, 400})
      for (std::size_t largest_buffer : {1, 69, 71, 200, 4096}) {
        ASSERT_EQ(encode_in_chunks("IN.TXT", bytes, random, longest, largest_buffer, kClassic), classic)
            << n << " in chunks up to " << longest << ", buffers up to " << largest_buffer;
        ASSERT_EQ(encode_in_chunks("IN.TXT", bytes, random, longest, largest_buffer), checked)
            << n << " in chunks up to " << longest << ", buffers up to " << largest_buffer;
      }
  }
}

TEST(Encoder, TheEnvelopeGivesThePlaceTheSumsAndExactSizes) {
  struct Case {
    std::uint64_t section, sections;
    bool sum26, hash26;
  };
  // Places at the start, middle and end of a run, with numbers of one, two and many digits,
  // because the digits change the size of the envelope. 4000000000 does not fit a signed 32-bit
  // integer.
  const Case cases[] = {{1, 1, false, false},  {2, 3, true, true}, {9, 10, false, true},
                        {10, 10, true, false}, {5, 7, true, true}, {123456789, 4000000000, true, true}};
  std::mt19937 random(41);
  for (const Case& c : cases) {
    vimbro::EncodeOptions options{true, c.section, c.sections, c.sum26};
    options.hash26 = c.hash26;
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 50, 51, 52, 53, 1000, 9999}) {
      const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 7);
      const std::string expected = testkit::reference_envelope(classic_text("sums", bytes), "sums", bytes,
                                                               c.section, c.sections, c.sum26, c.hash26);
      EXPECT_EQ(vimbro::encode("sums", bytes, options), expected)
          << c.section << "/" << c.sections << " " << n;
      EXPECT_EQ(vimbro::encoded_size(4, n, options), expected.size());
      // The decoder passes over sum26 and hash26, fields it does not read, and checks the rest.
      const vimbro::DecodedText decoded = vimbro::decode(expected);
      // (A section alone of a run of more misses the others.)
      for (const vimbro::Fault& fault : decoded.faults)
        EXPECT_EQ(fault.problem, vimbro::Problem::kSectionsMissing) << vimbro::describe(fault);
      // Only the case of section 1 of 1 is complete by itself. The others must report a fault, and
      // the loop above allows no kind but kSectionsMissing.
      EXPECT_EQ(decoded.faults.empty(), c.sections == 1);
      ASSERT_EQ(decoded.sections.size(), 1u);
      EXPECT_EQ(decoded.sections[0].bytes, bytes);
      EXPECT_EQ(decoded.sections[0].check, vimbro::SectionCheck::kChecked);
      // In chunks of any size, which end inside a group of three bytes as often as not.
      EXPECT_EQ(encode_in_chunks("sums", bytes, random, 7, 300, options), expected) << n;
      // The streaming sizes say it exactly too.
      vimbro::Encoder encoder = encoder_for("sums", options);
      std::string text;
      // The size depends on the state of the encoder, so it must be asked before the call it
      // describes. On a new encoder it includes the header.
      const std::size_t promised = encoder.encode_size(n);
      ASSERT_EQ(encoder.encode(bytes, text), vimbro::EncodeStatus::kDone);
      EXPECT_EQ(text.size(), promised);
      // Asked only after encode(), since the end includes whatever bytes that call left waiting
      // for a full line.
      const std::size_t to_finish = encoder.finish_size();
      ASSERT_EQ(encoder.finish(text), vimbro::EncodeStatus::kDone);
      EXPECT_EQ(text.size(), promised + to_finish);
    }
  }
  // The sums and hashes at their largest: bytes of 255 make both wrap many times.
  const std::string high(100000, '\xff');
  vimbro::EncodeOptions both{true, 1, 1, true};
  both.hash26 = true;
  EXPECT_EQ(vimbro::encode("h", high, both),
            testkit::reference_envelope(classic_text("h", high), "h", high, 1, 1, true, true));
}

TEST(Encoder, OptionsThatNoTextCanHaveAreRefused) {
  vimbro::EncodeOptions hash26_alone{false, 1, 1, false};
  hash26_alone.hash26 = true;
  // In order: a section 0, a section beyond the number of sections, a sum without the envelope to
  // carry it, a run of no sections, and hash26 without the envelope.
  const vimbro::EncodeOptions refused[] = {
      {true, 0, 1, false}, {true, 3, 2, false}, {false, 1, 1, true}, {true, 1, 0, false}, hash26_alone};
  for (const vimbro::EncodeOptions& options : refused) {
    EXPECT_FALSE(vimbro::are_encode_options(options));
    EXPECT_FALSE(vimbro::Encoder::create("x", options).has_value());
    EXPECT_FALSE(vimbro::encode("x", "abc", options).has_value());
    // 0 can stand for refusal because no text is that short: even no bytes under a name of one
    // character take 42 characters in the classic form.
    EXPECT_EQ(vimbro::encoded_size(1, 3, options), 0u);
  }
  // Without the envelope the place is not written, but it must still be a place.
  EXPECT_TRUE(vimbro::Encoder::create("x", {false, 2, 5, false}).has_value());
}

TEST(Encoder, EveryGroupValueAndTailAgreeWithTheBitStringCodec) {
  // All 2^24 group values would be slow through bit strings: every b1, b2 with a spread of b3.
  std::string bytes;
  // The last character of a group carries the low six bits of b3, and the one before it the top
  // two bits of b3 with the low four of b2. The values of b3 sit on both sides of each change in
  // those top two bits: 63 and 64, 127 and 128, 191 and 192.
  for (int b1 = 0; b1 < 256; ++b1)
    for (int b2 = 0; b2 < 256; ++b2)
      for (int b3 : {0, 1, 63, 64, 127, 128, 191, 192, 255}) bytes += {char(b1), char(b2), char(b3)};
  ASSERT_EQ(vimbro::encode("all", bytes, kClassic), classic_text("all", bytes));
  for (int b1 = 0; b1 < 256; ++b1) {
    const std::string one(1, char(b1));
    ASSERT_EQ(vimbro::encode("t", one, kClassic), classic_text("t", one)) << b1;
    for (int b2 = 0; b2 < 256; ++b2) {
      const std::string two = {char(b1), char(b2)};
      ASSERT_EQ(vimbro::encode("t", two, kClassic), classic_text("t", two)) << b1 << " " << b2;
    }
  }
}

TEST(Encoder, LargeInputInLargeChunksAndTheWorkedExamples) {
  // The 2 bytes over leave a short tail: 3000002 is 58823 full lines and 29 bytes, which are nine
  // groups and a tail of two.
  const std::string bytes = testkit::random_bytes(3 * 1000 * 1000 + 2, 3);
  std::mt19937 random(4);
  // Chunks of up to 1 MiB against buffers of up to 256 KiB, so many chunks need several calls.
  EXPECT_EQ(encode_in_chunks("big", bytes, random, 1 << 20, 1 << 18),
            testkit::reference_checked("big", bytes));
  struct Case {
    std::string bytes, body;
  };
  // Each character is '0' plus six bits, high bits first. "a" is 97 = 1 * 64 + 33, giving '1' and
  // 'Q'. "ab" is 24930 = 6 * 4096 + 5 * 64 + 34, giving "65R". A short tail is thus a number with
  // zero bits in front, not behind: two bytes of 255 begin with 15, which is '?'.
  const Case cases[] = {{"", ""},
                        {"a", "1Q"},
                        {"ab", "65R"},
                        {"abc", "HF9S"},
                        {"abcde", "HF9S6AU"},
                        {"abcdefg", "HF9SI6EV1W"},
                        {"\xff\xff", "?oo"},
                        {std::string(3, '\0'), "0000"}};
  for (const Case& c : cases)
    EXPECT_EQ(vimbro::encode("IN.TXT", c.bytes, kClassic),
              "+++ZQFile: IN.TXT\r\n+++ZQBegin+++\r\n" + c.body + "\r\n+++ZQEnd+++");
}

TEST(Encoder, TheHeaderComesFirstAndTheSizesSayWhatEachCallWrites) {
  vimbro::Encoder encoder = encoder_for("a b\xe9.txt", kClassic);
  char out[256];
  EXPECT_EQ(encoder.name(), "a b\xe9.txt");
  // 11 characters of "+++ZQFile: ", 8 of name, a line end, 13 of "+++ZQBegin+++" and a line end:
  // 36. Encoding no bytes is enough to send the header out.
  ASSERT_EQ(encoder.encode_size(0), 36u);
  vimbro::EncodeResult result = encoder.encode(std::string_view(), out, sizeof out);
  ASSERT_EQ(result.written, 36u);
  EXPECT_EQ(result.status, vimbro::EncodeStatus::kDone);
  EXPECT_EQ(std::string(out, 36), "+++ZQFile: a b\xe9.txt\r\n+++ZQBegin+++\r\n");
  // 50 bytes are one short of a line, so they are consumed but nothing is written. The next byte
  // completes the line and releases all 70 characters at once.
  EXPECT_EQ(encoder.encode_size(50), 0u);
  result = encoder.encode(std::string(50, 'x'), out, sizeof out);
  EXPECT_EQ(result.consumed, 50u);
  EXPECT_EQ(result.written, 0u);
  EXPECT_EQ(encoder.encode_size(1), 70u);
  // The 50 held bytes are 16 whole groups and a tail of two bytes in 3 characters; the 13 are the
  // line end and "+++ZQEnd+++".
  EXPECT_EQ(encoder.finish_size(), 4u * 16 + 3 + 13);
  result = encoder.finish(out, sizeof out);
  EXPECT_EQ(result.written, 4u * 16 + 3 + 13);
  EXPECT_EQ(result.status, vimbro::EncodeStatus::kDone);
  EXPECT_TRUE(encoder.finished());
  EXPECT_EQ(encoder.finish_size(), 0u);
  EXPECT_EQ(encoder.encode_size(10), 0u);
}

TEST(Encoder, EveryInputFormAndTheAppendingFormsGiveTheSameText) {
  const std::string bytes = testkit::random_bytes(1000, 5);
  const std::string expected = *vimbro::encode("forms", bytes);
  std::string appended;
  vimbro::Encoder by_string = encoder_for("forms");
  // 400 bytes end inside a line and inside a group (7 * 51 + 43, and 133 * 3 + 1), so the second
  // call has to carry on from both.
  EXPECT_EQ(by_string.encode(std::string_view(bytes).substr(0, 400), appended), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(by_string.encode(std::string_view(bytes).substr(400), appended), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(by_string.finish(appended), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(appended, expected);

  // Exactly the promised size, with no slack: finish() gets just the room that encode() left, so a
  // promise too small would cut the text short.
  std::vector<char> out(vimbro::encoded_size(5, bytes.size()));
  vimbro::Encoder by_byte = encoder_for("forms");
  const vimbro::EncodeResult result =
      by_byte.encode(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(), out.data(), out.size());
  const vimbro::EncodeResult end = by_byte.finish(out.data() + result.written, out.size() - result.written);
  EXPECT_EQ(std::string(out.data(), result.written + end.written), expected);
}

TEST(Encoder, MisuseIsRefusedAndNothingIsDropped) {
  char out[256];
  // encode() after finish(), even while the end is still going out, and finish() after the end.
  vimbro::Encoder encoder = encoder_for("x");
  ASSERT_EQ(encoder.encode(std::string(50, 'a'), out, sizeof out).consumed, 50u);
  // The 50 held bytes alone need 67 characters, so 40 cannot hold the end and the encoder stops in
  // the middle of it.
  vimbro::EncodeResult result = encoder.finish(out, 40);  // part of the end
  EXPECT_EQ(result.status, vimbro::EncodeStatus::kOutputFull);
  EXPECT_FALSE(encoder.finished());
  result = encoder.encode("more", out, sizeof out);
  EXPECT_EQ(result.status, vimbro::EncodeStatus::kRefused);
  EXPECT_EQ(result.consumed, 0u);
  EXPECT_EQ(result.written, 0u);
  // The refused encode() in between must not disturb the end: this call still writes the rest of
  // it.
  result = encoder.finish(out, sizeof out);
  EXPECT_EQ(result.status, vimbro::EncodeStatus::kDone);
  EXPECT_TRUE(encoder.finished());
  std::string text;
  EXPECT_EQ(encoder.encode("more", text), vimbro::EncodeStatus::kRefused);
  EXPECT_EQ(encoder.finish(text), vimbro::EncodeStatus::kRefused);
  EXPECT_EQ(encoder.finish(out, sizeof out).status, vimbro::EncodeStatus::kRefused);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(encoder.bytes_in(), 50u);

  // No room at all: nothing is taken that cannot be written, and a null buffer of 0 is fine.
  vimbro::Encoder roomless = encoder_for("y");
  // The header has not gone out and has no room, so not even the bytes that would fit in an
  // unfinished line are taken. The caller still owns all 200.
  result = roomless.encode(std::string(200, 'z'), nullptr, 0);
  EXPECT_EQ(result.status, vimbro::EncodeStatus::kOutputFull);
  EXPECT_EQ(result.written, 0u);
  EXPECT_EQ(result.consumed, 0u);
  EXPECT_EQ(roomless.finish(nullptr, 0).status, vimbro::EncodeStatus::kOutputFull);
}

TEST(Encoder, AMovedFromEncoderRefusesEveryCallAndTheMovedToOneGoesOn) {
  const std::string bytes = testkit::random_bytes(300, 6);
  vimbro::Encoder first = encoder_for("moved");
  std::string text;
  // 100 bytes are one full line and 49 bytes held for the next, so the move has to carry held
  // input along with the name and the count.
  ASSERT_EQ(first.encode(std::string_view(bytes).substr(0, 100), text), vimbro::EncodeStatus::kDone);
  vimbro::Encoder second = std::move(first);
  ASSERT_EQ(second.encode(std::string_view(bytes).substr(100), text), vimbro::EncodeStatus::kDone);
  ASSERT_EQ(second.finish(text), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(text, *vimbro::encode("moved", bytes));

  char out[256];
  // NOLINTNEXTLINE(bugprone-use-after-move): what a moved-from encoder does is the point here.
  vimbro::Encoder& empty = first;
  EXPECT_TRUE(empty.finished());
  EXPECT_TRUE(empty.name().empty());
  EXPECT_EQ(empty.encode("abc", out, sizeof out).status, vimbro::EncodeStatus::kRefused);
  EXPECT_EQ(empty.finish(out, sizeof out).status, vimbro::EncodeStatus::kRefused);
  EXPECT_EQ(empty.encode_size(10), 0u);
  EXPECT_EQ(empty.finish_size(), 0u);
  // reset() restarts a text under the encoder's name, and a moved-from encoder has none left, so
  // it goes on refusing. Only assignment brings it back.
  empty.reset();
  EXPECT_EQ(empty.encode("abc", out, sizeof out).status, vimbro::EncodeStatus::kRefused);
  // Assigned to, it is an encoder again.
  empty = encoder_for("again");
  std::string again;
  ASSERT_EQ(empty.encode("abc", again), vimbro::EncodeStatus::kDone);
  ASSERT_EQ(empty.finish(again), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(again, *vimbro::encode("again", "abc"));
}

TEST(Encoder, ResetStartsTheSameTextAnew) {
  vimbro::Encoder encoder = encoder_for("r");
  // 16 characters are fewer than the header needs, so the reset below comes while output is still
  // pending, and none of that may leak into the new text.
  char out[16];
  (void)encoder.encode("half a line and more", out, sizeof out);
  encoder.reset();
  EXPECT_EQ(encoder.bytes_in(), 0u);
  EXPECT_FALSE(encoder.finished());
  std::string text;
  ASSERT_EQ(encoder.encode("abcde", text), vimbro::EncodeStatus::kDone);
  ASSERT_EQ(encoder.finish(text), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(text, *vimbro::encode("r", "abcde"));
}

TEST(Encoder, SizesSaturateInsteadOfWrapping) {
  vimbro::Encoder encoder = encoder_for("x");
  EXPECT_EQ(encoder.encode_size(SIZE_MAX), SIZE_MAX);
  // With a 64-bit size_t this many full lines come to SIZE_MAX - 15 characters, which still fits.
  // The header, at least 29 characters for this name, takes the sum over the top, so the additions
  // must saturate as well as the multiplication.
  EXPECT_EQ(encoder.encode_size(SIZE_MAX / 70 * 51), SIZE_MAX);
  // 41 is the header and the end around an empty name. 2^40 is a multiple of 51 plus 1, so the
  // last byte is a tail of 2 characters, and each 17 groups add a line end of 2.
  EXPECT_EQ(vimbro::encoded_size(0, std::uint64_t{1} << 40, kClassic),
            41 + 4 * ((std::uint64_t{1} << 40) / 3) + 2 + 2 * ((std::uint64_t{1} << 40) / 3 / 17));
  EXPECT_EQ(vimbro::encoded_size(0, UINT64_MAX, kClassic), UINT64_MAX);
  EXPECT_EQ(vimbro::encoded_size(UINT64_MAX, 1, kClassic), UINT64_MAX);
  EXPECT_EQ(vimbro::encoded_size(UINT64_MAX - 43, 1, kClassic), UINT64_MAX);  // one byte more than fits
  // One byte under a name of length L takes L + 43 characters: 41 fixed and a tail of 2. This is
  // the longest name whose size can be told from the saturated value.
  EXPECT_EQ(vimbro::encoded_size(UINT64_MAX - 44, 1, kClassic), UINT64_MAX - 1);
  // The envelope counts too: its two lines and the line end between them and the section.
  const std::uint64_t envelope = vimbro::encoded_size(0, 1) - vimbro::encoded_size(0, 1, kClassic);
  EXPECT_EQ(vimbro::encoded_size(0, UINT64_MAX), UINT64_MAX);
  EXPECT_EQ(vimbro::encoded_size(UINT64_MAX - 44 - envelope + 1, 1), UINT64_MAX);
  EXPECT_EQ(vimbro::encoded_size(UINT64_MAX - 44 - envelope, 1), UINT64_MAX - 1);
}

TEST(Encoder, OnlyAHeaderNameMakesAnEncoder) {
  struct Case {
    std::string name;
    bool taken;
  };
  // Blanks, tabs and bytes above 127 may stand in a name, but not make up all of it; CR, LF and
  // NUL may not occur. The length is tried at the limit and one beyond. The name with a NUL gives
  // its length of 3, as a plain literal would end at the NUL.
  const Case cases[] = {
      {"IN.TXT", true},
      {"..\\DATA\\in file\t\xff", true},
      {" leading blank", true},
      {"trail.bin  ", true},
      {std::string(vimbro::kMaxNameLength, 'n'), true},
      {"", false},
      {"  \t ", false},
      {"a\rb", false},
      {"a\n", false},
      {std::string("a\0b", 3), false},
      {std::string(vimbro::kMaxNameLength + 1, 'n'), false},
      // A name that would forge a whole second section.
      {"evil\r\n+++ZQBegin+++\r\nHF9S\r\n+++ZQEnd+++\r\n+++ZQFile: x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vimbro::is_header_name(c.name), c.taken) << vimbro::printable(c.name.substr(0, 40));
    EXPECT_EQ(vimbro::Encoder::create(c.name).has_value(), c.taken);
    const std::optional<std::string> text = vimbro::encode(c.name, "abc");
    ASSERT_EQ(text.has_value(), c.taken);
    if (!c.taken) continue;
    // Whatever an encoder writes, the decoder reads: the longest name included. It reads the
    // name without the blanks at the end of its line.
    const vimbro::DecodedText decoded = vimbro::decode(*text);
    ASSERT_TRUE(decoded.faults.empty()) << c.name.size();
    ASSERT_EQ(decoded.sections.size(), 1u);
    // "trail.bin  " has its last other character at index 8, so 9 characters are kept. A name of
    // blanks alone never gets here, having been refused. Blanks in front of a name are kept.
    const std::size_t kept = c.name.find_last_not_of(" \t") + 1;
    EXPECT_EQ(decoded.sections[0].name, c.name.substr(0, kept));
    EXPECT_EQ(decoded.sections[0].bytes, "abc");
  }
}

}  // namespace
