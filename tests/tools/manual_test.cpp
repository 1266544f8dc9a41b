// The manual page of vimbro-decode lists every fault the program can report: each text of
// vimbro::describe(), its numbers written N, is one of the page's DIAGNOSTICS entries.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "vimbro/decoder.h"

namespace {

// The entries of the page: its ".I" lines, with the escapes for "-" and '"' undone.
std::set<std::string> entries(const std::string& page_path) {
  std::ifstream page(page_path);
  std::set<std::string> found;
  for (std::string line; std::getline(page, line);) {
    if (!line.starts_with(".I ")) continue;
    line = std::regex_replace(line.substr(3), std::regex(R"(\\\(dq)"), "\"");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    found.insert(line);
  }
  return found;
}

TEST(Manual, DiagnosticsListEveryFaultTheDecoderReports) {
  const std::set<std::string> listed = entries(VIMBRO_SOURCE_DIR "/man/vimbro-decode.1");
  ASSERT_FALSE(listed.empty());
  // kNoBuffer is the answer to a caller that gives no room; the program always gives room.
  for (int problem = 0; problem < vimbro::kProblemCount; ++problem) {
    if (problem == static_cast<int>(vimbro::Problem::kNoBuffer)) continue;
    vimbro::Fault fault;
    fault.problem = static_cast<vimbro::Problem>(problem);
    fault.line = 7;
    fault.detail = 987654;
    fault.width = 765432;
    fault.decoded_size = fault.first_missing = fault.last_missing = 987654;
    fault.encoded_size = fault.section_count = 876543;
    std::string text = std::regex_replace(vimbro::describe(fault), std::regex("987654"), "N");
    text = std::regex_replace(text, std::regex("876543"), "M");
    text = std::regex_replace(text, std::regex("765432"), "W");
    EXPECT_EQ(listed.count(text), 1u) << "not in the manual page: " << text;
  }
}

}  // namespace
