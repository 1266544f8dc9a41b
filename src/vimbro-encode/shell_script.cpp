// The shell script around the sections of a self-unpacking text, and the awk program in it that
// checks and decodes them.
#include "shell_script.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "vimbro/fault.h"
#include "vimbro/format.h"
#include "vimbro/names.h"

namespace encode_tool {

namespace {

// The awk program. It stands between single quotes in the script, so it holds none; @WORD@ is
// filled in from the format's constants, and the words of its faults from vimbro::describe(). It
// mirrors the decoder's section reader (lib/section.cpp) state for state (0 outside a section, 1
// after a header, 2 in the body, 3 after the last body line, 4 after the end marker, where the
// trailer may follow), and its verifier (lib/verifier.cpp) for what awk can compute, with their
// faults and the lines they name, so that its messages are the decoder's. It undoes no channel
// but the line ends, the blanks at the end of a line and a byte-order mark outside a section.
constexpr std::string_view kAwkProgram = R"awk(
# Reads the text on standard input and checks every section; writes the bytes of the Nth to
# folder/N, and for each that passed three lines to folder/names: its size, its file name as
# messages show it, its file name. Exits 1 after any problem.
#
# With the check (check=1) every section stands in its envelope: a prelude before its header
# gives its place ("section I/N"), and the trailer on the line after its end marker its size,
# the two sums of sum26 and the two hashes of hash26. The bytes decoded must have that size, those
# sums and those hashes, and the header
# name must be the one the script was made for at that place (folder/expected: the names in
# hex, one a line). awk cannot compute the check that ends every envelope line (XXH3-64), so it
# reads those lines by their form alone: a damaged prelude or trailer whose fields still read is
# taken for what it says, and the bytes are held to its size and sums all the same. Every value
# stays exact (below 2^53): the sums below the modulus (2^26) between lines, the sums of a line
# below 2^37 (see BEGIN); the hashes below their primes (2^26), so that a hash times a base or a
# power of one stays below 2^52, and a group (below 2^24) added to it below 2^53; sizes are
# compared as digits, and places are read up to 9 digits.
@DESCRIBE@
function say(message) {
  printf "%s\n", message > "/dev/stderr"
  failed = 1
}
# A fault ends the section being read: the rest of it, its end marker and its trailer are no news
# (abandoned, then trailer_may_follow). One outside a section concerns the whole text.
function fail(problem, at, detail, second, third) {
  say((state == 0 ? script : shown) ": line " at ": " describe(problem, detail, second, third))
  abandoned = (state != 4)
  trailer_may_follow = 0
  state = 0
}
# A fault that concerns no section being read.
function report(problem, at, detail, second, third) {
  say(script ": line " at ": " describe(problem, detail, second, third))
}
function printable(name,   i, c, v, out) {
  # Most names hold nothing to escape; a long one is built a character at a time otherwise.
  if (name !~ /[^ -~]/) return name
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
# Whether name is the one given in hex.
function same_name(name, given,   i) {
  if (2 * length(name) != length(given)) return 0
  for (i = 1; i <= length(name); i++)
    if (hex_of[substr(name, i, 1)] != substr(given, 2 * i - 1, 2)) return 0
  return 1
}
function is_header(text) {
  return substr(text, 1, length(header)) == header || text == bare_header
}
# A line that begins as the lines of the envelope do and is none of the marker lines.
function is_candidate(text) {
  return substr(text, 1, length(mark)) == mark && substr(text, 1, length(bare_header)) != bare_header &&
    substr(text, 1, length(begin_line)) != begin_line && substr(text, 1, length(end_line)) != end_line
}
# Decimal digits without a leading zero (but 0 itself), at most most of them.
function is_decimal(text, most) {
  return text ~ /^(0|[1-9][0-9]*)$/ && length(text) <= most
}
# The value of decimal digits, leading zeros and all (busybox awk reads a leading 0 as octal).
function number(digits) {
  sub(/^0+/, "", digits)
  return digits + 0
}
# What an envelope line says, read by its form: "prelude" (its place in envelope_section and
# envelope_sections, 0 for none), "trailer" (envelope_size, envelope_first, envelope_second,
# the kind itself for a prelude or trailer whose fields do not read as this script reads them,
# envelope_hash_first, envelope_hash_second);
# "other" for another kind, and "" for a line that the grammar of the envelope does not take.
function envelope(text,   n, body, colon, kind, count, word, field, i, value, slash) {
  n = length(text)
  if (n > @MAX_ENVELOPE@ || n < length(mark) + 4 + @CHECK_DIGITS@ || substr(text, 1, length(mark)) != mark) return ""
  if (substr(text, n - @CHECK_DIGITS@ - 1, 2) != check_separator ||
      substr(text, n - @CHECK_DIGITS@ + 1) !~ /^[0-9a-f]+$/)
    return ""
  body = substr(text, length(mark) + 1, n - length(mark) - @CHECK_DIGITS@ - 2)
  colon = index(body, ":")
  kind = substr(body, 1, colon - 1)
  if (colon == 0 || kind !~ /^[A-Z][A-Za-z]*$/) return ""
  # The fields, each " KEY VALUE".
  count = split(substr(body, colon + 1), word, "[ ]")
  if (count > 0 && (count % 2 == 0 || word[1] != "")) return ""
  for (i = 2; i < count; i += 2) {
    if (word[i] !~ /^[a-z][a-z0-9]*$/ || word[i + 1] !~ "^[A-Za-z0-9+:/]+$") return ""
    field[word[i]] = word[i + 1]
  }
  if (kind == prelude_kind) {
    envelope_section = envelope_sections = 0
    if (!(section_key in field)) return "prelude"
    value = field[section_key]
    slash = index(value, "/")
    if (!is_decimal(substr(value, 1, slash - 1), 9) || !is_decimal(substr(value, slash + 1), 9)) return kind
    envelope_section = substr(value, 1, slash - 1) + 0
    envelope_sections = substr(value, slash + 1) + 0
    if (envelope_section < 1 || envelope_section > envelope_sections) return kind
    return "prelude"
  }
  if (kind == trailer_kind) {
    if (!(size_key in field) || !is_decimal(field[size_key], 20) || !(sum26_key in field) ||
        !(hash26_key in field) || !is_pair(field[sum26_key]) || !is_pair(field[hash26_key]))
      return kind
    envelope_size = field[size_key]
    value = field[sum26_key]
    envelope_first = number(substr(value, 1, @SUM26_DIGITS@))
    envelope_second = number(substr(value, @SUM26_DIGITS@ + 2))
    value = field[hash26_key]
    envelope_hash_first = number(substr(value, 1, @SUM26_DIGITS@))
    envelope_hash_second = number(substr(value, @SUM26_DIGITS@ + 2))
    return "trailer"
  }
  return "other"
}
# The value of sum26 or hash26: two numbers of as many digits, parted by a slash.
function is_pair(value) {
  return length(value) == 2 * @SUM26_DIGITS@ + 1 && value ~ "^[0-9]+/[0-9]+$" && substr(value, @SUM26_DIGITS@ + 1, 1) == "/"
}
# The places of the preludes against the runs they announce, as vimbro-decode holds them: a run
# of N sections is whole when 1 to N come in turn. A section of the run that came before in it is
# a copy, and a run that starts over after a whole run of as many sections a quoted copy of that
# one: neither counts.
function run_missing(from, to, at) {
  report("sectionsMissing", at, from, to, run_sections)
  run_gap = 1
}
function run_close(at) {
  if (run_next <= run_sections && !run_copy) run_missing(run_next, run_sections, at)
  if (!run_gap && !run_copy) run_whole = run_sections
  run_sections = run_next = run_copy = run_gap = 0
}
function run_prelude(place_at, count, at) {
  if (run_sections != 0 && count == run_sections) {
    if (place_at < run_next) return
    if (place_at > run_next && !run_copy) run_missing(run_next, place_at - 1, at)
  } else {
    if (run_sections != 0) run_close(at)
    run_sections = count
    run_copy = (run_whole == count)
    if (place_at > 1 && !run_copy) run_missing(1, place_at - 1, at)
  }
  run_next = place_at + 1
  # A run that reached its last section ends: the next prelude starts a new one.
  if (run_next > run_sections) run_close(at)
}
function start(text) {
  name = substr(text, length(header) + 1)
  sections++
  header_line = line_number
  state = 1
  abandoned = trailer_may_follow = 0
  shown = printable(name)
  file = folder "/" sections
  size = 0
  sum_first = 1
  sum_second = 0
  hash_first = hash_second = 1
  # Its place among the names: the one its prelude gives on the line before, else the next.
  place = prelude_waiting && prelude_place ? prelude_place : place + 1
  prelude_waiting = 0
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
# The bytes of count groups at the start of text; line_sum gets the sum of those bytes and
# line_weight the sum of the running sum after each of them, both from 0, and line_hash_first and
# line_hash_second the hashes of hash26 of the groups from 0 (see add_hashes). Each group adds its
# packed sums (see BEGIN) to packed, and packed before it to before: packed ends as the sum of the
# sums of the groups and of their weights, before as the sum of the sums of the groups, each taken
# as many times as groups follow it, and of some weights (below the unit).
function groups(text, count,   i, x, y, out, packed, before, group) {
  out = ""
  packed = before = line_hash_first = line_hash_second = 0
  for (i = 1; i < 4 * count; i += 4) {
    x = pair[substr(text, i, 2)]
    y = pair[substr(text, i + 2, 2)]
    out = out first[x] byte[middle[x] + high[y]] last[y]
    before += packed
    packed += lead[x] + trail[y]
    group = x * 4096 + y
    line_hash_first = (line_hash_first * hash_first_base + group) % hash_first_modulus
    line_hash_second = (line_hash_second * hash_second_base + group) % hash_second_modulus
  }
  line_sum = int(packed / unit)
  line_weight = 3 * int(before / unit) + packed % unit
  return out
}
# The two sums of the section after count more bytes, given the sums of those bytes from 0.
function add_sums(count, sum, weight) {
  sum_second = (sum_second + count * sum_first + weight) % modulus
  sum_first = (sum_first + sum) % modulus
}
# The hashes of the section after count more groups, given their hashes from 0: h R^count + the
# hash of the groups, as if each had been added to h in turn.
function add_hashes(count, first, second) {
  hash_first = (hash_first * first_power[count] + first) % hash_first_modulus
  hash_second = (hash_second * second_power[count] + second) % hash_second_modulus
}
function first_bad_column(text,   i) {
  for (i = 1; i <= length(text); i++)
    if (!(substr(text, i, 1) in value)) return i
  return 0
}
function body(text,   n, tail, v, i, b) {
  n = length(text)
  if (n > @FULL@) return fail("badLineLength", line_number, n)
  tail = n % 4
  if (n < @FULL@ && tail == 1) return fail("badLastLine", line_number, n)
  if (text ~ /[^0-o]/) return fail("badCharacter", line_number, first_bad_column(text))
  if (n == @FULL@) {
    write(groups(text, @GROUPS@))
    size += @LINE_BYTES@
    add_sums(@LINE_BYTES@, line_sum, line_weight)
    add_hashes(@GROUPS@, line_hash_first, line_hash_second)
    previous = line_number
    return
  }
  # The last body line: held until the end marker shows that it is the last.
  held = groups(text, (n - tail) / 4)
  held_size = (n - tail) / 4 * 3
  held_sum = line_sum
  held_weight = line_weight
  held_groups = (n - tail) / 4
  held_hash_first = line_hash_first
  held_hash_second = line_hash_second
  if (tail != 0) {
    v = 0
    for (i = n - tail + 1; i <= n; i++) v = v * 64 + value[substr(text, i, 1)]
    # The fill bits stand in front and are zero: 2 digits hold 1 byte, 3 digits 2 bytes.
    if (v >= (tail == 2 ? 256 : 65536)) return fail("badTail", line_number, n)
    if (tail == 3) {
      b = int(v / 256)
      held = held byte[b]
      held_sum += b
      held_weight += held_sum
    }
    b = v % 256
    held = held byte[b]
    held_sum += b
    held_weight += held_sum
    held_size += tail - 1
    # The tail is the last group of hash26: its bytes as one number, v.
    held_groups++
    held_hash_first = (held_hash_first * hash_first_base + v) % hash_first_modulus
    held_hash_second = (held_hash_second * hash_second_base + v) % hash_second_modulus
  }
  last_length = n
  last_line = line_number
  state = 3
}
# The section waiting after its end marker ends: held to its trailer, read at line at, or without
# one, which is a fault when the script was made with the check. Only then does it count as
# written.
function end_with(at) {
  if (at) {
    if (sprintf("%.0f", size) != envelope_size) return fail("sizeMismatch", at, sprintf("%.0f", size), envelope_size)
    if (sum_first != envelope_first || sum_second != envelope_second || hash_first != envelope_hash_first ||
        hash_second != envelope_hash_second)
      return fail("checkMismatch", at)
    if (place >= 1 && place <= expected && !same_name(name, expected_name[place])) return fail("nameMismatch", at)
  } else if (check) {
    return fail("noTrailer", end_line_number)
  }
  state = 0
  if (local != "" && taken[local] == header_line) printf "%.0f\n%s\n%s\n", size, printable(local), local > list
}
# The line after an end marker: 1 when it was the trailer of the section, or a line of the
# envelope in its place that is none this script reads; 0 when the section has ended without one
# and the line is to be read as one outside.
function after_end(text,   kind) {
  if (!is_candidate(text)) {
    end_with(0)
    return 0
  }
  kind = envelope(text)
  if (kind == "trailer") {
    end_with(line_number)
    return 1
  }
  end_with(0)
  # A prelude belongs to the next section.
  return kind != "prelude" && kind != prelude_kind
}
function end_marker() {
  if (state == 1) return fail("noBegin", header_line)
  if (state == 2) {
    # The last body line is never 68 characters: a multiple of 51 bytes ends in an empty line.
    if (previous == 0) return fail("noBody", line_number)
    return fail("badLastLine", previous, @FULL@)
  }
  # The bytes go out now; the end of the section waits for the next line, which may be its trailer.
  write(held)
  close(file)
  size += held_size
  add_sums(held_size, held_sum, held_weight)
  add_hashes(held_groups, held_hash_first, held_hash_second)
  state = 4
  end_line_number = line_number
}
function inside(text, cut) {
  if (text == end_line) return end_marker()
  if (cut) return fail("lineTooLong", line_number, @MAX_LINE@)
  if (state == 1) {
    if (text != begin_line) return fail("noBegin", header_line)
    state = 2
    previous = 0
    printf "" > file
    return
  }
  if (state == 2) return body(text)
  return fail("badLineLength", last_line, last_length)
}
function settle_prelude(begin_follows) {
  if (!begin_follows) report("preludeWithoutHeader", orphan_line)
  orphan_line = 0
}
function take_prelude() {
  if (orphan_line) settle_prelude(0)
  trailer_may_follow = abandoned = 0
  prelude_waiting = 1
  prelude_line = line_number
  # A place among the names only in a run of as many sections as the script has.
  prelude_place = envelope_sections == expected ? envelope_section : 0
  if (envelope_sections) run_prelude(envelope_section, envelope_sections, line_number)
}
function outside(text, cut,   prelude_before, begin, kind) {
  prelude_before = prelude_waiting
  begin = (text == begin_line)
  # A prelude with no header after it is damage, unless the begin line shows that the header was
  # the damaged line, which the fault of the begin line says.
  if (orphan_line) settle_prelude(begin)
  if (is_header(text)) {
    trailer_may_follow = 0
    if (cut) {
      prelude_waiting = 0
      return fail("nameTooLong", line_number, @MAX_NAME@)
    }
    return start(text)
  }
  prelude_waiting = 0
  if (begin) {
    trailer_may_follow = 0
    if (prelude_before) orphan_line = 0
    # The begin line of a section given up on is no news; any other stands where a header did.
    if (abandoned) return
    sections++
    abandoned = 1
    return report("beginWithoutHeader", line_number)
  }
  # A prelude that no header followed: reported at the next line, unless a begin line comes.
  if (prelude_before) orphan_line = prelude_line
  if (text == end_line) {
    # The end marker of a section given up on, then perhaps its trailer.
    trailer_may_follow = abandoned
    abandoned = 0
    return
  }
  if (!is_candidate(text)) {
    trailer_may_follow = 0
    return
  }
  kind = envelope(text)
  if (kind == "prelude") return take_prelude()
  if (kind == "trailer" || kind == trailer_kind) {
    # The trailer of a section given up on is no news; any other checks nothing.
    if (kind == "trailer" && !trailer_may_follow && !abandoned) report("checkWithoutSection", line_number)
    trailer_may_follow = abandoned = 0
  } else if (kind == "") {
    # Damaged: the trailer of a section given up on, say. Nothing says what it was.
    trailer_may_follow = abandoned = 0
  } else {
    # A line of a later version.
    trailer_may_follow = 0
  }
}
function read(text, cut,   header_line_read, kind) {
  if (state >= 1 && state <= 3) {
    header_line_read = is_header(text)
    if (!header_line_read && !is_candidate(text)) return inside(text, cut)
    # A header, or the prelude before one, ends the section being read, unfinished, and starts
    # the next; a trailer there shows that the end marker was lost.
    if (state == 1) fail("noBegin", header_line)
    else fail(header_line_read ? "headerInSection" : "envelopeInSection", line_number)
    if (!header_line_read) {
      # A line there that is no envelope line is most likely the end marker, damaged; a trailer
      # is the one of the section, after its end marker was lost. Neither says more.
      kind = envelope(text)
      if (kind == "" || kind == "trailer" || kind == trailer_kind) {
        abandoned = 0
        trailer_may_follow = (kind == "")
        return
      }
    }
    return outside(text, cut)
  }
  # Outside a section a byte-order mark comes off before the markers are looked for: an editor
  # writes one before the first line, and cat puts the one of the next text in the middle.
  if (substr(text, 1, 3) == byte_order_mark) text = substr(text, 4)
  if (state == 4 && after_end(text)) return
  outside(text, cut)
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
  mark = "@MARK@"
  repair_mark = "@REPAIR_MARK@"
  check_separator = "@CHECK_SEPARATOR@"
  prelude_kind = "@PRELUDE_KIND@"
  trailer_kind = "@TRAILER_KIND@"
  section_key = "@SECTION_KEY@"
  size_key = "@SIZE_KEY@"
  sum26_key = "@SUM26_KEY@"
  modulus = @MODULUS@
  hash26_key = "@HASH26_KEY@"
  hash_first_modulus = @HASH_FIRST_MODULUS@
  hash_first_base = @HASH_FIRST_BASE@
  hash_second_modulus = @HASH_SECOND_MODULUS@
  hash_second_base = @HASH_SECOND_BASE@
  # The powers of the bases that a line of up to @GROUPS@ groups multiplies the hashes by.
  first_power[0] = second_power[0] = 1
  for (v = 1; v <= @GROUPS@; v++) {
    first_power[v] = first_power[v - 1] * hash_first_base % hash_first_modulus
    second_power[v] = second_power[v - 1] * hash_second_base % hash_second_modulus
  }
  script = ENVIRON["VIMBRO_SCRIPT"]
  # The list is made even when no section passes: the shell reads it in every case.
  list = folder "/names"
  printf "" > list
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
    hex_of[c] = hex[int(v / 16)] hex[v % 16]
    byte[v] = c
  }
  byte[37] = "%%"
  byte_order_mark = sprintf("%c%c%c", 239, 187, 191)
  script = printable(script)
  # The digit d is the byte 48 + d.
  for (v = 0; v < 64; v++) value[sprintf("%c", 48 + v)] = v
  # Two digits are 12 bits: the first byte of a group and the high half of its second (lead), or
  # the low half of its second byte and its third (trail). A group b1 b2 b3 after bytes whose
  # sum is s adds b1 + b2 + b3 to the sum, and 3 s + 3 b1 + 2 b2 + b3 to the sum of the running
  # sums: lead and trail hold their part of the first times unit plus their part of the rest. The
  # parts below the unit add up to less than it over a line (17 groups, 1530 at most each, taken up
  # to 136 times), and every value stays below 2^37.
  unit = 1048576
  for (a = 0; a < 64; a++)
    for (b = 0; b < 64; b++) {
      x = a * 64 + b
      pair[sprintf("%c%c", 48 + a, 48 + b)] = x
      first[x] = byte[int(x / 16)]
      middle[x] = x % 16 * 16
      high[x] = int(x / 256)
      last[x] = byte[x % 256]
      lead[x] = (int(x / 16) + middle[x]) * unit + 3 * int(x / 16) + 2 * middle[x]
      trail[x] = (high[x] + x % 256) * unit + 2 * high[x] + x % 256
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
  # The header names the script was made for, in hex.
  names = 0
  while ((getline given < (folder "/expected")) > 0) expected_name[++names] = given
  close(folder "/expected")
  if (names != expected) say(script ": the list of header names was not written in full")
}
{
  record = $0
  # Repair data is for vimbro-decode: this script reads past it, and names it when it fails.
  if (index(record, repair_mark) == 1) repair_data = 1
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
  if (state == 4) end_with(0)
  if (orphan_line) settle_prelude(0)
  if (prelude_waiting) report("preludeWithoutHeader", prelude_line)
  if (run_sections) run_close(line_number)
  if (state == 1) fail("noBegin", header_line)
  if (state == 2 || state == 3) fail("cutShort", line_number)
  if (sections == 0) say(script ": " describe("noSection"))
  else if (!failed && sections != expected) say(script ": " expected " sections expected, " sections " found")
  if (failed && repair_data)
    say(script ": the text carries repair data, from which vimbro-decode or the page of vimbro rebuilds the file")
  close(list)
  exit failed
}
)awk";
static_assert(kAwkProgram.find('\'') == std::string_view::npos, "the program stands between single quotes");
static_assert(vimbro::kHash26Digits == vimbro::kSum26Digits, "is_pair() reads the values of both");
static_assert(kShellDelimiter.front() > 'o', "no body line and no marker line starts as the delimiter does");

// The shell's part before its code: the line ends, and the check of the code.
//
// The code (kShellFunction, with the awk program in it) stands in a here-document that awk reads
// and prints only when its length and its two hashes are the ones written here at encode time,
// and the shell runs only what awk printed: the files are moved only by code that passed the
// check, never because a check did not fail. Otherwise awk prints a vimbro_unpack that says so
// and fails. Damage to the check itself, whatever it makes awk do, leaves the code out
// (vimbro_unpack is not defined, or is that one, and its call fails), or makes the shell fail on
// the lines that follow; the line that runs the code ends in an exit, so that the text below it
// is never read as commands. These lines hold no "=" outside the awk program: a "=" turned into
// ">" would make a redirection that writes a file (the script itself, for "X=$0"). Nothing else
// runs before the check; the locale is set by the code.
//
// The hashes are those of hash26 (format.h) over single bytes: 1, then h R + byte modulo P for
// each, every product below 2^52. A byte changed always changes both (its difference times a
// power of R is never 0 modulo P). awk hashes each line as it reads it, 64 bytes at a time, as
// busybox's awk measures the whole string at each substr(); the length of the code it prints,
// made of those lines, is held to the one written too.
constexpr std::string_view kShellOpening =
    R"sh(# A channel that turned every line end into CR LF leaves a CR at the end of each line: in this
# word, and in the comment that ends the next line, which reports it before anything runs.
set -- x
case $1 in x) ;; *) printf '%s: its line ends were turned into CR LF; run it as: tr -d %s < %s | sh\n' "$0" "'\r'" "$0" >&2; exit 1 ;; esac #
# The code up to the line @CODE_END@ runs only as it was written: awk prints it only when its
# length and hashes are these, and otherwise code that says so and fails. Damage to the check
# leaves the code unprinted, and its call fails.
unset -f vimbro_unpack
eval "$(command awk 'BEGIN { for (v = 1; v < 256; v++) ord[sprintf("%c", v)] = v; first = second = 1 }
{
  line = $0 "\n"
  code = code line
  n = length(line)
  for (i = 1; i <= n; i += 64) {
    piece = substr(line, i, 64)
    for (j = 1; j <= length(piece); j++) {
      c = ord[substr(piece, j, 1)]
      first = (first * @FIRST_BASE@ + c) % @FIRST_MODULUS@
      second = (second * @SECOND_BASE@ + c) % @SECOND_MODULUS@
    }
  }
}
END {
  if (length(code) == @CODE_LENGTH@ && first == @CODE_FIRST@ && second == @CODE_SECOND@) printf "%s", code
  else printf "vimbro_unpack() { printf \"%%s: the code of this script is damaged\\n%%s: no file written\\n\" \"$0\" \"$0\" >&2; return 1; }\n"
}' <<'@CODE_END@'
)sh";

// The end of the code's here-document, and the call of the code with the text after it.
constexpr std::string_view kShellClosing = R"sh(@CODE_END@
)"
vimbro_unpack <<'@DELIMITER@'; exit
)sh";

// The line that ends the code's here-document.
constexpr std::string_view kCodeEnd = "vimbro-end-of-code";

// The shell's part: the temporary folder, awk, the checks of the names and sizes, the moves.
// Every variable starts with vimbro_, as the lines may be pasted into an interactive shell;
// "command" keeps aliases and functions of that shell out of the way.
constexpr std::string_view kShellFunction = R"sh(vimbro_unpack() {
  LC_ALL=C
  export LC_ALL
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
  # The header names in hex, one a line, for awk to hold each section's name against: written by
  # the shell, as a long list would not pass as an argument.
  command printf '%s\n'@NAMES@ > "$vimbro_folder/expected" || vimbro_status=1
  if test "$vimbro_status" -eq 0; then
    VIMBRO_SCRIPT=$0 command awk -v folder="$vimbro_folder" -v expected=@SECTIONS@ -v check=@CHECK@ -v first_line=@FIRST_LINE@ '@PROGRAM@' ||
      vimbro_status=1
  fi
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
)sh";
static_assert(kAwkProgram.find(kCodeEnd) == std::string_view::npos &&
                  kShellFunction.find(kCodeEnd) == std::string_view::npos && kCodeEnd != kShellDelimiter,
              "no line of the code ends its here-document");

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

// Values that stand in a fault for the numbers awk fills in; no words of a fault hold them.
constexpr std::uint64_t kFirstNumber = 4000000001;
constexpr std::uint64_t kNextNumber = kFirstNumber + 1;  // two sections missing
constexpr std::uint64_t kLaterNumber = kFirstNumber + 2;
constexpr std::uint64_t kCountNumber = 4000000009;

// A value in a fault and the awk variable that gives it.
struct AwkNumber {
  std::uint64_t value;
  std::string_view variable;
};

// The words of fault as vimbro-decode gives them (vimbro::describe()), as an awk expression in a
// program that stands between single quotes, with the values of numbers given by their variables.
std::string awk_words(const vimbro::Fault& fault, std::initializer_list<AwkNumber> numbers) {
  const std::string words = vimbro::describe(fault);
  std::string expression = "\"";
  for (std::size_t at = 0; at < words.size();) {
    const auto* const number = std::find_if(numbers.begin(), numbers.end(), [&](const AwkNumber& candidate) {
      return words.compare(at, std::to_string(candidate.value).size(), std::to_string(candidate.value)) == 0;
    });
    if (number != numbers.end()) {
      expression += "\" " + std::string(number->variable) + " \"";
      at += std::to_string(number->value).size();
      continue;
    }
    const char c = words[at++];
    if (c == '\'') {
      expression += "\\047";
      continue;
    }
    if (c == '"' || c == '\\') expression += '\\';
    expression += c;
  }
  return expression + "\"";
}

// The awk function describe(problem, detail, second, third): the words of every fault the script
// reports, problem named as vimbro::problem_name() names it.
std::string awk_describe() {
  using vimbro::Problem;
  std::string function = "function describe(problem, detail, second, third) {\n";
  auto add = [&function](Problem problem, const std::string& expression) {
    function += "  if (problem == \"" + std::string(vimbro::problem_name(problem)) + "\") return " +
                expression + "\n";
  };
  auto fault = [](Problem problem) {
    vimbro::Fault made;
    made.problem = problem;
    made.detail = static_cast<std::size_t>(kFirstNumber);
    return made;
  };
  for (const Problem problem : {Problem::kBadCharacter, Problem::kBadLineLength, Problem::kBadLastLine,
                                Problem::kLineTooLong, Problem::kNameTooLong})
    add(problem, awk_words(fault(problem), {{kFirstNumber, "detail"}}));
  for (const Problem problem :
       {Problem::kBadTail, Problem::kNoBegin, Problem::kCutShort, Problem::kNoSection, Problem::kNoBody,
        Problem::kHeaderInSection, Problem::kCheckMismatch, Problem::kNameMismatch, Problem::kNoTrailer,
        Problem::kBeginWithoutHeader, Problem::kPreludeWithoutHeader, Problem::kCheckWithoutSection,
        Problem::kEnvelopeInSection})
    add(problem, awk_words(fault(problem), {}));
  // The sizes come as digits: awk would print a large number in its own way.
  vimbro::Fault sizes = fault(Problem::kSizeMismatch);
  sizes.decoded_size = kFirstNumber;
  sizes.encoded_size = kNextNumber;
  add(Problem::kSizeMismatch, awk_words(sizes, {{kFirstNumber, "detail"}, {kNextNumber, "second"}}));
  // Sections detail to second of third missing: one, two, or more.
  vimbro::Fault missing = fault(Problem::kSectionsMissing);
  missing.first_missing = kFirstNumber;
  missing.section_count = kCountNumber;
  missing.last_missing = kFirstNumber;
  const std::string one = awk_words(missing, {{kFirstNumber, "detail"}, {kCountNumber, "third"}});
  missing.last_missing = kNextNumber;
  const std::string two =
      awk_words(missing, {{kFirstNumber, "detail"}, {kNextNumber, "second"}, {kCountNumber, "third"}});
  missing.last_missing = kLaterNumber;
  const std::string more =
      awk_words(missing, {{kFirstNumber, "detail"}, {kLaterNumber, "second"}, {kCountNumber, "third"}});
  add(Problem::kSectionsMissing,
      "(detail == second) ? (" + one + ") : (second == detail + 1) ? (" + two + ") : (" + more + ")");
  return function + "  return \"damaged input\"\n}";
}

std::string awk_program() {
  std::string program(kAwkProgram);
  // The words first: they hold no word that is filled in after them.
  replace_all(program, "@DESCRIBE@", awk_describe());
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
  replace_all(program, "@MARK@", vimbro::kEnvelopeMark);
  replace_all(program, "@REPAIR_MARK@",
              std::string(vimbro::kEnvelopeMark) + std::string(vimbro::kRepairKind) + ":");
  replace_all(program, "@CHECK_SEPARATOR@", vimbro::kCheckSeparator);
  replace_all(program, "@CHECK_DIGITS@", std::to_string(vimbro::kEnvelopeCheckDigits));
  replace_all(program, "@MAX_ENVELOPE@", std::to_string(vimbro::kMaxEnvelopeLine));
  replace_all(program, "@PRELUDE_KIND@", vimbro::kPreludeKind);
  replace_all(program, "@TRAILER_KIND@", vimbro::kTrailerKind);
  replace_all(program, "@SECTION_KEY@", vimbro::kSectionKey);
  replace_all(program, "@SIZE_KEY@", vimbro::kSizeKey);
  replace_all(program, "@SUM26_KEY@", vimbro::kSum26Key);
  replace_all(program, "@SUM26_DIGITS@", std::to_string(vimbro::kSum26Digits));
  replace_all(program, "@MODULUS@", std::to_string(vimbro::kSum26Modulus));
  replace_all(program, "@HASH26_KEY@", vimbro::kHash26Key);
  replace_all(program, "@HASH_FIRST_MODULUS@", std::to_string(vimbro::kHash26FirstModulus));
  replace_all(program, "@HASH_FIRST_BASE@", std::to_string(vimbro::kHash26FirstBase));
  replace_all(program, "@HASH_SECOND_MODULUS@", std::to_string(vimbro::kHash26SecondModulus));
  replace_all(program, "@HASH_SECOND_BASE@", std::to_string(vimbro::kHash26SecondBase));
  replace_all(program, "@ZEROS@", zero_arguments());
  return program;
}

// A header name as a decoder reads it (without the blanks and tabs at its end), in hex: words of
// the shell that no shell changes and no name can turn into shell text.
std::string hex_name(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// The hashes of the code that the script checks before it runs it (kShellOpening).
struct CodeCheck {
  std::uint64_t first = 1;
  std::uint64_t second = 1;
};
CodeCheck code_check(std::string_view code) {
  CodeCheck check;
  for (const char c : code) {
    const auto byte = static_cast<unsigned char>(c);
    check.first = (check.first * vimbro::kHash26FirstBase + byte) % vimbro::kHash26FirstModulus;
    check.second = (check.second * vimbro::kHash26SecondBase + byte) % vimbro::kHash26SecondModulus;
  }
  return check;
}

}  // namespace

std::string shell_separator(bool check) { return check ? std::string() : std::string(vimbro::kLineEnd); }

std::string shell_epilogue(bool check) {
  return shell_separator(check) + std::string(kShellDelimiter) + "\nexit\n";
}

std::optional<std::string> shell_prologue(std::span<const std::string> header_names, bool check) {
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
      "# vimbro-decode reads it as a text.\n";
  if (check)
    script +=
        "# Each file's size and sums stand after it, and its name and place are known: a file that\n"
        "# arrives with other bytes, under another name or not at all is damage.\n";
  script += "# The names in its headers:\n";
  for (const std::string& name : header_names) script += "#   " + vimbro::printable(name) + "\n";
  // The names are filled in before the function, which is filled in alone, so that no name can
  // hold a word that is filled in.
  std::string function(kShellFunction);
  replace_all(function, "@PROGRAM@", awk_program());
  replace_all(function, "@SECTIONS@", std::to_string(header_names.size()));
  replace_all(function, "@CHECK@", check ? "1" : "0");
  // Hex digits hold no word that is filled in.
  std::string names;
  for (const std::string& name : header_names) names += " \\\n    " + hex_name(name);
  replace_all(function, "@NAMES@", names);
  std::string opening(kShellOpening);
  replace_all(opening, "@CODE_END@", kCodeEnd);
  replace_all(opening, "@FIRST_BASE@", std::to_string(vimbro::kHash26FirstBase));
  replace_all(opening, "@FIRST_MODULUS@", std::to_string(vimbro::kHash26FirstModulus));
  replace_all(opening, "@SECOND_BASE@", std::to_string(vimbro::kHash26SecondBase));
  replace_all(opening, "@SECOND_MODULUS@", std::to_string(vimbro::kHash26SecondModulus));
  std::string closing(kShellClosing);
  replace_all(closing, "@CODE_END@", kCodeEnd);
  replace_all(closing, "@DELIMITER@", kShellDelimiter);
  // The first section starts on the line after the prologue; awk counts the script's lines from
  // there, so its messages name the lines that vimbro-decode names. The values of the check add
  // no line.
  const auto lines = static_cast<std::size_t>(
      std::count(script.begin(), script.end(), '\n') + std::count(opening.begin(), opening.end(), '\n') +
      std::count(function.begin(), function.end(), '\n') + std::count(closing.begin(), closing.end(), '\n'));
  replace_all(function, "@FIRST_LINE@", std::to_string(lines + 1));
  const CodeCheck code = code_check(function);
  replace_all(opening, "@CODE_LENGTH@", std::to_string(function.size()));
  replace_all(opening, "@CODE_FIRST@", std::to_string(code.first));
  replace_all(opening, "@CODE_SECOND@", std::to_string(code.second));
  return script + opening + function + closing;
}

std::optional<std::string> shell_refusal(std::span<const std::string> header_names, NameShown shown) {
  if (shown == nullptr) shown = vimbro::printable;
  std::map<std::string, std::string> named_by;  // a file name and the first header name giving it
  for (const std::string& name : header_names) {
    if (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
      return std::string(1, '"')
          .append(shown(name))
          .append("\" ends in a blank or a tab, which every receiver drops from the header line");
    const std::optional<std::string> local = vimbro::local_name(name);
    if (!local) return shown(name) + ": gives no file name where the script runs";
    auto [at, added] = named_by.emplace(*local, name);
    if (!added)
      return shown(at->second) + " and " + shown(name) + " give the same file name " + shown(*local);
  }
  return std::nullopt;
}

std::optional<std::string> shell_renaming(std::string_view header_name, std::string_view own_name,
                                          NameShown shown) {
  if (shown == nullptr) shown = vimbro::printable;
  const std::optional<std::string> local = vimbro::local_name(header_name);
  if (!local || *local == own_name) return std::nullopt;
  return shown(header_name) + ": would be unpacked as " + shown(*local) +
         R"(, as "\" and a drive such as "C:" part folders in a header name; give its name with -n)";
}

}  // namespace encode_tool
