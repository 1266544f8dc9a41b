# The sections, line by line, as vimbro-decode reads them, state for state: 0 outside a section,
# 1 after a header, 2 in the body, 3 after the last body line, 4 after the end marker, where the
# trailer may follow.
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
