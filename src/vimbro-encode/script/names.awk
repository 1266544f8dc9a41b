# Header names: as messages show them, reduced to file names as vimbro::local_name() reduces
# them, and held to the names the script was made for.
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
