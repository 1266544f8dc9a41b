# bash completion for vimbro, vimbro-encode and vimbro-decode: the options of the two tools, and
# file names for every operand. Installed once under each program's name, as bash-completion
# loads a completion by the name of the command.

# The options of the program named by $1, as its --help lists them.
_vimbro_options() {
  case $1 in
    vimbro-encode) echo "-n --name -o --output -f --force -p --progress -q --quiet -v --verbose -r --repair --part-size --no-check --sh -h --help --version" ;;
    vimbro-decode) echo "-o --output -C --directory -f --force -c --check -t --test -p --progress -q --quiet -v --verbose --require-check --no-join --hold -h --help --version" ;;
  esac
}

_vimbro() {
  local program=${COMP_WORDS[0]##*/}
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  # --output=FILE: bash splits the word at "=" (COMP_WORDBREAKS).
  if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
    [[ $cur == = ]] && cur=
  fi
  local options
  options=$(_vimbro_options "$program")
  case $prev in
    -r | --repair | --repai | --repa | --rep | --part-size | --part-siz | --part-si | --part-s | --part- | --part | --par | --pa)
      # A percentage, a size; nothing to offer.
      [[ $program == vimbro-encode ]] && return 0
      ;;
    -n | --name | --nam | --na)
      # A header name is anything; nothing to offer.
      [[ $program == vimbro-encode ]] && return 0
      ;;
    -C | --directory | --director | --directo | --direct | --direc | --dire | --dir | --di | --d)
      # A folder: folders alone are offered.
      if [[ $program == vimbro-decode ]]; then
        compopt -o filenames 2> /dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return 0
      fi
      ;;
  esac
  # Options until "--"; after it, and for the classic vimbro, which has none, only files.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && options=
  done
  if [[ -n $options && $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return 0
  fi
  compopt -o filenames 2> /dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  return 0
}

complete -F _vimbro vimbro vimbro-encode vimbro-decode
