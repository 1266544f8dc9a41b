// EncoderStream: bytes in, the text out as Uint8Arrays, through the encoder of encoding.js and the
// module's fixed buffers, so that a stream of any length runs in constant memory.
import { VimbroError } from './errors.js';
import { need, withCore } from './core.js';
import { nameToBytes, toBytes } from './bytes.js';
import { ModuleHandle, handOut } from './handles.js';
import { createEncoder, encodeOptions, encodePieces, finishPieces } from './encoding.js';

const copies = (out) => (piece) => void out.push(piece.slice());

export class EncoderStream extends TransformStream {
  constructor(name, options = undefined) {
    const nameBytes = nameToBytes(name);
    const chosen = encodeOptions(options);
    if (chosen.repair > 0 && chosen.size === null)
      throw new VimbroError('options', 'a stream with repair data needs size: the bytes it will take, which lay the data out');
    const c = need();
    const held = new ModuleHandle(c, withCore(() => createEncoder(c, nameBytes, chosen, chosen.size)), c.exports.vimbro_encoder_destroy);
    super({
      transform(chunk, controller) {
        try {
          handOut(controller, (out) => withCore(() => encodePieces(c, held.handle, toBytes(chunk, 'a chunk'), copies(out))));
        } catch (error) {
          held.release();
          throw error;
        }
      },
      flush(controller) {
        try {
          handOut(controller, (out) => withCore(() => finishPieces(c, held.handle, copies(out))));
        } finally {
          held.release();
        }
      },
      // Where the engine calls it (Node 20 does, Node 18 not); elsewhere the handle goes with the
      // transformer's functions, which the stream drops when cancelled.
      cancel() {
        held.release();
      },
    });
  }
}
