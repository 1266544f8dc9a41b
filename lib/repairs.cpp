// The words of a section's repairs, for the tools' check listing and the callers.
#include "vimbro/repairs.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "vimbro/names.h"

namespace vimbro {

// Joins one phrase for each repair that is set, in a fixed order with ", " between them, so a
// Repairs with nothing set gives an empty string. The frame comes first, worded from counts of its
// characters.
std::string describe(const Repairs& repairs) {
  std::string words;
  auto add = [&words](const std::string& part) { words += (words.empty() ? "" : ", ") + part; };
  const std::string_view frame = repairs.frame();
  if (!frame.empty()) {
    const auto count = [frame](char c) {
      return static_cast<std::size_t>(std::count(frame.begin(), frame.end(), c));
    };
    const std::size_t blanks = count(' ');
    const std::size_t tabs = count('\t');
    const auto plural = [](std::size_t n, const char* one) {
      return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    // The frame is not empty here, so at most one of the first two tests holds. Of mixed frames, a
    // blank and a tab count 1 + 1 == 2, "indented with"; "> " counts 1 + 0 against 2, "quoted
    // with".
    if (blanks == frame.size())
      add("indented by " + plural(blanks, "blank"));
    else if (tabs == frame.size())
      add("indented by " + plural(tabs, "tab"));
    else
      add(std::string(blanks + tabs == frame.size() ? "indented with" : "quoted with") + " \"" +
          printable(frame) + "\"");
  }
  if (repairs.bare_quotes) add("\">\" alone before \">\"");
  // A width of 0 stands for no cut, so it adds no words.
  if (repairs.cut_width != 0) add("lines cut at " + std::to_string(repairs.cut_width));
  if (repairs.space_stuffing) add("space-stuffed");
  if (repairs.quoted_printable) add("quoted-printable undone");
  if (repairs.character_references) add("character references undone");
  if (repairs.html_tags) add("inside HTML tags");
  if (repairs.terminal_line_ends) add("line ends of a terminal log");
  if (repairs.byte_order_mark) add("byte-order mark");
  return words;
}

}  // namespace vimbro
