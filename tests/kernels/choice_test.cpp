// The choice of kernels for every value of VIMBRO_KERNELS, against the sets that this processor
// runs; the names of those sets; and the words for a value that cannot be honoured.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/kernels.h"
#include "vimbro/kernels.h"

namespace {

using vimbro::detail::choose_kernels;
using vimbro::detail::Chosen;
using vimbro::detail::Kernels;
using vimbro::detail::kKernelNames;
using vimbro::detail::supported_kernels;

bool runs_here(std::string_view name) {
  const std::vector<Kernels> sets = supported_kernels();
  return std::any_of(sets.begin(), sets.end(), [&](const Kernels& set) { return set.name == name; });
}

// "portable, ssse3, avx2": the names of the sets that run here, as the messages list them.
std::string runnable_list() {
  std::string list;
  for (const Kernels& set : supported_kernels()) list += (list.empty() ? "" : ", ") + std::string(set.name);
  return list;
}

TEST(KernelChoice, EveryValueChoosesAsTheHeaderSays) {
  // The fastest set that runs, which the portable set only is where nothing else runs.
  const std::string_view fastest = supported_kernels().back().name;
  struct Case {
    std::string value;
    bool known;
  };
  std::vector<Case> cases = {
      {"", false},      {"foo", false},     {"AVX2", false},   {"Portable", false},
      {" avx2", false}, {"avx2 ", false},   {"avx", false},    {"portable,avx2", false},
      {"sse2", false},  {"altivec", false}, {"avx2\n", false}, {std::string("avx2\0x", 6), false},
  };
  for (std::string_view name : kKernelNames) cases.push_back({std::string(name), true});
  for (const Case& c : cases) {
    SCOPED_TRACE("VIMBRO_KERNELS='" + c.value + "'");
    const Chosen chosen = choose_kernels(c.value);
    const bool runs = c.known && runs_here(c.value);
    EXPECT_EQ(chosen.known, c.known);
    EXPECT_EQ(chosen.honoured, c.value.empty() || runs);
    EXPECT_EQ(chosen.kernels->name, runs ? std::string_view(c.value) : fastest);
  }
}

TEST(KernelChoice, TheSetsThatRunAreNamedPortableFirst) {
  const std::vector<Kernels> sets = supported_kernels();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front().name, std::string_view("portable"));
  std::vector<std::string_view> names;
  for (const Kernels& set : sets) {
    EXPECT_TRUE(set.runs_here()) << set.name;
    EXPECT_NE(std::find(std::begin(kKernelNames), std::end(kKernelNames), set.name), std::end(kKernelNames))
        << set.name << " is a set that VIMBRO_KERNELS does not know";
    EXPECT_EQ(std::count(names.begin(), names.end(), set.name), 0) << set.name << " twice";
    names.emplace_back(set.name);
  }
  const vimbro::KernelNames runnable = vimbro::runnable_kernels();
  EXPECT_EQ(std::vector<std::string_view>(runnable.begin(), runnable.end()), names);
}

TEST(KernelChoice, AValueThatIsNotHonouredIsDescribedWithTheSetsThatRun) {
  const std::string sets = runnable_list();
  struct Case {
    vimbro::KernelChoice choice;
    std::string words;
  };
  const Case cases[] = {
      {{"portable", "foo", false, false},
       "VIMBRO_KERNELS: unknown kernel set 'foo' (this machine runs " + sets + ")"},
      {{"portable", "avx2", true, false},
       "VIMBRO_KERNELS: kernel set 'avx2' does not run on this machine (it runs " + sets + ")"},
      // A value that could drive a terminal is escaped.
      {{"portable", "a\x1b[31m\xff", false, false},
       "VIMBRO_KERNELS: unknown kernel set 'a\\x1b[31m\\xff' (this machine runs " + sets + ")"},
      {{"portable", "", false, true}, ""},
      {{"ssse3", "ssse3", true, true}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vimbro::describe(c.choice), c.words) << c.choice.requested;
}

}  // namespace
