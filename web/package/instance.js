// The WebAssembly module of the library (its C interface, see vimbro/c.h) made ready to call:
// instantiated from its bytes, with the few functions it imports, views of its memory that follow
// its growth, and the few memory helpers the package needs. No JavaScript runtime of Emscripten's
// is involved: the module is standalone.

// Thrown when the module aborts (an allocation that cannot be met, a broken invariant). The
// module's state is unknown afterwards, so every later call refuses.
export class ModuleAbort extends Error {}

function imports(state) {
  return {
    env: {
      // The memory grew: every view of the old buffer is detached and is made again.
      emscripten_notify_memory_growth() {
        state.views = null;
      },
    },
    wasi_snapshot_preview1: {
      // The library reads one variable (VIMBRO_KERNELS, to force a kernel set); a page or a
      // package has no environment to give it, so the module sees an empty one and runs its
      // fastest set.
      environ_sizes_get(count_at, size_at) {
        const memory = new DataView(state.memory.buffer);
        memory.setUint32(count_at, 0, true);
        memory.setUint32(size_at, 0, true);
        return 0;
      },
      environ_get() {
        return 0;
      },
      proc_exit(code) {
        state.aborted = true;
        throw new ModuleAbort(`the WebAssembly module stopped (${code})`);
      },
    },
  };
}

// The module from its bytes: synchronously where the engine allows that for a module of this
// size (Node, workers), else null, and the caller waits for instantiateAsync().
export function instantiateSync(bytes) {
  let module;
  try {
    module = new WebAssembly.Module(bytes);
  } catch (error) {
    // A browser's main thread refuses to compile all but tiny modules synchronously.
    if (error instanceof RangeError) return null;
    throw error;
  }
  const state = {};
  const instance = new WebAssembly.Instance(module, imports(state));
  state.memory = instance.exports.memory;
  return new Core(instance, state);
}

export async function instantiateAsync(bytes) {
  const state = {};
  const { instance } = await WebAssembly.instantiate(bytes, imports(state));
  state.memory = instance.exports.memory;
  return new Core(instance, state);
}

// The instance with its exports (the C functions by their names) and its memory.
export class Core {
  constructor(instance, state) {
    this.exports = instance.exports;
    this.state = state;
    state.views = null;
    state.aborted = false;
    // A standalone module runs its static constructors here.
    if (this.exports._initialize) this.exports._initialize();
    // Room for the arguments and results of calls (index.js says where each goes).
    this.scratch = this.malloc(64);
  }

  get aborted() {
    return this.state.aborted;
  }

  // Byte and word views of the memory as it is now.
  get bytes() {
    return this.views().bytes;
  }
  get words() {
    return this.views().words;
  }
  views() {
    const buffer = this.exports.memory.buffer;
    if (!this.state.views || this.state.views.bytes.buffer !== buffer)
      this.state.views = { bytes: new Uint8Array(buffer), words: new Uint32Array(buffer) };
    return this.state.views;
  }

  // The memory's size in bytes.
  get memorySize() {
    return this.exports.memory.buffer.byteLength;
  }

  malloc(size) {
    const at = this.exports.malloc(Math.max(size, 1));
    if (at === 0) throw new ModuleAbort(`the WebAssembly module has no room for ${size} bytes`);
    return at;
  }
  free(at) {
    this.exports.free(at);
  }

  // The 32-bit word at byte address at.
  word(at) {
    return this.words[at >>> 2];
  }
  setWord(at, value) {
    this.words[at >>> 2] = value;
  }

  // The 64-bit word at byte address at, as a BigInt; and value (a BigInt) written there.
  word64(at) {
    return new DataView(this.exports.memory.buffer).getBigUint64(at, true);
  }
  setWord64(at, value) {
    new DataView(this.exports.memory.buffer).setBigUint64(at, value, true);
  }

  // size bytes at address at, copied out.
  copyOut(at, size) {
    return this.bytes.slice(at, at + size);
  }

  // The zero-terminated string of ASCII bytes at address at.
  asciiString(at) {
    const bytes = this.bytes;
    let end = at;
    while (bytes[end] !== 0) ++end;
    return String.fromCharCode(...bytes.subarray(at, end));
  }
}
