// The characters that would show a file name as another, which a name may not hold (names.cpp),
// as one table of code point ranges. The self-unpacking script that vimbro-encode writes holds
// the same table in awk: the build writes it from this one (cmake/hidden_characters_awk.cmake),
// reading the ranges between the braces of kHiddenCharacters, written as {0xFIRST, 0xLAST}, and
// refusing anything else there but comments.
#pragma once

namespace vimbro::detail {

// The code points first to last, both included.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// A C1 control; one that changes the direction of the text around it: "invoice\u202Efdp.exe"
// lists as "invoiceexe.pdf"; a line or paragraph separator, which breaks the line it is shown
// on; or one that shows as nothing: "a\u200Bb" lists as "ab", which is another file's name.
inline constexpr CodePointRange kHiddenCharacters[] = {
    {0x80, 0x9f},      // the C1 controls
    {0x61c, 0x61c},    // the Arabic letter mark, which turns the direction
    {0x200b, 0x200f},  // zero width space, non-joiner and joiner; left-to-right and right-to-left marks
    {0x2028, 0x202e},  // line and paragraph separators; the embeddings, the pop and the overrides
    {0x2060, 0x2060},  // word joiner
    {0x2066, 0x2069},  // the isolates and their pop
    {0xfeff, 0xfeff},  // zero width no-break space (a byte-order mark)
};

}  // namespace vimbro::detail
