BEGIN { for (v = 1; v < 256; v++) ord[sprintf("%c", v)] = v; first = second = 1 }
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
}
