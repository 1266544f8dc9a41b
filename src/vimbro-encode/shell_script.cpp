// The shell script around the sections of a self-unpacking text, and the awk program in it that
// checks and decodes them.
#include "shell_script.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

#include "vimbro/format.h"
#include "vimbro/names.h"

namespace encode_tool {

namespace {

// The awk program. It stands between single quotes in the script, so it holds none; @WORD@ is
// filled in from the format's constants. It mirrors the decoder's section reader state for state
// (0 outside a section, 1 after a header, 2 in the body, 3 after the last body line), with its
// faults, their wording and the lines they name, so that its messages are the decoder's.
constexpr std::string_view kAwkProgram = R"awk(
# Reads the text on standard input and checks every section; writes the bytes of the Nth to
# folder/N, and for each that passed three lines to folder/names: its size, its file name as
# messages show it, its file name. Exits 1 after any problem.
function describe(problem, detail) {
  if (problem == 1) return "character outside \"0\" to \"o\" in column " detail
  if (problem == 2) return "body line of " detail " characters where @FULL@ belong"
  if (problem == 3) return "last body line of " detail " characters, which no encoder writes"
  if (problem == 4) return "tail group that no encoder writes"
  if (problem == 5) return "header without its begin line"
  if (problem == 6) return "input ends before the end marker"
  if (problem == 7) return "line longer than " detail " bytes (blanks at its end not counted)"
  if (problem == 8) return "no encoded section found"
  if (problem == 9) return "end marker right after the begin line (even an empty file has an empty body line)"
  if (problem == 10) return "header line before the end marker of the section above it"
  return "header name longer than " detail " bytes, which no encoder writes"
}
function say(message) {
  printf "%s\n", message > "/dev/stderr"
  failed = 1
}
# A fault ends the section being read; one outside a section concerns the whole text.
function fail(problem, at, detail) {
  say((state == 0 ? script : shown) ": line " at ": " describe(problem, detail))
  state = 0
}
function printable(name,   i, c, v, out) {
  out = ""
  for (i = 1; i <= length(name); i++) {
    c = substr(name, i, 1)
    v = ord[c]
    out = out (v < 32 || v >= 127 ? "\\x" hex[int(v / 16)] hex[v % 16] : c)
  }
  return out
}
# The last component; a drive dropped; "" for no usable name.
function local_name(name,   i, c) {
  for (i = length(name); i > 0; i--) {
    c = substr(name, i, 1)
    if (c == "/" || c == "\\") break
  }
  name = substr(name, i + 1)
  if (length(name) >= 2 && index(letters, substr(name, 1, 1)) > 0 && substr(name, 2, 1) == ":") name = substr(name, 3)
  if (name == "" || name == "." || name == "..") return ""
  for (i = 1; i <= length(name); i++) {
    c = ord[substr(name, i, 1)]
    if (c < 32 || c == 127) return ""
  }
  for (i = 1; i <= hidden_count; i++)
    if (index(name, hidden[i]) > 0) return ""
  return name
}
function start(text) {
  name = substr(text, length(header) + 1)
  sections++
  header_line = line_number
  state = 1
  shown = printable(name)
  file = folder "/" sections
  size = 0
  local = local_name(name)
  if (local == "") {
    say(shown ": line " line_number ": header name gives no usable file name")
  } else if (local in taken) {
    say(shown ": line " line_number ": the same file name as the section at line " taken[local])
  } else {
    taken[local] = line_number
  }
}
# out is a format for printf: a NUL byte in it is %c, given the argument 0.
function write(out) {
  if (index(out, "%c") > 0) printf out, @ZEROS@ > file
  else printf out > file
}
function groups(text, count,   i, x, y, out) {
  out = ""
  for (i = 1; i < 4 * count; i += 4) {
    x = pair[substr(text, i, 2)]
    y = pair[substr(text, i + 2, 2)]
    out = out first[x] byte[middle[x] + high[y]] last[y]
  }
  return out
}
function first_bad_column(text,   i) {
  for (i = 1; i <= length(text); i++)
    if (!(substr(text, i, 1) in value)) return i
  return 0
}
function body(text,   n, tail, v, i) {
  n = length(text)
  if (n > @FULL@) return fail(2, line_number, n)
  tail = n % 4
  if (n < @FULL@ && tail == 1) return fail(3, line_number, n)
  if (text ~ /[^0-o]/) return fail(1, line_number, first_bad_column(text))
  if (n == @FULL@) {
    write(groups(text, @GROUPS@))
    size += @LINE_BYTES@
    previous = line_number
    return
  }
  # The last body line: held until the end marker shows that it is the last.
  held = groups(text, (n - tail) / 4)
  held_size = (n - tail) / 4 * 3
  if (tail != 0) {
    v = 0
    for (i = n - tail + 1; i <= n; i++) v = v * 64 + value[substr(text, i, 1)]
    # The fill bits stand in front and are zero: 2 digits hold 1 byte, 3 digits 2 bytes.
    if (v >= (tail == 2 ? 256 : 65536)) return fail(4, line_number, n)
    if (tail == 3) held = held byte[int(v / 256)]
    held = held byte[v % 256]
    held_size += tail - 1
  }
  last_length = n
  last_line = line_number
  state = 3
}
function read(text, cut) {
  if (substr(text, 1, length(header)) == header || text == bare_header) {
    if (state == 1) fail(5, header_line)
    if (state == 2 || state == 3) fail(10, line_number)
    if (cut) return fail(11, line_number, @MAX_NAME@)
    return start(text)
  }
  if (cut && state != 0) return fail(7, line_number, @MAX_LINE@)
  if (state == 0) return
  if (state == 1) {
    if (text != begin_line) return fail(5, header_line)
    state = 2
    previous = 0
    printf "" > file
    return
  }
  if (state == 2) {
    if (text != end_line) return body(text)
    if (previous == 0) return fail(9, line_number)
    return fail(3, previous, @FULL@)
  }
  if (text != end_line) return fail(2, last_line, last_length)
  write(held)
  close(file)
  size += held_size
  state = 0
  if (local != "" && taken[local] == header_line) printf "%.0f\n%s\n%s\n", size, printable(local), local > list
}
# One line without its line end.
function take(text,   cut) {
  line_number++
  if (text ~ /[ \t]$/) sub(/[ \t]+$/, "", text)
  cut = 0
  if (length(text) > @MAX_LINE@) {
    text = substr(text, 1, @MAX_LINE@)
    sub(/[ \t]+$/, "", text)
    cut = 1
  }
  # What follows an end marker on its line is outside the section: the next header, say.
  if (length(text) > length(end_line) && substr(text, 1, length(end_line)) == end_line) {
    read(end_line, 0)
    read(substr(text, length(end_line) + 1), cut)
  } else {
    read(text, cut)
  }
}
BEGIN {
  header = "@HEADER@"
  bare_header = "@BARE_HEADER@"
  begin_line = "@BEGIN@"
  end_line = "@END@"
  script = ENVIRON["VIMBRO_SCRIPT"]
  list = folder "/names"
  line_number = first_line - 1
  letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
  split("0 1 2 3 4 5 6 7 8 9 a b c d e f", hex_digits, " ")
  for (v = 0; v < 16; v++) hex[v] = hex_digits[v + 1]
  # byte[v] is the byte v in a format for printf: % doubled, and NUL as %c, as an awk string
  # may not hold it.
  byte[0] = "%c"
  for (v = 1; v < 256; v++) {
    c = sprintf("%c", v)
    ord[c] = v
    byte[v] = c
  }
  byte[37] = "%%"
  script = printable(script)
  # The digit d is the byte 48 + d.
  for (v = 0; v < 64; v++) value[sprintf("%c", 48 + v)] = v
  # Two digits are 12 bits: the first byte of a group and the high half of its second, or the low half
  # of its second byte and its third.
  for (a = 0; a < 64; a++)
    for (b = 0; b < 64; b++) {
      x = a * 64 + b
      pair[sprintf("%c%c", 48 + a, 48 + b)] = x
      first[x] = byte[int(x / 16)]
      middle[x] = x % 16 * 16
      high[x] = int(x / 256)
      last[x] = byte[x % 256]
    }
  # In UTF-8, what would show a name as another: the C1 controls, the characters that turn the
  # direction of the text around them, the line and paragraph separators, and those that show as
  # nothing (U+200B to U+200D, U+2060, U+FEFF).
  hidden_count = 0
  for (v = 128; v < 160; v++) hidden[++hidden_count] = sprintf("%c%c", 194, v)
  hidden[++hidden_count] = sprintf("%c%c", 216, 156)
  for (v = 139; v <= 143; v++) hidden[++hidden_count] = sprintf("%c%c%c", 226, 128, v)
  for (v = 168; v <= 174; v++) hidden[++hidden_count] = sprintf("%c%c%c", 226, 128, v)
  hidden[++hidden_count] = sprintf("%c%c%c", 226, 129, 160)
  for (v = 166; v <= 169; v++) hidden[++hidden_count] = sprintf("%c%c%c", 226, 129, v)
  hidden[++hidden_count] = sprintf("%c%c%c", 239, 187, 191)
}
{
  record = $0
  if (substr(record, length(record)) == "\r") record = substr(record, 1, length(record) - 1)
  # A CR alone ends a line too.
  if (index(record, "\r") == 0) {
    take(record)
  } else {
    count = split(record, parts, "\r")
    for (i = 1; i <= count; i++) take(parts[i])
  }
}
END {
  if (state == 1) fail(5, header_line)
  if (state == 2 || state == 3) fail(6, line_number)
  if (sections == 0) say(script ": " describe(8))
  else if (sections != expected) say(script ": " expected " sections expected, " sections " found")
  close(list)
  exit failed
}
)awk";
static_assert(kAwkProgram.find('\'') == std::string_view::npos, "the program stands between single quotes");
static_assert(kShellDelimiter.front() > 'o', "no body line and no marker line starts as the delimiter does");

// The shell's part: the temporary folder, awk, the checks of the names and sizes, the moves.
// Every variable starts with vimbro_, as the lines may be pasted into an interactive shell;
// "command" keeps aliases and functions of that shell out of the way.
constexpr std::string_view kShellFunction =
    R"sh(# A channel that turned every line end into CR LF leaves a CR at the end of each line: in this
# value, and in the comment that ends the next line, which reports it before anything runs.
vimbro_line_end=x
test "$vimbro_line_end" = x || { printf '%s: its line ends were turned into CR LF; run it as: tr -d %s < %s | sh\n' "$0" "'\r'" "$0" >&2; exit 1; } #
LC_ALL=C
export LC_ALL
vimbro_unpack() {
  vimbro_made=
  trap 'test -z "$vimbro_made" || command rm -rf "$vimbro_made"; exit 1' HUP INT TERM
  # mkdir refuses a name that exists, so nothing that belongs to anyone else is touched.
  vimbro_try=0
  vimbro_folder=.vimbro-unpack-$$
  until command mkdir "$vimbro_folder" 2> /dev/null; do
    vimbro_try=$((vimbro_try + 1))
    if test "$vimbro_try" -ge 100; then
      printf '%s: no temporary folder can be made in the current folder; no file written\n' "$0" >&2
      return 1
    fi
    vimbro_folder=.vimbro-unpack-$$-$vimbro_try
  done
  vimbro_made=$vimbro_folder
  vimbro_status=0
  VIMBRO_SCRIPT=$0 command awk -v folder="$vimbro_folder" -v expected=@SECTIONS@ -v first_line=@FIRST_LINE@ '@PROGRAM@' ||
    vimbro_status=1
  # Every name and size first; an awk that loses a write without a word is caught by the size.
  if test "$vimbro_status" -eq 0; then
    vimbro_count=0
    while IFS= read -r vimbro_size && IFS= read -r vimbro_shown && IFS= read -r vimbro_name; do
      vimbro_count=$((vimbro_count + 1))
      vimbro_written=$(command wc -c < "$vimbro_folder/$vimbro_count")
      if test -e "./$vimbro_name" || test -h "./$vimbro_name"; then
        printf '%s: exists; not replaced\n' "$vimbro_shown" >&2
        vimbro_status=1
      elif test "${vimbro_written##* }" != "$vimbro_size"; then
        printf '%s: not written in full\n' "$vimbro_shown" >&2
        vimbro_status=1
      fi
    done < "$vimbro_folder/names"
    if test "$vimbro_status" -eq 0 && test "$vimbro_count" -ne @SECTIONS@; then
      printf '%s: the list of files was not written in full\n' "$0" >&2
      vimbro_status=1
    fi
  fi
  # Then the moves. A name that appeared since, or one the file system refuses (too long, say),
  # stops them, and the files moved so far go back, so that none is left.
  vimbro_moved=0
  if test "$vimbro_status" -eq 0; then
    while IFS= read -r vimbro_size && IFS= read -r vimbro_shown && IFS= read -r vimbro_name; do
      if test -e "./$vimbro_name" || test -h "./$vimbro_name"; then
        printf '%s: exists; not replaced\n' "$vimbro_shown" >&2
        vimbro_status=1
        break
      fi
      if ! command mv -- "$vimbro_folder/$((vimbro_moved + 1))" "./$vimbro_name"; then
        printf '%s: cannot be written here\n' "$vimbro_shown" >&2
        vimbro_status=1
        break
      fi
      vimbro_moved=$((vimbro_moved + 1))
    done < "$vimbro_folder/names"
  fi
  vimbro_kept=0
  if test "$vimbro_status" -ne 0; then
    vimbro_count=0
    while test "$vimbro_count" -lt "$vimbro_moved" &&
      IFS= read -r vimbro_size && IFS= read -r vimbro_shown && IFS= read -r vimbro_name; do
      vimbro_count=$((vimbro_count + 1))
      if ! command mv -- "./$vimbro_name" "$vimbro_folder/$vimbro_count"; then
        printf '%s: written, and cannot be taken back\n' "$vimbro_shown" >&2
        vimbro_kept=1
      fi
    done < "$vimbro_folder/names"
    if test "$vimbro_kept" -eq 0; then
      printf '%s: no file written\n' "$0" >&2
    fi
  fi
  command rm -rf "$vimbro_folder"
  trap - HUP INT TERM
  return "$vimbro_status"
}
vimbro_unpack <<'@DELIMITER@'
)sh";

void replace_all(std::string& text, std::string_view word, std::string_view by) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
    text.replace(at, word.size(), by);
}

std::string zero_arguments() {
  // One for every byte of a body line, each of which may be NUL.
  std::string zeros = "0";
  for (std::size_t i = 1; i < vimbro::kLineBytes; ++i) zeros += ", 0";
  return zeros;
}

std::string awk_program() {
  std::string program(kAwkProgram);
  const std::string_view header = vimbro::kHeaderPrefix;
  replace_all(program, "@HEADER@", header);
  // The line "+++ZQFile:" with nothing after it is a header with an empty name.
  replace_all(program, "@BARE_HEADER@", header.substr(0, header.size() - 1));
  replace_all(program, "@BEGIN@", vimbro::kBeginLine);
  replace_all(program, "@END@", vimbro::kEndLine);
  replace_all(program, "@FULL@", std::to_string(vimbro::kLineDigits));
  replace_all(program, "@GROUPS@", std::to_string(vimbro::kLineDigits / 4));
  replace_all(program, "@LINE_BYTES@", std::to_string(vimbro::kLineBytes));
  replace_all(program, "@MAX_LINE@", std::to_string(vimbro::kMaxLine));
  replace_all(program, "@MAX_NAME@", std::to_string(vimbro::kMaxNameLength));
  replace_all(program, "@ZEROS@", zero_arguments());
  return program;
}

}  // namespace

std::string shell_separator() { return std::string(vimbro::kLineEnd); }

std::string shell_epilogue() {
  return std::string(vimbro::kLineEnd) + std::string(kShellDelimiter) + "\nexit\n";
}

std::optional<std::string> shell_prologue(std::span<const std::string> header_names) {
  if (header_names.empty()) return std::nullopt;
  if (!std::all_of(header_names.begin(), header_names.end(),
                   [](const std::string& name) { return vimbro::is_header_name(name); }))
    return std::nullopt;
  std::string script =
      "#!/bin/sh\n"
      "# A vimbro text that unpacks itself. In the folder that is to receive its files, run\n"
      "#   sh THIS-FILE\n"
      "# It needs a POSIX sh, awk, mkdir, mv, rm and wc, nothing else. It writes every file below\n"
      "# under the last part of its name, or none of them: not when a section is damaged, when two\n"
      "# names are the same or when a file of that name exists, which it never replaces.\n"
      "# vimbro-decode reads it as a text.\n"
      "# The names in its headers:\n";
  for (const std::string& name : header_names) script += "#   " + vimbro::printable(name) + "\n";
  // The names are filled in before the function, which is filled in alone, so that no name can
  // hold a word that is filled in.
  std::string function(kShellFunction);
  replace_all(function, "@PROGRAM@", awk_program());
  replace_all(function, "@SECTIONS@", std::to_string(header_names.size()));
  replace_all(function, "@DELIMITER@", kShellDelimiter);
  // The first section starts on the line after the prologue; awk counts the script's lines from
  // there, so its messages name the lines that vimbro-decode names.
  const auto lines = static_cast<std::size_t>(std::count(script.begin(), script.end(), '\n') +
                                              std::count(function.begin(), function.end(), '\n'));
  replace_all(function, "@FIRST_LINE@", std::to_string(lines + 1));
  script += function;
  return script;
}

std::optional<std::string> shell_refusal(std::span<const std::string> header_names) {
  std::map<std::string, std::string> named_by;  // a file name and the first header name giving it
  for (const std::string& name : header_names) {
    if (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
      return "\"" + vimbro::printable(name) +
             "\" ends in a blank or a tab, which every receiver drops from the header line";
    const std::optional<std::string> local = vimbro::local_name(name);
    if (!local) return vimbro::printable(name) + ": gives no file name where the script runs";
    auto [at, added] = named_by.emplace(*local, name);
    if (!added)
      return vimbro::printable(at->second) + " and " + vimbro::printable(name) + " give the same file name " +
             vimbro::printable(*local);
  }
  return std::nullopt;
}

std::optional<std::string> shell_renaming(std::string_view header_name, std::string_view own_name) {
  const std::optional<std::string> local = vimbro::local_name(header_name);
  if (!local || *local == own_name) return std::nullopt;
  return vimbro::printable(header_name) + ": would be unpacked as " + vimbro::printable(*local) +
         R"(, as "\" and a drive such as "C:" part folders in a header name; give its name with -n)";
}

}  // namespace encode_tool
