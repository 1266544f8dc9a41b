# The messages: each problem in the words of vimbro-decode (describe), on standard error.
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
