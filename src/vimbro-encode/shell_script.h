// The self-unpacking form of a vimbro text: a POSIX shell script that carries the sections
// unchanged in a here-document and rebuilds their files with sh, awk, mkdir, mv, rm and wc alone.
//
// The whole script is
//
//   shell_prologue(names, check) + section 1 + shell_separator(check) + section 2 + ...
//     + shell_epilogue(check)
//
// with every section exactly as the encoder writes it with check (vimbro::EncodeOptions): in its
// envelope, as section I of N, with the sum26 and hash26 fields, its trailer ending in its own line end; or,
// without check, the classic section (header, begin line, body, end marker, no line end after
// it). vimbro-decode reads the script as a text and decodes every section: none of the script's
// own lines looks like a header, begin, end or envelope line.
//
// The code that unpacks and moves the files (a shell function with the awk program in it: the
// files of script/, which the build embeds) stands in a here-document that an awk before it
// prints only when its length and two hashes are those written by shell_prologue(), and the shell
// runs only what that awk printed: a change to the code refuses every file, and so does a change
// to that check, which the shell cannot then run, or which leaves the code out.
//
// Where it runs ("sh unpack.sh" in the folder that is to receive the files), the script needs a
// POSIX sh, awk, mkdir, mv, rm and wc, and works under LC_ALL=C, so that awk reads every byte as
// itself. awk checks every section as vimbro-decode does and writes its bytes into a folder of its
// own that mkdir has just made in the current folder; the name in each header is reduced as
// vimbro::local_name() reduces it, by awk, from the here-document: it never becomes shell text.
// With check, awk also holds each section's bytes to the size, the sum26 sums and the hash26
// hashes of its trailer (a section without a trailer is damage), its header name to the name
// given for its place, and the places of the preludes to the run they announce, with
// vimbro-decode's faults, words and lines. awk cannot compute the XXH3 checks of the envelope's
// own lines: a damaged prelude or trailer whose fields still read is taken for what it says, and
// the bytes are held to its size, sums and hashes all the same.
// Only when every section passed, every name gives a file name, no two give the same one, every
// file has its full size and none of those names exists yet are the files moved into place; any
// problem leaves no file at all. A name that appears between the check and the moves, or one that
// the file system refuses, stops the moves, and the files moved before it are moved back. Each
// problem is one line on standard error; the exit status is 0 when every file was written and 1
// otherwise. HUP, INT and TERM before the moves remove the temporary folder and leave no file.
//
// Contract: the functions take any value and never fail; they report a list that cannot make a
// script as nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vimbro/names.h"

namespace encode_tool {

// The here-document's delimiter. It starts with "v", which is neither a digit ("0" to "o") nor
// the "+" of a marker line, so no line of a text can be it, whatever the names in the headers.
inline constexpr std::string_view kShellDelimiter = "vimbro-end-of-text";

// What stands between two sections: with check nothing, as the trailer ends in its own line end;
// without it the line end that the end marker lacks.
std::string shell_separator(bool check);

// What follows the last section: the line end it lacks without check, the delimiter on a line of
// its own, and an exit, so that whatever a channel appends to the script (a signature, say) is
// never run.
std::string shell_epilogue(bool check);

// The script up to and including the line that opens the here-document, for sections under
// header_names, in the order given, written with check or without: the script expects exactly
// that many sections and refuses a text with fewer (cut short) or more, and with check it refuses
// a section whose name is not the one given for its place. The names stand in a comment too,
// escaped as vimbro::printable() escapes them, and in hex for awk. Nothing when the list is empty
// or a name is not a header name (vimbro::is_header_name()).
std::optional<std::string> shell_prologue(std::span<const std::string> header_names, bool check);

// Why a script for header_names can never write its files, wherever it runs, or would write one
// under a name other than its header gives: a name that ends in a blank or a tab, which every
// receiver (the script and vimbro-decode alike) drops with the blanks at the end of the header
// line; a name that gives no file name (vimbro::local_name()); two that give the same one.
// Nothing when there is no such reason. The message names the header names as shown shows them
// (vimbro::printable() when it is not given, or null).
using NameShown = std::string (*)(std::string_view);
std::optional<std::string> shell_refusal(std::span<const std::string> header_names,
                                         NameShown shown = vimbro::printable);

// Why the file that is called own_name where it is encoded, under header_name, would be unpacked
// under another name: vimbro::local_name() takes "\" and a drive prefix such as "C:" for folders,
// as a header may come from Windows, so that a file called "back\slash" where "/" alone parts a
// path would come back as "slash". Nothing when it comes back under own_name, or when header_name
// gives no file name at all (shell_refusal() tells that). The names as shown shows them
// (vimbro::printable() when it is not given, or null).
std::optional<std::string> shell_renaming(std::string_view header_name, std::string_view own_name,
                                          NameShown shown = vimbro::printable);

}  // namespace encode_tool
