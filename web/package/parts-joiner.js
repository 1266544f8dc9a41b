// PartsJoiner: one receiver (a Reception, with the events its streams hold back) that the
// DecoderStreams given it read into one after another, so that the parts of a file carried by
// several texts are joined; finish() gives what is left and frees it.
import { VimbroError } from './errors.js';
import { need, withCore } from './core.js';
import { streamReceive, streamReceiver } from './stream-events.js';

// The receiver of a PartsJoiner (shared), and whether it was finished.
const partsJoins = new WeakMap();

// The state of a joiner, finished or not.
export function joinerState(joiner) {
  return partsJoins.get(joiner);
}

// The receiver of a joiner that was not finished.
export function joinsOf(joiner) {
  const held = partsJoins.get(joiner);
  if (held.finished) throw new VimbroError('refused', 'the PartsJoiner was finished: a stream that joins into it cannot read on');
  return held.shared;
}

export class PartsJoiner {
  constructor() {
    partsJoins.set(this, { shared: streamReceiver(need(), true), finished: false });
  }

  // The events of every file not given out yet, as a DecoderStream gives them at its end, and the
  // joiner's memory in the module freed.
  finish() {
    const shared = joinsOf(this);
    const held = partsJoins.get(this);
    if (shared.reader !== null) throw new VimbroError('refused', 'a stream that joins into the PartsJoiner has not ended');
    held.finished = true;
    const out = [];
    try {
      withCore(() =>
        streamReceive(shared, out, (reception, on) => {
          on.input = -1;
          reception.finish(on);
        }),
      );
    } finally {
      shared.reception.release();
    }
    return out;
  }
}
