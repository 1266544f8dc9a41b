// The words of a section's repairs, for the tools' check listing and the callers.
#include "vimbro/repairs.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "vimbro/names.h"

namespace vimbro {

namespace {

// Each listed encoding returns from the switch; a value outside the list falls through to an empty
// view, which describe() takes as nothing to say.
std::string_view name_of(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      return "UTF-8";
    case TextEncoding::kUtf16Le:
      return "UTF-16LE";
    case TextEncoding::kUtf16Be:
      return "UTF-16BE";
    case TextEncoding::kUtf32Le:
      return "UTF-32LE";
    case TextEncoding::kUtf32Be:
      return "UTF-32BE";
  }
  return {};
}

}  // namespace

// Phrases come in the fixed order of the checks below, the frame first and the encoding last,
// joined by ", ". With no repair set, no frame and UTF-8 input the result is empty.
std::string describe(const Repairs& repairs) {
  std::string words;
  // The separator depends on whether words is still empty, so the first part gets none.
  auto add = [&words](const std::string& part) { words += (words.empty() ? "" : ", ") + part; };
  // A patch's "+" (patch.h) is part of the frame; the quote or indentation around it is said apart.
  std::string frame(repairs.frame());
  // Only the first "+" is taken out: a frame "> +" gives the patch phrase and then "> " as a
  // quote, while "+" alone leaves nothing for the block below.
  if (frame.find('+') != std::string::npos) {
    add(R"(lines of a patch ("+" before each))");
    frame.erase(frame.find('+'), 1);
  }
  if (!frame.empty()) {
    // The lambda holds its own copy of frame, so it has to be made after the "+" was erased for
    // its counts to agree with frame.size().
    const auto count = [frame](char c) {
      return static_cast<std::size_t>(std::count(frame.begin(), frame.end(), c));
    };
    const std::size_t blanks = count(' ');
    const std::size_t tabs = count('\t');
    const auto plural = [](std::size_t n, const char* one) {
      return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    // The frame is not empty here; an empty one would match this case with 0 blanks. Four blanks
    // give "indented by 4 blanks", a tab and a blank "indented with", and "> " (1 blank of 2
    // characters) "quoted with".
    if (blanks == frame.size())
      add("indented by " + plural(blanks, "blank"));
    else if (tabs == frame.size())
      add("indented by " + plural(tabs, "tab"));
    else
      add(std::string(blanks + tabs == frame.size() ? "indented with" : "quoted with") + " \"" +
          printable(frame) + "\"");
  }
  if (repairs.bare_quotes) add(R"(">" alone before ">")");
  if (repairs.cut_width != 0) add("lines cut at " + std::to_string(repairs.cut_width));
  if (repairs.space_stuffing) add("space-stuffed");
  if (repairs.base64_part) add("a mail's base64 part decoded");
  if (repairs.quoted_printable) add("quoted-printable undone");
  if (repairs.soft_breaks_after_frame) add("soft line breaks after the frame");
  if (repairs.quoted_printable_name) add("the name's quoted-printable undone");
  if (repairs.character_references) add("character references undone");
  if (repairs.html_tags) add("inside HTML tags");
  if (repairs.flowed) add("soft line breaks of format=flowed joined");
  if (repairs.flowed_quote) add(R"("> " of a flowed reader before ">" undone)");
  if (repairs.screen_markers) add(R"(rows a pager wrapped and marked "+" joined)");
  if (repairs.print_glyphs) add(R"(printed glyphs of "`", "~" and "^" mapped back)");
  if (repairs.page_breaks) add("page breaks passed over");
  if (repairs.terminal_line_ends) add("line ends of a terminal log");
  if (repairs.byte_order_mark) add("byte-order mark");
  // A UTF-8 text is no repair; the other encodings are said of every section of the input.
  if (const std::string_view name = name_of(repairs.encoding);
      repairs.encoding != TextEncoding::kUtf8 && !name.empty()) {
    // A UTF-16LE input without its mark gives "read as UTF-16LE without a byte-order mark".
    std::string words_of_encoding = "read as ";
    words_of_encoding += name;
    if (!repairs.encoding_mark) words_of_encoding += " without a byte-order mark";
    add(words_of_encoding);
  }
  return words;
}

}  // namespace vimbro
