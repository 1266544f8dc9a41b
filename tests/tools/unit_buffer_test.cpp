// The unit buffer against a destination that records every write: whole units only, every byte
// in order, and nothing more after the first failed write.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/destinations.h"
#include "unit_buffer.h"

namespace tools {
namespace {

// Keeps what it is given, write by write; the write numbered failing (from 1) fails with ENOSPC.
class Recorder final : public platform::Destination {
 public:
  explicit Recorder(std::size_t failing = 0) : failing_(failing) {}
  int write(const char* data, std::size_t size) override {
    if (++calls_ == failing_) return ENOSPC;
    writes.emplace_back(data, size);
    return 0;
  }
  int commit() override { return 0; }
  void abandon() override {}

  std::string all() const {
    std::string joined;
    for (const std::string& w : writes) joined += w;
    return joined;
  }
  std::vector<std::string> writes;

 private:
  std::size_t failing_;
  std::size_t calls_ = 0;
};

// n pseudo-random bytes.
std::string bytes_of(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(UnitBuffer, PlacedBytesGoOutInWholeUnitsAndTheRestAtTheFlush) {
  const std::string bytes = bytes_of(5 * UnitBuffer::kUnit + 12345, 1);
  std::mt19937 random(2);
  // Placements of every size a coder makes: a little, to the end of the unit, and past it.
  struct Case {
    const char* what;
    std::size_t (*most)(const UnitBuffer& units);
  };
  const Case cases[] = {
      {"to the end of the unit", [](const UnitBuffer& units) { return units.to_unit(); }},
      {"into the slack", [](const UnitBuffer& units) { return units.room(); }},
      {"a line at a time", [](const UnitBuffer&) { return std::size_t{70}; }},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    UnitBuffer units;
    units.start(&recorder);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t most = std::min(c.most(units), bytes.size() - at);
      const std::size_t placed = std::uniform_int_distribution<std::size_t>(1, most)(random);
      ASSERT_LE(placed, units.room());
      std::memcpy(units.space(), bytes.data() + at, placed);
      ASSERT_EQ(units.advance(placed), 0) << c.what;
      at += placed;
    }
    for (const std::string& w : recorder.writes) EXPECT_EQ(w.size() % UnitBuffer::kUnit, 0U) << c.what;
    EXPECT_EQ(recorder.writes.size(), 5U) << c.what;
    EXPECT_EQ(units.flush(), 0) << c.what;
    EXPECT_EQ(recorder.writes.size(), 6U) << c.what;
    EXPECT_EQ(recorder.all(), bytes) << c.what;
  }
  // Copied in: the same units.
  Recorder recorder;
  UnitBuffer units;
  units.start(&recorder);
  EXPECT_EQ(units.write(bytes), 0);
  EXPECT_EQ(units.flush(), 0);
  ASSERT_EQ(recorder.writes.size(), 6U);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(recorder.writes[i].size(), UnitBuffer::kUnit);
  EXPECT_EQ(recorder.all(), bytes);
  // Nothing buffered: the flush writes nothing.
  EXPECT_EQ(units.flush(), 0);
  EXPECT_EQ(recorder.writes.size(), 6U);
}

TEST(UnitBuffer, AfterTheFirstFailedWriteNothingMoreIsWritten) {
  const std::string bytes = bytes_of(4 * UnitBuffer::kUnit, 3);
  Recorder recorder(2);
  UnitBuffer units;
  units.start(&recorder);
  EXPECT_EQ(units.write(std::string_view(bytes).substr(0, UnitBuffer::kUnit)), 0);
  EXPECT_EQ(units.write(std::string_view(bytes).substr(UnitBuffer::kUnit)), ENOSPC);
  EXPECT_EQ(units.advance(10), ENOSPC);
  EXPECT_EQ(units.flush(), ENOSPC);
  EXPECT_EQ(recorder.writes, std::vector<std::string>{bytes.substr(0, UnitBuffer::kUnit)});
  // Started anew, the error is forgotten and what was buffered is gone.
  Recorder next;
  units.start(&next);
  EXPECT_EQ(units.write("abc"), 0);
  EXPECT_EQ(units.flush(), 0);
  EXPECT_EQ(next.writes, std::vector<std::string>{"abc"});
}

TEST(UnitBuffer, WithoutADestinationEveryWriteIsRefused) {
  UnitBuffer units;
  units.start(nullptr);
  EXPECT_EQ(units.write("abc"), EBADF);
  EXPECT_EQ(units.advance(0), EBADF);
  EXPECT_EQ(units.flush(), EBADF);
  // Dropped bytes are gone: a destination given later gets none of them.
  Recorder recorder;
  units.start(&recorder);
  std::memcpy(units.space(), "xyz", 3);
  EXPECT_EQ(units.advance(3), 0);
  units.drop();
  EXPECT_EQ(units.flush(), 0);
  EXPECT_TRUE(recorder.writes.empty());
}

}  // namespace
}  // namespace tools
