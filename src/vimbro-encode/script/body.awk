# The body lines: their digits as bytes, written to the file of the section, and the sums and
# hashes of those bytes.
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
