// The lifetime of an encoder's or a receiver's handle in the module, and how a stream hands on
// what a call gave. A handle is freed exactly once: when released (a call's end, a stream's end,
// failure or cancel) or, for a stream that is dropped unreleased, when its holder is collected;
// never while a call can still reach it, and a freed handle is never used.
import { VimbroError } from './errors.js';

// A stream's handle in the module lives as long as its transformer can use it. The stream object
// is no guide to that: pipeThrough() keeps only its two sides, and the object is collected while
// they run. What the stream machinery keeps while it can still call the transformer, and drops
// once the stream has ended, failed or been cancelled, is the transformer's functions; so the
// handle is held by a ModuleHandle that they alone hold. It is freed by release() when the stream
// ends or fails, when it is cancelled where the engine tells the transformer (Node 18 does not),
// and else when the ModuleHandle is collected: never while a call can still reach it. Nor is a
// freed handle ever used: the module gives its memory to the next handle made, whose text would
// then be written into this stream's.
class OwnedHandle {
  constructor(c, handle, destroy) {
    this.c = c;
    this.handle = handle;
    this.destroy = destroy;
    this.alive = true;
  }

  free() {
    if (this.alive && !this.c.aborted) this.destroy(this.handle);
    this.alive = false;
  }
}

// What the registry frees must not hold what it watches, or it is never collected: it holds an
// OwnedHandle, which knows nothing of its ModuleHandle.
const registry = new FinalizationRegistry((owned) => owned.free());

export class ModuleHandle {
  #owned;

  // destroy is the module's own function (no closure, which could hold this object).
  constructor(c, handle, destroy) {
    this.#owned = new OwnedHandle(c, handle, destroy);
    registry.register(this, this.#owned, this);
  }

  get handle() {
    if (!this.#owned.alive) throw new VimbroError('internal', 'a stream was used after its end');
    return this.#owned.handle;
  }

  release() {
    registry.unregister(this);
    this.#owned.free();
  }
}

// What a stream's call gives is enqueued only once its work in the module is done: enqueue() can
// run the transform of the stream it feeds there and then (a pipe's pending read is answered
// inside it), and that one's work in the module would write over the buffers shared by every call
// (io() in core.js) while this one still reads its input from them.
export function handOut(controller, body) {
  const out = [];
  body(out);
  for (const item of out) controller.enqueue(item);
}
