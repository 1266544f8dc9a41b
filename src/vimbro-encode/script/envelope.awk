# The marker lines, and the lines of the envelope read by their form.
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
