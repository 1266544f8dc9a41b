// The keyed digest that tells a classic section's copy: the same bytes give one value however
// they are added, and every change of a byte, of the length or of the key gives another.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "receive/digest.h"

namespace {

using Value = std::array<std::uint64_t, vimbro::detail::Digest::kLanes>;
constexpr std::array<std::uint64_t, 8> kKey{{1, 2, 3, 4, 5, 6, 7, 8}};

Value digest_of(const std::string& bytes, const std::array<std::uint64_t, 8>& key = kKey) {
  vimbro::detail::Digest digest(key);
  digest.add(bytes.data(), bytes.size());
  return digest.value();
}

TEST(Digest, PiecesOfAnySizeGiveTheValueOfOneAdd) {
  std::mt19937 random(5);
  for (const std::size_t size : {0u, 1u, 255u, 256u, 257u, 1000u, 5000u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    vimbro::detail::Digest digest(kKey);
    for (std::size_t at = 0; at < size;) {
      const std::size_t piece = std::min<std::size_t>(1 + random() % 300, size - at);
      digest.add(bytes.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(digest.value(), digest_of(bytes)) << size;
  }
}

TEST(Digest, EveryByteTheLengthAndTheKeyCount) {
  std::mt19937 random(6);
  std::string bytes(700, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  std::set<Value> values{digest_of(bytes)};
  std::size_t made = 1;
  // A bit changed anywhere, a zero byte added or taken at the end (which the padding of the last
  // block would hide but for the length), another key.
  for (std::size_t at = 0; at < bytes.size(); at += 37) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ (1 << (at % 8)));
    values.insert(digest_of(changed));
    ++made;
  }
  values.insert(digest_of(bytes + std::string(1, '\0')));
  values.insert(digest_of(bytes.substr(0, bytes.size() - 1)));
  values.insert(digest_of(std::string(256, '\0')));
  values.insert(digest_of(std::string(512, '\0')));
  values.insert(digest_of(""));
  std::array<std::uint64_t, 8> other = kKey;
  other[7] ^= 1;
  values.insert(digest_of(bytes, other));
  made += 6;
  EXPECT_EQ(values.size(), made);
}

}  // namespace
