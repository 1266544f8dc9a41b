// The WebAssembly module of the library as the package's calls use it: loaded once from the bytes
// that module.js embeds (synchronously where the engine allows it), checked against format.js,
// with the fixed buffers and scratch words that every call streams through; ready(), and the
// guards that turn a module not loaded, not ready or stopped into a VimbroError.
import { format } from './format.js';
import { moduleBase64 } from './module.js';
import { ModuleAbort, instantiateAsync, instantiateSync } from './instance.js';
import { VimbroError } from './errors.js';

// The fixed buffers every call streams through, made once with the module. Calls never overlap
// (they run to their end without handing control to other code: a stream hands on what it gave
// only after its call, see handOut() in handles.js), so they can share them. A piece of about
// 1 MiB of input and its text stay in the processor's cache between the copy in, the module's
// work and the copy out, and make few enough calls that their cost does not show.
const kLines = 16384;
export const kInSize = kLines * format.lineBytes;
export const kOutSize = kLines * (format.lineDigits + format.lineEnd.length);
// A vimbro_repairs: the frame's 64 bytes, then five words: the frame's length, the cut width and
// the three flags.
export const kRepairsFrame = 0;
export const kRepairsWords = 64;
const kRepairsSize = 84;
// A vimbro_part_place, a vimbro_receive_options, a vimbro_received and a vimbro_received_file
// (their fields: see receiving.js; web/module/exports.cpp holds the module to them).
const kPlaceSize = 72;
const kReceiveOptionsSize = 72;
const kReceivedSize = 52;
const kReceivedFileSize = 104;

// Scratch words (the core's 64 bytes at c.scratch): consumed and written at 0 and 4, an event at 8
// (six words), a size at 32, an error at 36, and at 40 an encoder's options
// (vimbro_encode_options, 24 bytes) or the 64-bit numbers of a fault (up to three).
export const kConsumed = 0;
export const kWritten = 4;
export const kEvent = 8;
export const kSize = 32;
export const kError = 36;
export const kWide = 40;

let buffers = null;
export function io(c) {
  if (!buffers) {
    buffers = { in: c.malloc(kInSize), out: c.malloc(kOutSize), words: c.malloc(256), wordsSize: 256,
                repairs: c.malloc(kRepairsSize), place: c.malloc(kPlaceSize), options: c.malloc(kReceiveOptionsSize),
                received: c.malloc(kReceivedSize), file: c.malloc(kReceivedFileSize) };
  }
  return buffers;
}

function moduleBytes() {
  const binary = atob(moduleBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The names of the problems, read from the module as it loads (vimbro_problem_name(), as many as
// vimbro_problem_count() says): the same as format.problems, read from the module that the
// package was built with, or the two are not one build.
let problems = null;
function readProblems(c) {
  const count = c.exports.vimbro_problem_count();
  const names = [];
  for (let i = 0; i <= count; ++i) names.push(c.asciiString(c.exports.vimbro_problem_name(i)));
  if (names.pop() !== '' || names.includes('') || names.join() !== format.problems.join())
    throw new Error("the module's problems are not those of the package's format.js: they come from different builds");
  problems = names;
}

// The name of the problem of value index (vimbro_problem); undefined for one the module does not name.
export function problemName(index) {
  return problems[index];
}

// A module ready for the package's calls: its buffers made, its problems read.
function prepare(c) {
  readProblems(c);
  io(c);
  return c;
}

let core = null;
let loadFailure = null;
// Synchronous where the engine allows it (Node): the package is then ready when its import is.
const loading = (() => {
  const bytes = moduleBytes();
  try {
    const instance = instantiateSync(bytes);
    if (instance) core = prepare(instance);
  } catch (error) {
    loadFailure = error;
    return Promise.reject(new VimbroError('module', `the WebAssembly module could not be loaded: ${error.message}`));
  }
  if (core) return Promise.resolve();
  return instantiateAsync(bytes).then(
    (instance) => {
      core = prepare(instance);
    },
    (error) => {
      loadFailure = error;
      throw new VimbroError('module', `the WebAssembly module could not be loaded: ${error.message}`);
    },
  );
})();
// A failure is reported by ready() and by every call, not as an unhandled rejection at import.
loading.catch(() => {});

export function ready() {
  return loading;
}

// The module, or the VimbroError that says why there is none to call.
export function need() {
  if (core && !core.aborted) return core;
  if (core) throw new VimbroError('aborted', 'the WebAssembly module stopped after an earlier failure');
  if (loadFailure) throw new VimbroError('module', `the WebAssembly module could not be loaded: ${loadFailure.message}`);
  throw new VimbroError('not-ready', 'the WebAssembly module is not ready yet: await ready() first');
}

// Runs body(core), turning an abort of the module into a VimbroError.
export function withCore(body) {
  const c = need();
  try {
    return body(c);
  } catch (error) {
    if (error instanceof ModuleAbort || error instanceof WebAssembly.RuntimeError) {
      c.state.aborted = true;
      throw new VimbroError('aborted', `the WebAssembly module stopped: ${error.message}`);
    }
    throw error;
  }
}

// The bytes of the module's memory (for checks that streams run in constant memory).
export function moduleMemory() {
  return need().memorySize;
}
