# The code of the script: the temporary folder, awk, the checks of the names and sizes, the moves.
# Every variable starts with vimbro_, as the lines may be pasted into an interactive shell;
# "command" keeps aliases and functions of that shell out of the way.
vimbro_unpack() {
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
