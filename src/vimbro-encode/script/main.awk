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
  # nothing (U+200B to U+200D, U+2060, U+FEFF); the ranges of the table of the library.
  hidden_count = 0
@HIDDEN_CHARACTERS@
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
