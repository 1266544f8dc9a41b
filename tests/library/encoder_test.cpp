// The library's encoder against the bit-string codec of vimbro: every size around the line and
// group limits, cut into chunks every way, and the sizes it promises.
#include "vimbro/encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "classic_body.h"
#include "reference.h"
#include "tempdir.h"

namespace {

// What vimbro writes for bytes under name, built from MAKE_CBITS, MAKE_CBYTE and the tail group.
std::string classic_text(std::string_view name, std::string_view bytes) {
  return "+++ZQFile: " + std::string(name) + "\r\n+++ZQBegin+++\r\n" + testkit::encoded_body(bytes, "\r\n") +
         "+++ZQEnd+++";
}

// Encodes bytes in chunks of the given sizes (the last repeated), each into a buffer of exactly
// the promised size with guard bytes after it that must stay untouched.
std::string encode_in_chunks(std::string_view name, std::string_view bytes, std::mt19937& random,
                             std::size_t longest_chunk) {
  vimbro::Encoder encoder(name);
  std::string text;
  constexpr char kGuard = '\x5a';
  auto take = [&](std::size_t promised, auto write) {
    std::vector<char> out(promised + 8, kGuard);
    const std::size_t written = write(out.data());
    EXPECT_EQ(written, promised);
    for (std::size_t i = promised; i < out.size(); ++i) EXPECT_EQ(out[i], kGuard) << "written past the size";
    text.append(out.data(), written);
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % longest_chunk, bytes.size() - at);
    take(encoder.encode_size(chunk),
         [&](char* out) { return encoder.encode(bytes.data() + at, chunk, out); });
    at += chunk;
  }
  take(encoder.finish_size(), [&](char* out) { return encoder.finish(out); });
  EXPECT_EQ(encoder.bytes_in(), bytes.size());
  return text;
}

TEST(Encoder, EverySizeFrom0To300InRandomChunksWritesWhatVimbroWrites) {
  std::mt19937 random(11);
  for (std::size_t n = 0; n <= 300; ++n) {
    const std::string bytes = testkit::random_bytes(n, static_cast<unsigned>(n) + 1);
    const std::string expected = classic_text("IN.TXT", bytes);
    ASSERT_EQ(vimbro::encode("IN.TXT", bytes), expected) << n;
    ASSERT_EQ(vimbro::encoded_size(6, n), expected.size()) << n;
    for (std::size_t longest :
         {std::size_t{1}, std::size_t{2}, std::size_t{50}, std::size_t{52}, std::size_t{400}})
      ASSERT_EQ(encode_in_chunks("IN.TXT", bytes, random, longest), expected)
          << n << " in chunks up to " << longest;
  }
}

TEST(Encoder, EveryGroupValueAndTailAgreeWithTheBitStringCodec) {
  // All 2^24 group values would be slow through bit strings: every b1, b2 with a spread of b3.
  std::string bytes;
  for (int b1 = 0; b1 < 256; ++b1)
    for (int b2 = 0; b2 < 256; ++b2)
      for (int b3 : {0, 1, 63, 64, 127, 128, 191, 192, 255}) bytes += {char(b1), char(b2), char(b3)};
  ASSERT_EQ(vimbro::encode("all", bytes), classic_text("all", bytes));
  for (int b1 = 0; b1 < 256; ++b1) {
    const std::string one(1, char(b1));
    ASSERT_EQ(vimbro::encode("t", one), classic_text("t", one)) << b1;
    for (int b2 = 0; b2 < 256; ++b2) {
      const std::string two = {char(b1), char(b2)};
      ASSERT_EQ(vimbro::encode("t", two), classic_text("t", two)) << b1 << " " << b2;
    }
  }
}

TEST(Encoder, LargeInputInLargeChunksAndTheWorkedExamples) {
  const std::string bytes = testkit::random_bytes(3 * 1000 * 1000 + 2, 3);
  std::mt19937 random(4);
  EXPECT_EQ(encode_in_chunks("big", bytes, random, 1 << 20), testkit::reference_encoding("big", bytes));
  struct Case {
    std::string bytes, body;
  };
  const Case cases[] = {{"", ""},
                        {"a", "1Q"},
                        {"ab", "65R"},
                        {"abc", "HF9S"},
                        {"abcde", "HF9S6AU"},
                        {"abcdefg", "HF9SI6EV1W"},
                        {"\xff\xff", "?oo"},
                        {std::string(3, '\0'), "0000"}};
  for (const Case& c : cases)
    EXPECT_EQ(vimbro::encode("IN.TXT", c.bytes),
              "+++ZQFile: IN.TXT\r\n+++ZQBegin+++\r\n" + c.body + "\r\n+++ZQEnd+++");
}

TEST(Encoder, TheHeaderComesFirstAndFinishingTwiceWritesNothing) {
  vimbro::Encoder encoder("a b\xe9.txt");
  char out[256];
  ASSERT_EQ(encoder.encode_size(0), 36u);
  ASSERT_EQ(encoder.encode("", 0, out), 36u);
  EXPECT_EQ(std::string(out, 36), "+++ZQFile: a b\xe9.txt\r\n+++ZQBegin+++\r\n");
  EXPECT_EQ(encoder.encode_size(50), 0u);
  EXPECT_EQ(encoder.encode(std::string(50, 'x').data(), 50, out), 0u);
  EXPECT_EQ(encoder.encode_size(1), 70u);
  EXPECT_EQ(encoder.finish_size(), 4u * 16 + 3 + 13);
  EXPECT_EQ(encoder.finish(out), 4u * 16 + 3 + 13);
  EXPECT_EQ(encoder.finish_size(), 0u);
  EXPECT_EQ(encoder.finish(out), 0u);
  EXPECT_EQ(encoder.encode_size(10), 0u);
  EXPECT_EQ(encoder.encode("abc", 3, out), 0u);
}

TEST(Encoder, SizesTooLargeForAnyBufferSaySo) {
  vimbro::Encoder encoder("x");
  EXPECT_EQ(encoder.encode_size(SIZE_MAX), SIZE_MAX);
  EXPECT_EQ(encoder.encode_size(SIZE_MAX / 70 * 51), SIZE_MAX);
  EXPECT_EQ(vimbro::encoded_size(0, std::uint64_t{1} << 40),
            41 + 4 * ((std::uint64_t{1} << 40) / 3) + 2 + 2 * ((std::uint64_t{1} << 40) / 3 / 17));
}

TEST(Encoder, HeaderNamesThatBreakTheHeaderLine) {
  EXPECT_TRUE(vimbro::is_header_name("IN.TXT"));
  EXPECT_TRUE(vimbro::is_header_name(""));
  EXPECT_TRUE(vimbro::is_header_name("..\\DATA\\in file\t\xff"));
  for (std::string_view bad :
       {std::string_view("a\rb"), std::string_view("a\n"), std::string_view("a\0b", 3)})
    EXPECT_FALSE(vimbro::is_header_name(bad));
}

}  // namespace
