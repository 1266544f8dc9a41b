// What a DecoderStream gives, from a Reception's events (receiving.js): the sink that turns them
// into the stream's events, and the receiver that a stream reads through with it, its own or a
// PartsJoiner's, which several streams share one after another.
import { withCore } from './core.js';
import { utf8Lenient } from './bytes.js';
import { joinReport, noRepairs, rebuildReport, sectionStart } from './reports.js';
import { Reception } from './receiving.js';

// A stream's events from the receiver's: a section as it comes ('start', 'bytes', 'end' or
// 'fault'); one whose prelude announced repair data held back until its end, since its failure
// may yet be answered by its rebuild (the receiver then says kSectionHeld, and its bytes count
// for nothing); a file rebuilt or joined as a section of its own, then its 'rebuild' or 'join';
// a part refused after its file's 'join' as a 'refused'. They go to the array out, which the
// caller sets for each call; what is held back stays across calls.
function streamEvents(c, refusals) {
  let held = null;
  const push = (event) => (held ? held.push(event) : on.out.push(event));
  const release = () => {
    if (held) on.out.push(...held);
    held = null;
  };
  const section = (start, chunks, end) => {
    on.out.push({ type: 'start', ...start });
    chunks((bytes) => on.out.push({ type: 'bytes', bytes: bytes.slice() }));
    on.out.push({ type: 'end', ...end });
  };
  const on = {
    out: [],
    // The input of the stream reading now, of a PartsJoiner's receiver (-1 in its finish()); null
    // for a stream's own.
    input: null,
    start(start, input, repairable) {
      held = repairable ? [] : null;
      push({ type: 'start', ...start });
    },
    bytes(piece) {
      push({ type: 'bytes', bytes: piece.slice() });
    },
    end(end) {
      push({ type: 'end', ...end });
      release();
    },
    held() {
      held = null;
    },
    refused(fileName, refused) {
      const given = refusals.refuse(fileName, refused);
      if (given) on.out.push({ type: 'refused', id: given.id, name: utf8Lenient.decode(fileName), nameBytes: fileName, ...refused });
    },
    fault(fault, input) {
      release();
      // A PartsJoiner's receiver tells the faults of a file's parts with the file: a fault of
      // another stream's text says which (its streams counted from 0).
      if (on.input !== null && input !== on.input) fault.text = input;
      // A fault that the receiver tells is answered by nothing: neither a rebuild nor the parity
      // of a part's file can take it back.
      on.out.push({ type: 'fault', fault, repairable: false, partOf: null });
    },
    file(file) {
      if (!file.joined) {
        const report = rebuildReport(file);
        if (file.whole)
          section(sectionStart(c, file.nameBytes, file.line), file.read,
            { line: file.line, check: 'checked', checkLine: 0, repairs: noRepairs(), rebuilt: file.message });
        on.out.push({ type: 'rebuild', ...report });
        return;
      }
      const given = refusals.report(file.nameBytes);
      if (file.whole)
        section(sectionStart(c, file.nameBytes, 0), file.read,
          { line: 0, check: 'checked', checkLine: 0, repairs: noRepairs(), joined: file.message });
      on.out.push({ type: 'join', id: given.id, ...joinReport(c, file, given.id, [...given.refused]) });
    },
  };
  return on;
}

// A receiver with what its streams share: the refusals of its joins and its events (what they
// hold back), and the stream that reads into it now.
export function streamReceiver(c, join) {
  const reception = withCore(() => new Reception(c, join));
  return {
    reception,
    events: streamEvents(c, reception.refusals),
    reader: null,
    inputs: 0,
  };
}

// The receiver's events into out, until it needs more text, ends an input or finishes.
export function streamReceive(receiver, out, body) {
  receiver.events.out = out;
  try {
    return body(receiver.reception, receiver.events);
  } finally {
    receiver.events.out = [];
  }
}
