// Tables of shell command lines that run a tool: one row per case, with the status, words of
// standard error and standard output that the run must give, and the check of a run against it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "run.h"

namespace testkit {

struct ShellRow {
  std::string command;
  int status;
  std::string err;                 // words that standard error holds; "" for none at all
  std::optional<std::string> out;  // standard output exactly, where it is known
};

// Checks result against row. program's messages are one line each; a usage error may add the
// line that points to --help.
inline void expect_row(const RunResult& result, const ShellRow& row, const std::string& program) {
  EXPECT_EQ(result.status, row.status) << row.command << "\n" << result.err;
  if (row.err.empty()) {
    EXPECT_EQ(result.err, "") << row.command;
  } else {
    EXPECT_NE(result.err.find(row.err), std::string::npos) << row.command << "\n" << result.err;
    const std::string after = result.err.substr(result.err.find('\n') + 1);
    EXPECT_TRUE(after.empty() || after == "Try '" + program + " --help' for more information.\n")
        << row.command << "\n"
        << result.err;
  }
  if (row.out) {
    EXPECT_EQ(result.out, *row.out) << row.command;
  }
}

}  // namespace testkit
