// How wide a line stood on a terminal, in columns: what decides whether a terminal or a form that
// cut lines at a width left the line whole. They cut at a count of columns, not of bytes: the
// header "+++ZQFile: Übersicht März – Grüße 2024.dat" is 48 bytes but 42 columns, and stands
// whole in a pane of 42 that cuts every body line.
//
// A character is one column, an East Asian wide or fullwidth one two. Where terminals disagree,
// a character counts as the fewest columns that any of them draws it in, so that a line is never
// taken for wider than it stood: an East Asian ambiguous one is one column; a combining mark, a
// format character (zero-width, direction marks, the byte-order mark), a control and a Hangul
// vowel or final consonant that joins the syllable before it are none. (A tab is one: it moves
// on by at least that.) A byte that is not UTF-8 is one column, as a terminal draws a
// replacement character for it.
//
// Contract: plain functions of any bytes or value; they never fail or allocate.
#pragma once

#include <cstddef>
#include <string_view>

namespace vimbro::detail {

// The columns of one character: 0, 1 or 2. A value that is no character (a surrogate, above
// U+10FFFF) is one column, as its replacement would be.
std::size_t code_point_columns(char32_t code_point) noexcept;

// The columns of text: its characters' columns (utf8.h), one for each byte that is not UTF-8.
std::size_t least_columns(std::string_view text) noexcept;

}  // namespace vimbro::detail
