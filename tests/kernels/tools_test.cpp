// The tools and VIMBRO_KERNELS: a value that the library cannot honour is refused with one line on
// standard error and status 2 before anything else is done; every set that runs here is used
// quietly and writes the same text; vimbro, which has no kernels, ignores the variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reference.h"
#include "run.h"
#include "tempdir.h"
#include "vimbro/kernels.h"

namespace {

using testkit::read_file;
using testkit::TempDir;
using testkit::write_file;

struct Tool {
  std::string name;
  std::string binary;
  std::vector<std::string> arguments;  // a run that would succeed in the folder of the test
};

const std::vector<Tool>& tools() {
  static const std::vector<Tool> list = {
      {"vimbro-encode", VIMBRO_ENCODE_BINARY, {"-o", "out", "in.bin"}},
      {"vimbro-decode", VIMBRO_DECODE_BINARY, {"-o", "out", "in.txt"}},
  };
  return list;
}

std::vector<std::string> runnable() {
  const vimbro::KernelNames names = vimbro::runnable_kernels();
  return {names.begin(), names.end()};
}

std::string runnable_list() {
  std::string list;
  for (const std::string& name : runnable()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// Bytes of several full lines and a tail, so that the line kernels do the bulk.
const std::string kBytes = testkit::random_bytes(51 * 40 + 2, 11);

void make_inputs(const TempDir& folder) {
  write_file(folder.path("in.bin"), kBytes);
  write_file(folder.path("in.txt"), testkit::reference_checked("in.bin", kBytes));
}

testkit::RunResult run_with(const TempDir& folder, const Tool& tool, const std::string& kernels) {
  testkit::RunOptions options;
  options.environment = {"VIMBRO_KERNELS=" + kernels};
  return testkit::run_in(folder.path(), tool.binary, tool.arguments, options);
}

TEST(KernelsVariable, AValueThatCannotBeHonouredIsRefusedFirst) {
  const std::string sets = runnable_list();
  struct Case {
    std::string value;
    std::string words;
  };
  std::vector<Case> cases = {
      {"foo", "unknown kernel set 'foo' (this machine runs " + sets + ")"},
      {"AVX2", "unknown kernel set 'AVX2' (this machine runs " + sets + ")"},
      {"portable ", "unknown kernel set 'portable ' (this machine runs " + sets + ")"},
      {"a\x1b]0;t\x07", "unknown kernel set 'a\\x1b]0;t\\x07' (this machine runs " + sets + ")"},
  };
  // Sets that VIMBRO_KERNELS knows but this machine does not run (none on an x86 with AVX2).
  const std::vector<std::string> runs = runnable();
  for (const char* name : {"portable", "ssse3", "avx2", "avx512"})
    if (std::find(runs.begin(), runs.end(), name) == runs.end())
      cases.push_back({name, "kernel set '" + std::string(name) + "' does not run on this machine (it runs " +
                                 sets + ")"});
  for (const Tool& tool : tools()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(tool.name + " with VIMBRO_KERNELS='" + c.value + "'");
      TempDir folder;
      make_inputs(folder);
      const testkit::RunResult result = run_with(folder, tool, c.value);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err, tool.name + ": VIMBRO_KERNELS: " + c.words + "\n");
      EXPECT_EQ(result.out, "");
      EXPECT_FALSE(testkit::exists(folder.path("out"))) << "the tool ran all the same";
    }
  }
}

TEST(KernelsVariable, EverySetThatRunsWritesTheSameText) {
  std::vector<std::string> values = runnable();
  values.emplace_back("");  // as if unset
  for (const std::string& value : values) {
    SCOPED_TRACE("VIMBRO_KERNELS='" + value + "'");
    TempDir folder;
    make_inputs(folder);
    const testkit::RunResult encoded = run_with(folder, tools()[0], value);
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.err, "");
    EXPECT_EQ(read_file(folder.path("out")), read_file(folder.path("in.txt")));
    testkit::remove_file(folder.path("out"));
    const testkit::RunResult decoded = run_with(folder, tools()[1], value);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.err, "");
    EXPECT_EQ(read_file(folder.path("out")), kBytes);
  }
}

TEST(KernelsVariable, TheClassicProgramIgnoresIt) {
  TempDir folder;
  make_inputs(folder);
  const testkit::RunResult plain = testkit::run_in(folder.path(), VIMBRO_BINARY, {"in.bin", "out.txt"});
  const std::string plain_text = read_file(folder.path("out.txt"));
  testkit::RunOptions options;
  options.environment = {"VIMBRO_KERNELS=foo"};
  const testkit::RunResult forced =
      testkit::run_in(folder.path(), VIMBRO_BINARY, {"in.bin", "out.txt"}, options);
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.status, plain.status);
  EXPECT_EQ(forced.out, plain.out);
  EXPECT_EQ(forced.err, plain.err);
  EXPECT_EQ(read_file(folder.path("out.txt")), plain_text);
  EXPECT_EQ(plain_text, testkit::reference_encoding("in.bin", kBytes));
}

}  // namespace
