# The places of the preludes against the runs they announce, as vimbro-decode holds them: a run
# of N sections is whole when 1 to N come in turn. A section of the run that came before in it is
# a copy, and a run that starts over after a whole run of as many sections a quoted copy of that
# one: neither counts.
function run_missing(from, to, at) {
  report("sectionsMissing", at, from, to, run_sections)
  run_gap = 1
}
function run_close(at) {
  if (run_next <= run_sections && !run_copy) run_missing(run_next, run_sections, at)
  if (!run_gap && !run_copy) run_whole = run_sections
  run_sections = run_next = run_copy = run_gap = 0
}
function run_prelude(place_at, count, at) {
  if (run_sections != 0 && count == run_sections) {
    if (place_at < run_next) return
    if (place_at > run_next && !run_copy) run_missing(run_next, place_at - 1, at)
  } else {
    if (run_sections != 0) run_close(at)
    run_sections = count
    run_copy = (run_whole == count)
    if (place_at > 1 && !run_copy) run_missing(1, place_at - 1, at)
  }
  run_next = place_at + 1
  # A run that reached its last section ends: the next prelude starts a new one.
  if (run_next > run_sections) run_close(at)
}
