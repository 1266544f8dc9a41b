// Repair data kept in the caller's store while the body goes by (vimbro::EncodeStore): the text
// is byte for byte the one made in memory, for sizes around the line, stripe, small-body and
// batch limits, several amounts and any chunking of the input and the output; the store is
// never read where it was not written; a store that fails at any call gives kStoreFailed and
// the start of the text at most, never a wrong or a complete-looking one; the C interface alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encode/repair_writer.h"
#include "vimbro/c.h"
#include "vimbro/encoder.h"
#include "vimbro/format.h"

namespace {

std::string random_bytes(std::size_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A store in memory that knows which bytes were written: a read of any other byte is a fault of
// the encoder (recorded, and read as 0x5a so that it shows in the text too). Every call from the
// fail_at-th on fails, counting writes and reads, or only those of one kind.
class CheckedStore {
 public:
  enum class Failing { kAny, kWrites, kReads };

  vimbro::EncodeStore store() {
    vimbro::EncodeStore store;
    store.context = this;
    store.write = [](void* context, vimbro::EncodeArea area, std::uint64_t offset, const unsigned char* bytes,
                     std::size_t size) {
      auto& self = *static_cast<CheckedStore*>(context);
      if (self.fails(Failing::kWrites)) return false;
      Area& a = self.areas_[static_cast<std::size_t>(area)];
      if (a.bytes.size() < offset + size) {
        a.bytes.resize(offset + size, 0);
        a.written.resize(offset + size, 0);
      }
      std::memcpy(a.bytes.data() + offset, bytes, size);
      std::memset(a.written.data() + offset, 1, size);
      self.largest_ = std::max(self.largest_, size);
      return true;
    };
    store.read = [](void* context, vimbro::EncodeArea area, std::uint64_t offset, unsigned char* bytes,
                    std::size_t size) {
      auto& self = *static_cast<CheckedStore*>(context);
      if (self.fails(Failing::kReads)) return false;
      const Area& a = self.areas_[static_cast<std::size_t>(area)];
      for (std::size_t i = 0; i < size; ++i) {
        const bool known = offset + i < a.written.size() && a.written[offset + i] != 0;
        if (!known) ++self.unwritten_reads_;
        bytes[i] = known ? a.bytes[offset + i] : 0x5a;
      }
      return true;
    };
    return store;
  }
  void fail_at(long call, Failing kind = Failing::kAny) {
    fail_at_ = call;
    failing_ = kind;
  }
  // Forgets what was written (a new text writes it again), and heals.
  void clear() {
    areas_ = {};
    fail_at_ = -1;
    calls_ = 0;
  }
  long calls() const { return calls_; }
  long unwritten_reads() const { return unwritten_reads_; }
  std::size_t largest_write() const { return largest_; }

 private:
  struct Area {
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> written;  // 1: written
  };
  // Counts the call when it is of the kind that fails.
  bool fails(Failing kind) {
    if (failing_ != Failing::kAny && failing_ != kind) return false;
    const long call = calls_++;
    return fail_at_ >= 0 && call >= fail_at_;
  }
  std::array<Area, 2> areas_;
  long fail_at_ = -1;
  Failing failing_ = Failing::kAny;
  long calls_ = 0;
  long unwritten_reads_ = 0;
  std::size_t largest_ = 0;
};

struct Encoded {
  std::string text;
  bool store_failed = false;
};

// The text of bytes in random chunks of at most longest_chunk bytes into buffers of random
// capacities up to largest_buffer (0 included); it stops at the first kStoreFailed, and checks
// that the encoder then refuses every call with it.
Encoded encode_in_chunks(vimbro::Encoder& encoder, std::string_view bytes, std::mt19937& random,
                         std::size_t longest_chunk, std::size_t largest_buffer) {
  Encoded encoded;
  std::vector<char> out(largest_buffer + 1);
  const auto failed = [&](const vimbro::EncodeResult& result) {
    if (result.status != vimbro::EncodeStatus::kStoreFailed) return false;
    encoded.store_failed = true;
    const vimbro::EncodeResult again = encoder.encode("x", out.data(), out.size());
    EXPECT_EQ(again.status, vimbro::EncodeStatus::kStoreFailed);
    EXPECT_EQ(again.consumed + again.written, 0u);
    EXPECT_EQ(encoder.finish(out.data(), out.size()).status, vimbro::EncodeStatus::kStoreFailed);
    EXPECT_FALSE(encoder.finished());
    EXPECT_EQ(encoder.finish_size(), 0u);
    return true;
  };
  for (std::size_t at = 0; at < bytes.size();) {
    std::string_view rest =
        bytes.substr(at, std::min<std::size_t>(1 + random() % longest_chunk, bytes.size() - at));
    at += rest.size();
    for (;;) {
      const vimbro::EncodeResult result = encoder.encode(rest, out.data(), random() % (largest_buffer + 1));
      encoded.text.append(out.data(), result.written);
      rest.remove_prefix(result.consumed);
      if (failed(result)) return encoded;
      EXPECT_NE(result.status, vimbro::EncodeStatus::kRefused);
      if (result.status == vimbro::EncodeStatus::kDone) break;
    }
  }
  for (;;) {
    const vimbro::EncodeResult result = encoder.finish(out.data(), random() % (largest_buffer + 1));
    encoded.text.append(out.data(), result.written);
    if (failed(result)) return encoded;
    if (result.status == vimbro::EncodeStatus::kDone) break;
    EXPECT_EQ(result.status, vimbro::EncodeStatus::kOutputFull);
  }
  return encoded;
}

vimbro::EncodeOptions repairing(unsigned percent, std::uint64_t size) {
  vimbro::EncodeOptions options;
  options.repair = percent;
  options.size = size;
  return options;
}

constexpr std::uint64_t kRowLimit = 128 * vimbro::kLineBytes;  // the body at which a second stripe starts

// Sizes around the limits of a line, of the rows of a stripe, and of a small body, and random
// ones, for several amounts: the text made through the store is the text made in memory.
TEST(EncodeStore, TextIsTheTextMadeInMemory) {
  std::mt19937 random(20270105);
  const std::uint64_t sizes[] = {0,
                                 1,
                                 50,
                                 51,
                                 52,
                                 101,
                                 kRowLimit - 1,
                                 kRowLimit,
                                 kRowLimit + 1,
                                 kRowLimit + 51,
                                 2 * kRowLimit + 7,
                                 vimbro::kRepairSmallBody - 1,
                                 vimbro::kRepairSmallBody,
                                 vimbro::kRepairSmallBody + 1,
                                 300001};
  for (const unsigned percent : {1u, 5u, 13u, 50u, 100u}) {
    // And random ones around the limits of a stripe count, and anywhere below 200 kB.
    std::vector<std::uint64_t> all(std::begin(sizes), std::end(sizes));
    for (int i = 0; i < 4; ++i) {
      all.push_back((2 + random() % 30) * kRowLimit + random() % 121 - 60);
      all.push_back(random() % 200000);
    }
    for (const std::uint64_t size : all) {
      SCOPED_TRACE("percent " + std::to_string(percent) + ", size " + std::to_string(size));
      const std::string bytes = random_bytes(static_cast<std::size_t>(size), random);
      const vimbro::EncodeOptions options = repairing(percent, size);
      const std::optional<std::string> expected = vimbro::encode("photo.jpg", bytes, options);
      ASSERT_TRUE(expected);
      CheckedStore checked;
      std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("photo.jpg", options, checked.store());
      ASSERT_TRUE(encoder);
      const Encoded got = encode_in_chunks(*encoder, bytes, random, 1 + random() % 3000, 1 + random() % 5000);
      EXPECT_FALSE(got.store_failed);
      EXPECT_TRUE(got.text == *expected) << "the text differs from the one made in memory";
      EXPECT_EQ(checked.unwritten_reads(), 0);
      EXPECT_TRUE(encoder->finished());
      // Again after reset(), into an empty store.
      checked.clear();
      encoder->reset();
      const Encoded again = encode_in_chunks(*encoder, bytes, random, 100000, 100000);
      EXPECT_TRUE(again.text == *expected) << "the text after reset() differs";
      EXPECT_EQ(checked.unwritten_reads(), 0);
    }
  }
}

// A body of more than a batch, with many stripes: the batches cross rows and end inside them.
TEST(EncodeStore, BodyOfSeveralBatchesIsTheTextMadeInMemory) {
  std::mt19937 random(51);
  const std::uint64_t size = 2 * vimbro::Encoder::kStoreBatchBytes + 3 * vimbro::kLineBytes + 7;
  const std::string bytes = random_bytes(static_cast<std::size_t>(size), random);
  for (const unsigned percent : {3u, 20u}) {
    const vimbro::EncodeOptions options = repairing(percent, size);
    const std::optional<std::string> expected = vimbro::encode("big.bin", bytes, options);
    ASSERT_TRUE(expected);
    CheckedStore checked;
    std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("big.bin", options, checked.store());
    ASSERT_TRUE(encoder);
    const Encoded got = encode_in_chunks(*encoder, bytes, random, 1 << 20, 1 << 17);
    EXPECT_FALSE(got.store_failed);
    EXPECT_TRUE(got.text == *expected) << "percent " << percent << ": the text differs";
    EXPECT_EQ(checked.unwritten_reads(), 0);
    // The store is written in batches, never a line at a time, and never more than a batch.
    EXPECT_LE(checked.largest_write(), vimbro::Encoder::kStoreBatchBytes);
    EXPECT_GT(checked.calls(), 0);
    EXPECT_LT(checked.calls(), 200) << "the store was called for pieces, not batches";
  }
}

// The writer itself with the smallest batches and windows, so that every way a batch meets the
// stripes shows in small bodies: a batch inside a row, across a row's end, over whole rows, and
// windows narrower than a run of stripes.
TEST(EncodeStore, SmallBatchesAndWindowsGiveTheSameRepairData) {
  std::mt19937 random(7);
  for (int round = 0; round < 150; ++round) {
    const std::uint64_t size = random() % 3 == 0 ? random() % 2000 : random() % 40000;
    const unsigned percent = 1 + random() % 100;
    const std::string name(1 + random() % 120, 'n');
    vimbro::detail::StoreLimits limits;
    limits.batch_lines = 1 + random() % 40;
    limits.window_lines = 1 + random() % 20;
    limits.checks = 1 + random() % 30;
    SCOPED_TRACE("size " + std::to_string(size) + ", percent " + std::to_string(percent) + ", batch " +
                 std::to_string(limits.batch_lines) + ", window " + std::to_string(limits.window_lines) +
                 ", checks " + std::to_string(limits.checks));
    const std::string bytes = random_bytes(static_cast<std::size_t>(size), random);
    CheckedStore checked;
    vimbro::detail::RepairWriter memory(size, name, percent);
    vimbro::detail::RepairWriter stored(size, name, percent, checked.store(), limits);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t count = std::min<std::size_t>(1 + random() % 700, bytes.size() - at);
      const auto* chunk = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      ASSERT_TRUE(memory.add(chunk, count));
      ASSERT_TRUE(stored.add(chunk, count));
      at += count;
    }
    vimbro::detail::RepairValues values;
    values.xxh128[3] = 9;
    values.name_check = 0x1234;
    ASSERT_TRUE(memory.close(values));
    ASSERT_TRUE(stored.close(values));
    char expected[vimbro::detail::RepairWriter::kMaxLine];
    char got[vimbro::detail::RepairWriter::kMaxLine];
    for (std::size_t line = 0;; ++line) {
      const std::size_t size_expected = memory.next_line(expected);
      const std::size_t size_got = stored.next_line(got);
      ASSERT_EQ(size_got, size_expected) << "line " << line;
      ASSERT_EQ(std::string_view(got, size_got), std::string_view(expected, size_expected))
          << "line " << line;
      if (size_expected == 0) break;
    }
    EXPECT_FALSE(stored.failed());
    EXPECT_EQ(checked.unwritten_reads(), 0);
  }
}

// A store that fails at its n-th call, for every n, of writes, of reads or of either: the call
// says kStoreFailed, what came out is the start of the text, and a failure before the repair
// data's reading leaves out the end marker. reset() with the store healed makes the whole text.
TEST(EncodeStore, FailingStoreGivesTheStartOfTheTextAndNoEnd) {
  std::mt19937 random(3);
  for (const std::uint64_t size : {std::uint64_t{1}, std::uint64_t{5000}, std::uint64_t{70000}}) {
    const std::string bytes = random_bytes(static_cast<std::size_t>(size), random);
    const vimbro::EncodeOptions options = repairing(10, size);
    const std::string expected = *vimbro::encode("f", bytes, options);
    const std::size_t end_marker = expected.find("+++ZQEnd+++");
    ASSERT_NE(end_marker, std::string::npos);
    CheckedStore checked;
    // The calls that a whole text makes.
    {
      std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("f", options, checked.store());
      ASSERT_TRUE(encoder);
      ASSERT_EQ(encode_in_chunks(*encoder, bytes, random, 999, 999).text, expected);
    }
    const long calls = checked.calls();
    ASSERT_GT(calls, 1);
    for (const CheckedStore::Failing kind :
         {CheckedStore::Failing::kAny, CheckedStore::Failing::kWrites, CheckedStore::Failing::kReads}) {
      for (long n = 0; n < calls; ++n) {
        SCOPED_TRACE("size " + std::to_string(size) + ", failing call " + std::to_string(n) + " of kind " +
                     std::to_string(static_cast<int>(kind)));
        checked.clear();
        checked.fail_at(n, kind);
        std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("f", options, checked.store());
        ASSERT_TRUE(encoder);
        const Encoded got =
            encode_in_chunks(*encoder, bytes, random, 1 + random() % 4000, 1 + random() % 3000);
        if (!got.store_failed) {
          // Only calls of the other kind were counted as far as n.
          EXPECT_NE(kind, CheckedStore::Failing::kAny);
          EXPECT_EQ(got.text, expected);
          continue;
        }
        ASSERT_LT(got.text.size(), expected.size());
        EXPECT_EQ(got.text, expected.substr(0, got.text.size())) << "not the start of the text";
        // Every write comes before the end marker; reads come before it and after it.
        if (kind == CheckedStore::Failing::kWrites) {
          EXPECT_LT(got.text.size(), end_marker);
        }
        checked.clear();
        encoder->reset();
        EXPECT_EQ(encode_in_chunks(*encoder, bytes, random, 50000, 50000).text, expected);
        EXPECT_EQ(checked.unwritten_reads(), 0);
      }
    }
  }
}

// The writer alike, failing in the middle of its batches: add(), close() or next_line() says so.
TEST(EncodeStore, WriterSaysWhereTheStoreFailed) {
  std::mt19937 random(11);
  const std::uint64_t size = 20000;
  const std::string bytes = random_bytes(size, random);
  vimbro::detail::StoreLimits limits;
  limits.batch_lines = 17;
  limits.window_lines = 5;
  limits.checks = 4;
  for (long n = 0; n < 400; n += 1 + random() % 7) {
    CheckedStore checked;
    checked.fail_at(n);
    vimbro::detail::RepairWriter stored(size, "n", 7, checked.store(), limits);
    bool ok = true;
    for (std::size_t at = 0; at < bytes.size() && ok; at += 1000)
      ok = stored.add(reinterpret_cast<const unsigned char*>(bytes.data() + at), 1000);
    ok = ok && stored.close(vimbro::detail::RepairValues{});
    char line[vimbro::detail::RepairWriter::kMaxLine];
    while (ok && stored.next_line(line) != 0) {
    }
    EXPECT_EQ(stored.failed(), checked.calls() > n) << "call " << n;
    if (stored.failed()) {
      EXPECT_FALSE(stored.add(reinterpret_cast<const unsigned char*>(bytes.data()), 1));
      EXPECT_EQ(stored.next_line(line), 0u);
    }
  }
}

TEST(EncodeStore, CreateRefusesAStoreWithoutItsCalls) {
  const vimbro::EncodeOptions options = repairing(5, 10);
  CheckedStore checked;
  vimbro::EncodeStore store = checked.store();
  store.read = nullptr;
  EXPECT_FALSE(vimbro::Encoder::create("a", options, store));
  store = checked.store();
  store.write = nullptr;
  EXPECT_FALSE(vimbro::Encoder::create("a", options, store));
  EXPECT_FALSE(vimbro::Encoder::create("", options, checked.store()));
  // Without repair data the store is never called.
  std::optional<vimbro::Encoder> plain =
      vimbro::Encoder::create("a", vimbro::EncodeOptions{}, checked.store());
  ASSERT_TRUE(plain);
  std::string text;
  EXPECT_EQ(plain->encode("hello", text), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(plain->finish(text), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(text, *vimbro::encode("a", "hello"));
  EXPECT_EQ(checked.calls(), 0);
}

// Two encoders on one store would spoil each other's text: a copy has no store, and says so.
TEST(EncodeStore, ACopyHasNoStore) {
  const std::string bytes(3000, 'q');
  const vimbro::EncodeOptions options = repairing(5, bytes.size());
  CheckedStore checked;
  std::optional<vimbro::Encoder> encoder = vimbro::Encoder::create("a", options, checked.store());
  ASSERT_TRUE(encoder);
  std::string text;
  ASSERT_EQ(encoder->encode(bytes.substr(0, 100), text), vimbro::EncodeStatus::kDone);
  vimbro::Encoder copy = *encoder;
  std::string copied;
  EXPECT_EQ(copy.encode(bytes.substr(100), copied), vimbro::EncodeStatus::kStoreFailed);
  EXPECT_EQ(copy.finish(copied), vimbro::EncodeStatus::kStoreFailed);
  EXPECT_TRUE(copied.empty());
  copy.reset();
  EXPECT_EQ(copy.encode(bytes, copied), vimbro::EncodeStatus::kStoreFailed);
  // The original goes on.
  ASSERT_EQ(encoder->encode(bytes.substr(100), text), vimbro::EncodeStatus::kDone);
  ASSERT_EQ(encoder->finish(text), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(text, *vimbro::encode("a", bytes, options));
  // A moved encoder takes its store along.
  vimbro::Encoder moved = std::move(*encoder);
  moved.reset();
  std::string again;
  ASSERT_EQ(moved.encode(bytes, again), vimbro::EncodeStatus::kDone);
  ASSERT_EQ(moved.finish(again), vimbro::EncodeStatus::kDone);
  EXPECT_EQ(again, text);
}

// ---- The C interface ----

// The C store over a CheckedStore.
vimbro_encode_store c_store_of(CheckedStore& checked, vimbro::EncodeStore& cpp) {
  cpp = checked.store();
  vimbro_encode_store store{};
  store.context = &cpp;
  store.write = [](void* context, vimbro_encode_area area, uint64_t offset, const unsigned char* bytes,
                   size_t size) {
    const auto& s = *static_cast<vimbro::EncodeStore*>(context);
    return s.write(s.context, static_cast<vimbro::EncodeArea>(area), offset, bytes, size) ? 1 : 0;
  };
  store.read = [](void* context, vimbro_encode_area area, uint64_t offset, unsigned char* bytes,
                  size_t size) {
    const auto& s = *static_cast<vimbro::EncodeStore*>(context);
    return s.read(s.context, static_cast<vimbro::EncodeArea>(area), offset, bytes, size) ? 1 : 0;
  };
  return store;
}

// The text through the C calls, in random chunks and buffers; false at VIMBRO_ENCODE_STORE_FAILED.
bool c_encode(vimbro_encoder* encoder, std::string_view bytes, std::mt19937& random, std::string& text) {
  std::vector<char> out(4096);
  size_t consumed = 0;
  size_t written = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t chunk = std::min<std::size_t>(1 + random() % 5000, bytes.size() - at);
    const vimbro_status status = vimbro_encode(encoder, bytes.data() + at, chunk, out.data(),
                                               1 + random() % out.size(), &consumed, &written);
    text.append(out.data(), written);
    at += consumed;
    if (status == VIMBRO_ENCODE_STORE_FAILED) return false;
    EXPECT_NE(status, VIMBRO_REFUSED);
  }
  for (;;) {
    const vimbro_status status = vimbro_finish(encoder, out.data(), 1 + random() % out.size(), &written);
    text.append(out.data(), written);
    if (status == VIMBRO_ENCODE_STORE_FAILED) return false;
    if (status == VIMBRO_DONE) return true;
    EXPECT_EQ(status, VIMBRO_OUTPUT_FULL);
  }
}

TEST(EncodeStore, CInterfaceGivesTheSameTextAndSaysWhenTheStoreFailed) {
  std::mt19937 random(99);
  const vimbro_encode_options options = vimbro_default_encode_options();
  for (const std::size_t size : {std::size_t{0}, std::size_t{52}, std::size_t{90001}}) {
    const std::string bytes = random_bytes(size, random);
    vimbro_error error = VIMBRO_NO_MEMORY;
    vimbro_encoder* memory = vimbro_encoder_create_repairing("photo.jpg", 9, &options, 8, size, &error);
    ASSERT_NE(memory, nullptr);
    std::string expected;
    ASSERT_TRUE(c_encode(memory, bytes, random, expected));
    vimbro_encoder_destroy(memory);
    CheckedStore checked;
    vimbro::EncodeStore cpp;
    const vimbro_encode_store store = c_store_of(checked, cpp);
    error = VIMBRO_NO_MEMORY;
    vimbro_encoder* encoder =
        vimbro_encoder_create_storing("photo.jpg", 9, &options, 8, size, &store, &error);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(error, VIMBRO_OK);
    std::string text;
    EXPECT_TRUE(c_encode(encoder, bytes, random, text));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(checked.unwritten_reads(), 0);
    // A store failing at its first call: the encoder says so, and then every call does.
    if (size > 0) {
      checked.clear();
      checked.fail_at(0);
      vimbro_encoder_reset(encoder);
      text.clear();
      EXPECT_FALSE(c_encode(encoder, bytes, random, text));
      EXPECT_EQ(text, expected.substr(0, text.size()));
      EXPECT_EQ(text.find("+++ZQEnd+++"), std::string::npos);
      char out[64];
      size_t consumed = 1;
      size_t written = 1;
      EXPECT_EQ(vimbro_encode(encoder, "x", 1, out, sizeof out, &consumed, &written),
                VIMBRO_ENCODE_STORE_FAILED);
      EXPECT_EQ(consumed + written, 0u);
      EXPECT_EQ(vimbro_finish(encoder, out, sizeof out, &written), VIMBRO_ENCODE_STORE_FAILED);
      EXPECT_EQ(vimbro_encoder_finished(encoder), 0);
    }
    vimbro_encoder_destroy(encoder);
  }
}

TEST(EncodeStore, CInterfaceRefusesWhatCreateRepairingRefusesAndAStoreWithoutCalls) {
  const vimbro_encode_options options = vimbro_default_encode_options();
  vimbro_encode_options classic = options;
  classic.check = 0;
  CheckedStore checked;
  vimbro::EncodeStore cpp;
  const vimbro_encode_store store = c_store_of(checked, cpp);
  vimbro_encode_store no_read = store;
  no_read.read = nullptr;
  vimbro_encode_store no_write = store;
  no_write.write = nullptr;
  struct Case {
    const char* name;
    const vimbro_encode_options* options;
    unsigned percent;
    const vimbro_encode_store* store;
    vimbro_error error;
  };
  const Case cases[] = {
      {"a", &options, 0, &store, VIMBRO_BAD_OPTIONS},    {"a", &options, 101, &store, VIMBRO_BAD_OPTIONS},
      {"a", &classic, 5, &store, VIMBRO_BAD_OPTIONS},    {"a", nullptr, 5, &store, VIMBRO_BAD_OPTIONS},
      {"a", &options, 5, nullptr, VIMBRO_BAD_OPTIONS},   {"a", &options, 5, &no_read, VIMBRO_BAD_OPTIONS},
      {"a", &options, 5, &no_write, VIMBRO_BAD_OPTIONS}, {"", &options, 5, &store, VIMBRO_BAD_NAME},
  };
  for (const Case& c : cases) {
    vimbro_error error = VIMBRO_OK;
    EXPECT_EQ(
        vimbro_encoder_create_storing(c.name, std::strlen(c.name), c.options, c.percent, 3, c.store, &error),
        nullptr);
    EXPECT_EQ(error, c.error) << c.name << " " << c.percent;
  }
  EXPECT_EQ(checked.calls(), 0);
}

}  // namespace
