// The choice of this very process against its own environment, through the public API: ctest runs
// this suite once as it is and once for each kernel set with VIMBRO_KERNELS, so that a forced set
// is shown to be the set in use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernels/kernels.h"
#include "vimbro/vimbro.h"

namespace {

TEST(ProcessKernels, TheSetInUseIsTheOneTheEnvironmentAsksFor) {
  const char* value = std::getenv("VIMBRO_KERNELS");
  const std::string asked = value != nullptr ? value : "";
  const vimbro::KernelNames runnable = vimbro::runnable_kernels();
  const bool runs = std::find(runnable.begin(), runnable.end(), asked) != runnable.end();

  // An encoder makes the library choose; the choice stays as it was made.
  const std::string text = vimbro::encode("x", std::string(5000, '\x5a')).value();
  const vimbro::KernelChoice choice = vimbro::kernel_choice();
  EXPECT_EQ(choice.requested, asked);
  EXPECT_EQ(choice.honoured, asked.empty() || runs);
  EXPECT_EQ(choice.active, runs ? std::string_view(asked) : *(runnable.end() - 1));
  // A test run that asks for a set that cannot run here tests nothing that it claims to.
  EXPECT_TRUE(choice.honoured) << vimbro::describe(choice);
  EXPECT_EQ(vimbro::detail::best_kernels().name, choice.active) << "the encoder and decoder use another set";
  EXPECT_EQ(vimbro::decode(text).sections.at(0).bytes, std::string(5000, '\x5a'));
}

}  // namespace
