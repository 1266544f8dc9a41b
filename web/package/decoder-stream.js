// DecoderStream: text in (strings or bytes, in any pieces), events out, through a Reception
// (receiving.js) of its own or of the PartsJoiner it is given, in the module's fixed buffers.
import { VimbroError } from './errors.js';
import { need, withCore } from './core.js';
import { isHighSurrogate, toBytes } from './bytes.js';
import { handOut } from './handles.js';
import { decodeOptions } from './decode-options.js';
import { joinerState, joinsOf } from './parts-joiner.js';
import { streamReceive, streamReceiver } from './stream-events.js';

export class DecoderStream extends TransformStream {
  constructor(options = undefined) {
    const { join, joiner } = decodeOptions(options, ['join', 'joiner']);
    const c = need();
    // The stream's own receiver, or a PartsJoiner's, which outlives it: each stream is one input
    // of it, read from its first chunk to its end.
    const own = joiner ? null : streamReceiver(c, join);
    const shared = () => (joiner ? joinsOf(joiner) : own);
    const reader = {};
    const claim = () => {
      const receiver = shared();
      if (receiver.reader === reader) return receiver;
      if (receiver.reader !== null)
        throw new VimbroError('refused', 'a PartsJoiner reads one text at a time: another stream that joins into it has not ended');
      receiver.reader = reader;
      if (joiner) receiver.events.input = receiver.inputs;
      return receiver;
    };
    // The stream ends: its own receiver is freed; a PartsJoiner's ends this input, and what comes
    // of it then is dropped with the stream that failed (its parts taken so far stay taken).
    let ended = false;
    const releaseAll = () => {
      if (ended) return;
      ended = true;
      if (own) {
        own.reception.release();
        return;
      }
      const held = joinerState(joiner);
      if (held.finished || c.aborted || held.shared.reader !== reader) return;
      held.shared.reader = null;
      held.shared.inputs++;
      withCore(() => streamReceive(held.shared, [], (reception, on) => reception.endInput(on)));
    };
    // A high surrogate at the end of a string chunk waits for the low one at the start of the next.
    let pendingSurrogate = '';
    const run = (text, out, end) =>
      withCore(() => {
        streamReceive(claim(), out, (reception, on) => reception.read(text, on, end));
      });
    super({
      transform(chunk, controller) {
        try {
          handOut(controller, (out) => {
            if (typeof chunk === 'string') {
              chunk = pendingSurrogate + chunk;
              pendingSurrogate = '';
              if (chunk.length > 0 && isHighSurrogate(chunk.charCodeAt(chunk.length - 1))) {
                pendingSurrogate = chunk.slice(-1);
                chunk = chunk.slice(0, -1);
              }
            } else {
              chunk = toBytes(chunk, 'a chunk');
              if (pendingSurrogate) run(pendingSurrogate, out, null);
              pendingSurrogate = '';
            }
            run(chunk, out, null);
          });
        } catch (error) {
          releaseAll();
          throw error;
        }
      },
      flush(controller) {
        try {
          handOut(controller, (out) => {
            run(pendingSurrogate, out, joiner ? 'input' : 'all');
            if (joiner) {
              joinsOf(joiner).reader = null;
              joinsOf(joiner).inputs++;
            }
          });
        } finally {
          releaseAll();
        }
      },
      // Where the engine calls it (Node 20 does, Node 18 not); elsewhere the handle goes with the
      // transformer's functions, which the stream drops when cancelled.
      cancel() {
        releaseAll();
      },
    });
  }
}
