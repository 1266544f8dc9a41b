#!/bin/sh
# A vimbro text that unpacks itself. In the folder that is to receive its files, run
#   sh THIS-FILE
# It needs a POSIX sh, awk, mkdir, mv, rm and wc, nothing else. It writes every file below
# under the last part of its name, or none of them: not when a section is damaged, when two
# names are the same or when a file of that name exists, which it never replaces.
# vimbro-decode reads it as a text.
@CHECK_NOTE@
# The names in its headers:
@NAME_LIST@
# A channel that turned every line end into CR LF leaves a CR at the end of each line: in this
# word, and in the comment that ends the next line, which reports it before anything runs.
set -- x
case $1 in x) ;; *) printf '%s: its line ends were turned into CR LF; run it as: tr -d %s < %s | sh\n' "$0" "'\r'" "$0" >&2; exit 1 ;; esac #
# The code up to the line @CODE_END@ runs only as it was written: awk prints it only when its
# length and hashes are these, and otherwise code that says so and fails. Damage to the check
# leaves the code unprinted, and its call fails.
unset -f vimbro_unpack
eval "$(command awk '@CODE_CHECK@' <<'@CODE_END@'
@CODE@
@CODE_END@
)"
vimbro_unpack <<'@DELIMITER@'; exit
@TEXT@
@DELIMITER@
exit
