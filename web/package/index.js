// The package "vimbro": the C++ library compiled to WebAssembly, called through its C interface
// (vimbro/c.h), for whole buffers (encode, decode) and as WHATWG streams (EncoderStream,
// DecoderStream). Every byte goes through fixed buffers in the module's memory, so streams of any
// length run in constant memory, but for the files sent in parts that they join, each held in the
// module's memory until it is joined. See README.md for the API and index.d.ts for its types.
import { format } from './format.js';
import { moduleBase64 } from './module.js';
import { ModuleAbort, instantiateAsync, instantiateSync } from './instance.js';

export { format };

// A refusal or a failure, with a code that says which: 'name' (not a header name), 'utf8' (a
// name of bytes that are not UTF-8 where a string is to hold it), 'type' (an argument of the wrong
// type), 'options' (encoder options that name no text), 'not-ready' (before ready() resolved),
// 'module' (the module could not be loaded), 'aborted' (the module stopped: out of memory),
// 'memory' (no room for a handle or for a fault's words), 'refused' (the library refused a call
// the package should never have made, or the package refused a call: an EncoderStream given
// other than its size, a PartsJoiner read by two streams at once or after its finish()),
// 'buffer' (encodeInto() or decodeInto() given a buffer too small, or one sharing memory with
// its input), 'fault' and 'sections' (decodeInto() given a text with a fault, or with other than
// one section) and 'internal' (the package found what must never happen).
// README.md says what each means to the caller.
export class VimbroError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'VimbroError';
    this.code = code;
  }
}

// ---- The module ----

// The values of the C enumerations (vimbro/c.h), each held to it by web/module/exports.cpp.
const kDone = 0;
const kOutputFull = 1;
const kBadName = 1;
const kBadOptions = 3;
const kNeedInput = 0;
const kSectionStart = 1;
const kBytes = 2;
const kSectionEnd = 3;
const kFault = 4;
const kFinished = 5;
// vimbro_check, in its order: what the envelope let the decoder check of a section that ended.
const kChecks = ['unchecked', 'checked', 'unknown'];
// The problems whose fault has numbers beyond its detail.
const kBadCutLine = 13;
const kSizeMismatch = 14;
const kSectionsMissing = 18;
// vimbro_join_outcome in its order, the values of vimbro_part_taken that the package tells apart
// (a copy, 1, and a store that failed, 4, say nothing of their own), and the create error of no
// memory.
const kJoinOutcomes = ['whole', 'rebuilt', 'missing', 'beyond', 'wrongCheck', 'storeFailed'];
const kPartTaken = 0;
const kPartConflict = 2;
const kPartMisfit = 3;
const kNoMemory = 2;

function moduleBytes() {
  const binary = atob(moduleBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The fixed buffers every call streams through, made once with the module. Calls never overlap
// (they run to their end without handing control to other code: a stream hands on what it gave
// only after its call, see handOut()), so they can share them. A
// piece of about 1 MiB of input and its text stay in the processor's cache between the copy in,
// the module's work and the copy out, and make few enough calls that their cost does not show.
const kLines = 16384;
const kInSize = kLines * format.lineBytes;
const kOutSize = kLines * (format.lineDigits + format.lineEnd.length);
// A vimbro_repairs: the frame's 64 bytes, then five words: the frame's length, the cut width and
// the three flags.
const kRepairsFrame = 0;
const kRepairsWords = 64;
const kRepairsSize = 84;
// A vimbro_part_place and a vimbro_join_report (their fields: see placeOf() and finishJoin()).
const kPlaceSize = 72;
const kJoinReportSize = 48;
let buffers = null;
function io(c) {
  if (!buffers) {
    buffers = { in: c.malloc(kInSize), out: c.malloc(kOutSize), words: c.malloc(256), wordsSize: 256,
                repairs: c.malloc(kRepairsSize), place: c.malloc(kPlaceSize), report: c.malloc(kJoinReportSize) };
  }
  return buffers;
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

function need() {
  if (core && !core.aborted) return core;
  if (core) throw new VimbroError('aborted', 'the WebAssembly module stopped after an earlier failure');
  if (loadFailure) throw new VimbroError('module', `the WebAssembly module could not be loaded: ${loadFailure.message}`);
  throw new VimbroError('not-ready', 'the WebAssembly module is not ready yet: await ready() first');
}

// Runs body(core), turning an abort of the module into a VimbroError.
function withCore(body) {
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

// Scratch words: consumed and written at 0 and 4, an event at 8 (six words), a size at 32, an
// error at 36, and at 40 an encoder's options (vimbro_encode_options, 24 bytes) or the 64-bit
// numbers of a fault (up to three).
const kConsumed = 0;
const kWritten = 4;
const kEvent = 8;
const kSize = 32;
const kError = 36;
const kWide = 40;

// ---- Names and bytes ----

const utf8Encoder = new TextEncoder();
const utf8Lenient = new TextDecoder('utf-8');
const utf8Strict = new TextDecoder('utf-8', { fatal: true });

function toBytes(value, what) {
  if (value instanceof Uint8Array) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  throw new VimbroError('type', `${what} must be a Uint8Array (or another view of bytes), not ${typeof value}`);
}

function nameToBytes(name) {
  if (typeof name !== 'string') return toBytes(name, 'a name');
  const bytes = utf8Encoder.encode(name);
  // A lone surrogate has no UTF-8: the encoder would put U+FFFD in its place, another name.
  if (/[\ud800-\udfff]/.test(name) && strictString(bytes) !== name)
    throw new VimbroError('name', 'the name holds a lone surrogate, which no UTF-8 name can hold');
  return bytes;
}

// A UTF-8 string of bytes, or null when they are not UTF-8.
function strictString(bytes) {
  try {
    return utf8Strict.decode(bytes);
  } catch {
    return null;
  }
}

// Copies bytes into the module for the time of body(address).
function withBytesIn(c, bytes, body) {
  const at = c.malloc(bytes.length);
  try {
    c.bytes.set(bytes, at);
    return body(at);
  } finally {
    c.free(at);
  }
}

// The C library's words from write(out, capacity), which gives their length and writes them only
// when they fit: into the words buffer, made larger when they do not. null when the module had no
// room for them.
function words(c, write) {
  const b = io(c);
  let length = write(b.words, b.wordsSize);
  if (length >= b.wordsSize) {
    c.free(b.words);
    b.wordsSize = length + 1;
    b.words = c.malloc(b.wordsSize);
    length = write(b.words, b.wordsSize);
  }
  if (length >= b.wordsSize) return null;
  return utf8Lenient.decode(c.bytes.subarray(b.words, b.words + length));
}

// The words of the fault the decoder handed out last, with every number it holds.
function faultWords(c, handle) {
  const text = words(c, (out, capacity) => c.exports.vimbro_decoder_describe(handle, out, capacity));
  // Every fault has words: none means that the module had no room for them.
  if (!text) throw new VimbroError('memory', 'no room for the words of a fault in the WebAssembly module');
  return text;
}

// The repairs of the decoder's current section, with their words as vimbro-decode -c lists them.
function repairsOf(c, handle) {
  const at = io(c).repairs;
  const message = words(c, (out, capacity) => c.exports.vimbro_decoder_repairs(handle, at, out, capacity)) ?? '';
  const field = (index) => c.word(at + kRepairsWords + 4 * index);
  return {
    // Of ">", blanks and tabs alone.
    frame: String.fromCharCode(...c.bytes.subarray(at + kRepairsFrame, at + kRepairsFrame + field(0))),
    cutWidth: field(1),
    byteOrderMark: field(2) !== 0,
    spaceStuffing: field(3) !== 0,
    characterReferences: field(4) !== 0,
    message,
  };
}

// The fault the decoder handed out last, whose event is at address at: its problem, line and
// detail, its words, and the numbers that its problem has.
function faultOf(c, handle, at) {
  const index = c.word(at);
  const problem = problems[index];
  if (problem === undefined) throw new VimbroError('internal', `the decoder reported a problem ${index} that the module does not name`);
  const fault = { problem, line: c.word(at + 4), detail: c.word(at + 8), message: faultWords(c, handle) };
  const wide = c.scratch + kWide;
  if (index === kBadCutLine) {
    fault.width = c.exports.vimbro_decoder_fault_width(handle);
  } else if (index === kSizeMismatch) {
    c.exports.vimbro_decoder_fault_sizes(handle, wide, wide + 8);
    fault.decodedSize = c.word64(wide);
    fault.encodedSize = c.word64(wide + 8);
  } else if (index === kSectionsMissing) {
    c.exports.vimbro_decoder_fault_sections(handle, wide, wide + 8, wide + 16);
    fault.firstMissing = c.word64(wide);
    fault.lastMissing = c.word64(wide + 8);
    fault.sectionCount = c.word64(wide + 16);
  }
  return fault;
}

// What the envelope checked of the section whose end the decoder handed out last.
function checkOf(c, handle) {
  const check = kChecks[c.exports.vimbro_decoder_check(handle, c.scratch + kSize)];
  if (check === undefined) throw new VimbroError('internal', 'the decoder reported a check that the package does not know');
  return { check, checkLine: c.word(c.scratch + kSize) };
}

function localNameIn(c, bytes) {
  return withBytesIn(c, bytes, (at) => {
    const sizeAt = io(c).words;
    const local = c.exports.vimbro_local_name(at, bytes.length, sizeAt);
    if (local === 0) return null;
    // The local name is the tail of the name; a string holds it only if it is UTF-8.
    return strictString(bytes.subarray(local - at, local - at + c.word(sizeAt)));
  });
}

export function localName(name) {
  const bytes = nameToBytes(name);
  return withCore((c) => localNameIn(c, bytes));
}

export function printable(name) {
  const bytes = nameToBytes(name);
  return withCore((c) =>
    withBytesIn(c, bytes, (at) => {
      const size = c.exports.vimbro_printable(at, bytes.length, 0, 0);
      const out = c.malloc(size + 1);
      try {
        c.exports.vimbro_printable(at, bytes.length, out, size + 1);
        return String.fromCharCode.apply(null, c.bytes.subarray(out, out + size));
      } finally {
        c.free(out);
      }
    }),
  );
}

// ---- The handles of the streams ----

// A stream's handle in the module lives as long as its transformer can use it. The stream object
// is no guide to that: pipeThrough() keeps only its two sides, and the object is collected while
// they run. What the stream machinery keeps while it can still call the transformer, and drops
// once the stream has ended, failed or been cancelled, is the transformer's functions; so the
// handle is held by a StreamHandle that they alone hold. It is freed by release() when the stream
// ends or fails, when it is cancelled where the engine tells the transformer (Node 18 does not),
// and else when the StreamHandle is collected: never while a call can still reach it. Nor is a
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
// OwnedHandle, which knows nothing of its StreamHandle.
const registry = new FinalizationRegistry((owned) => owned.free());

class StreamHandle {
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

// ---- Encoding ----

const kMaxSection = (1n << 64n) - 1n;

// A section's place or the number of sections: a whole number from 1, as a number or a BigInt.
function sectionNumber(value, what) {
  if (typeof value === 'number' && Number.isSafeInteger(value) && value >= 1) return BigInt(value);
  if (typeof value === 'bigint' && value >= 1n && value <= kMaxSection) return value;
  throw new VimbroError('options', `${what} must be a whole number from 1 (a number or a BigInt), not ${String(value)}`);
}

// The encoder options in full, from what the caller gave: nothing, or an object of check (a
// boolean), section and sections, each optional; anything else is refused, a key unknown too (a
// misspelt check would give the envelope the caller meant to leave out).
function encodeOptions(options) {
  if (options === undefined) return { check: true, section: 1n, sections: 1n, repair: 0, size: null };
  if (options === null || typeof options !== 'object' || Array.isArray(options))
    throw new VimbroError('options', `the options must be an object, not ${options === null ? 'null' : Array.isArray(options) ? 'an array' : typeof options}`);
  for (const key of Object.keys(options))
    if (!['check', 'section', 'sections', 'repair', 'size'].includes(key))
      throw new VimbroError('options', `the options have no key ${JSON.stringify(key)} (check, section, sections, repair, size)`);
  const { check = true, section = 1, sections = 1, repair = 0, size = undefined } = options;
  if (typeof check !== 'boolean') throw new VimbroError('options', `check must be true or false, not ${typeof check}`);
  const place = { check, section: sectionNumber(section, 'section'), sections: sectionNumber(sections, 'sections'), repair: 0, size: null };
  if (place.section > place.sections)
    throw new VimbroError('options', `section ${place.section} of ${place.sections}: a section's place is 1 to the number of sections`);
  if (repair !== 0 && repair !== undefined) {
    if (!Number.isInteger(repair) || repair < 1 || repair > 100)
      throw new VimbroError('options', `repair is a percentage from 1 to 100, not ${String(repair)}`);
    if (!check) throw new VimbroError('options', 'repair data needs the envelope: check cannot be false with repair');
    place.repair = repair;
  }
  if (size !== undefined) {
    if (place.repair === 0) throw new VimbroError('options', 'size lays out repair data: it goes with repair');
    const wide = typeof size === 'bigint' ? size : Number.isSafeInteger(size) ? BigInt(size) : -1n;
    if (wide < 0n || wide >= 1n << 64n) throw new VimbroError('options', `size is a number of bytes, not ${String(size)}`);
    place.size = wide;
  }
  return place;
}

// The options as vimbro_encode_options in the scratch words, and their address.
function optionsIn(c, options) {
  const at = c.scratch + kWide;
  c.setWord(at, options.check ? 1 : 0);
  c.setWord(at + 4, 0);
  c.setWord64(at + 8, options.section);
  c.setWord64(at + 16, options.sections);
  return at;
}

// size: the bytes to come, which lay repair data out (a BigInt; with options.repair only).
function createEncoder(c, bytes, options, size) {
  return withBytesIn(c, bytes, (at) => {
    const handle =
      options.repair > 0
        ? c.exports.vimbro_encoder_create_repairing(at, bytes.length, optionsIn(c, options), options.repair, size, c.scratch + kError)
        : c.exports.vimbro_encoder_create_with(at, bytes.length, optionsIn(c, options), c.scratch + kError);
    if (handle !== 0) return handle;
    const error = c.word(c.scratch + kError);
    if (error === kBadName)
      throw new VimbroError(
        'name',
        `not a header name: ${bytes.length} bytes (a name is 1 to ${format.maxNameLength} bytes without CR, LF ` +
          'or a zero byte, and not blanks and tabs alone)',
      );
    // encodeOptions() takes only what the library takes.
    if (error === kBadOptions && options.repair > 0)
      throw new VimbroError('options', `no repair data can be laid out for ${size} bytes`);
    if (error === kBadOptions) throw new VimbroError('internal', 'the library refused the options that the package took');
    throw new VimbroError('memory', 'no room for an encoder in the WebAssembly module');
  });
}

// Encodes bytes, handing each piece of text to sink as a view of the module's memory that is
// valid until the next call into the module.
function encodePieces(c, handle, bytes, sink) {
  const b = io(c);
  for (let offset = 0; offset < bytes.length; ) {
    const piece = Math.min(bytes.length - offset, kInSize);
    c.bytes.set(bytes.subarray(offset, offset + piece), b.in);
    for (let at = 0; ; ) {
      const status = c.exports.vimbro_encode(handle, b.in + at, piece - at, b.out, kOutSize, c.scratch + kConsumed, c.scratch + kWritten);
      const written = c.word(c.scratch + kWritten);
      if (written > 0) sink(c.bytes.subarray(b.out, b.out + written));
      at += c.word(c.scratch + kConsumed);
      if (status === kDone) break;
      if (status !== kOutputFull)
        throw new VimbroError('refused', 'the encoder refused: its text is already complete, or the bytes are more than the size given for its repair data');
    }
    offset += piece;
  }
}

function finishPieces(c, handle, sink) {
  const b = io(c);
  for (;;) {
    const status = c.exports.vimbro_finish(handle, b.out, kOutSize, c.scratch + kWritten);
    const written = c.word(c.scratch + kWritten);
    if (written > 0) sink(c.bytes.subarray(b.out, b.out + written));
    if (status === kDone) return;
    if (status !== kOutputFull)
      throw new VimbroError('refused', 'the encoder refused: its text is already complete, or the bytes are fewer than the size given for its repair data');
  }
}

// The bytes of the text of length bytes under a name of nameLength bytes, as the library gives it.
function textSize(c, nameLength, length, options) {
  return Number(
    options.repair > 0
      ? c.exports.vimbro_encoded_size_repairing(BigInt(nameLength), BigInt(length), optionsIn(c, options), options.repair)
      : c.exports.vimbro_encoded_size_with(BigInt(nameLength), BigInt(length), optionsIn(c, options)),
  );
}

// The whole text, in pieces handed to sink, checked against the size the library gives for it.
function encodeWhole(c, nameBytes, input, options, sink) {
  if (options.size !== null && options.size !== BigInt(input.length))
    throw new VimbroError('options', `size ${options.size} given for ${input.length} bytes`);
  const handle = createEncoder(c, nameBytes, options, BigInt(input.length));
  try {
    const size = textSize(c, nameBytes.length, input.length, options);
    let at = 0;
    const counted = (piece) => {
      if (at + piece.length > size) throw new VimbroError('internal', 'the text is longer than its size says');
      sink(piece, at, size);
      at += piece.length;
    };
    encodePieces(c, handle, input, counted);
    finishPieces(c, handle, counted);
    if (at !== size) throw new VimbroError('internal', 'the text is shorter than its size says');
  } finally {
    c.exports.vimbro_encoder_destroy(handle);
  }
}

export function encodeToBytes(name, bytes, options = undefined) {
  const nameBytes = nameToBytes(name);
  const input = toBytes(bytes, 'the bytes to encode');
  const chosen = encodeOptions(options);
  return withCore((c) => {
    let text = null;
    encodeWhole(c, nameBytes, input, chosen, (piece, at, size) => {
      text ??= new Uint8Array(size);
      text.set(piece, at);
    });
    return text;
  });
}

// The text as a string: ASCII but for the name, which is UTF-8.
const NodeBuffer = globalThis.Buffer;
function textString(text, nameIsAscii) {
  if (nameIsAscii) return utf8Lenient.decode(text);
  const string = strictString(text);
  if (string === null)
    throw new VimbroError('utf8', 'the name is not UTF-8, so no string holds the text exactly: use encodeToBytes()');
  return string;
}

// In Node, an ASCII text becomes its string piece by piece, straight from the module's memory,
// and the pieces are joined once: the text is never held as bytes outside the module.
function encodeAsciiString(nameBytes, input, options) {
  return withCore((c) => {
    const pieces = [];
    encodeWhole(c, nameBytes, input, options, (piece) => {
      pieces.push(NodeBuffer.from(piece.buffer, piece.byteOffset, piece.length).toString('latin1'));
    });
    return pieces.join('');
  });
}

export function encode(name, bytes, options = undefined) {
  const nameBytes = nameToBytes(name);
  const nameIsAscii = nameBytes.every((b) => b < 128);
  if (nameIsAscii && NodeBuffer) return encodeAsciiString(nameBytes, toBytes(bytes, 'the bytes to encode'), encodeOptions(options));
  return textString(encodeToBytes(nameBytes, bytes, options), nameIsAscii);
}

export function encodedSize(name, length, options = undefined) {
  const nameBytes = nameToBytes(name);
  if (!Number.isSafeInteger(length) || length < 0) throw new VimbroError('type', `the length must be a whole number of bytes, not ${String(length)}`);
  const chosen = encodeOptions(options);
  return withCore((c) => {
    // The name is held to what a header takes, as encode() holds it.
    c.exports.vimbro_encoder_destroy(createEncoder(c, nameBytes, chosen, BigInt(length)));
    return textSize(c, nameBytes.length, length, chosen);
  });
}

// out and input in one memory where they overlap: the text written would overwrite bytes not
// read yet.
function overlaps(out, input) {
  return out.buffer === input.buffer && out.byteOffset < input.byteOffset + input.byteLength && input.byteOffset < out.byteOffset + out.byteLength;
}

function outBuffer(out) {
  if (!(out instanceof Uint8Array)) throw new VimbroError('type', `the buffer to write into must be a Uint8Array, not ${typeof out}`);
  return out;
}

export function encodeInto(name, bytes, out, options = undefined) {
  const nameBytes = nameToBytes(name);
  const input = toBytes(bytes, 'the bytes to encode');
  const into = outBuffer(out);
  const chosen = encodeOptions(options);
  if (overlaps(into, input)) throw new VimbroError('buffer', 'the buffer to write into shares memory with the bytes to encode');
  return withCore((c) => {
    let written = 0;
    encodeWhole(c, nameBytes, input, chosen, (piece, at, size) => {
      // Refused before the first piece is written: out is then as it was.
      if (size > into.length) {
        const error = new VimbroError('buffer', `the text is ${size} bytes and the buffer holds ${into.length}: nothing was written`);
        error.encodedSize = size;
        throw error;
      }
      into.set(piece, at);
      written = at + piece.length;
    });
    return { read: input.length, written };
  });
}

// What a stream's call gives is enqueued only once its work in the module is done: enqueue() can
// run the transform of the stream it feeds there and then (a pipe's pending read is answered
// inside it), and that one's work in the module would write over the buffers shared by every call
// (io()) while this one still reads its input from them.
function handOut(controller, body) {
  const out = [];
  body(out);
  for (const item of out) controller.enqueue(item);
}

const copies = (out) => (piece) => void out.push(piece.slice());

export class EncoderStream extends TransformStream {
  constructor(name, options = undefined) {
    const nameBytes = nameToBytes(name);
    const chosen = encodeOptions(options);
    if (chosen.repair > 0 && chosen.size === null)
      throw new VimbroError('options', 'a stream with repair data needs size: the bytes it will take, which lay the data out');
    const c = need();
    const held = new StreamHandle(c, withCore(() => createEncoder(c, nameBytes, chosen, chosen.size)), c.exports.vimbro_encoder_destroy);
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

// ---- Decoding ----

function createDecoder(c) {
  const handle = c.exports.vimbro_decoder_create(c.scratch + kError);
  if (handle === 0) throw new VimbroError('memory', 'no room for a decoder in the WebAssembly module');
  return handle;
}

// Text for the module: pieces of a Uint8Array, or of a string in UTF-8. next(address, room)
// writes the next piece and says how many bytes it wrote; 0 at the end.
function textPieces(text) {
  if (typeof text !== 'string') {
    const bytes = toBytes(text, 'the text');
    let offset = 0;
    return (c, at, room) => {
      const size = Math.min(room, bytes.length - offset);
      c.bytes.set(bytes.subarray(offset, offset + size), at);
      offset += size;
      return size;
    };
  }
  let offset = 0;
  return (c, at, room) => {
    if (offset >= text.length) return 0;
    let end = Math.min(text.length, offset + room);
    // A pair of surrogates stays together, so that it becomes its character and not two U+FFFD.
    if (end < text.length && isHighSurrogate(text.charCodeAt(end - 1)) && end - 1 > offset) --end;
    const { read, written } = utf8Encoder.encodeInto(text.substring(offset, end), c.bytes.subarray(at, at + room));
    offset += read;
    return written;
  };
}

function isHighSurrogate(code) {
  return code >= 0xd800 && code <= 0xdbff;
}

// Feeds the pieces and hands every event to on until the module needs more text; with last, it
// finishes the text and goes on to the end.
function decodePieces(c, handle, next, on, last) {
  const b = io(c);
  for (;;) {
    const size = next(c, b.in, kInSize);
    if (size === 0) break;
    if (c.exports.vimbro_decoder_feed(handle, b.in, size) !== 1) throw new VimbroError('internal', 'the decoder refused text');
    drain(c, handle, on);
    // The same piece for whoever reads the text beside the decoder (a stream's repairer).
    on.piece?.(b.in, size);
  }
  if (last) {
    c.exports.vimbro_decoder_finish(handle);
    drain(c, handle, on);
    on.finished?.();
  }
}

function drain(c, handle, on) {
  const b = io(c);
  const event = c.scratch + kEvent;
  for (;;) {
    const kind = c.exports.vimbro_decoder_next(handle, b.out, kOutSize, event);
    switch (kind) {
      case kNeedInput:
      case kFinished:
        return;
      case kSectionStart: {
        const at = c.exports.vimbro_decoder_name(handle, c.scratch + kSize);
        const nameBytes = c.copyOut(at, c.word(c.scratch + kSize));
        on.start(nameBytes, c.word(event + 8));
        break;
      }
      case kBytes:
        on.bytes(c.bytes.subarray(b.out, b.out + c.word(event + 4)));
        break;
      case kSectionEnd:
        on.end({ line: c.word(event + 8), ...checkOf(c, handle), repairs: repairsOf(c, handle) });
        break;
      case kFault:
        on.fault(faultOf(c, handle, event + 12));
        break;
      default:
        throw new VimbroError('internal', `unknown event ${kind}`);
    }
  }
}

function sectionStart(c, nameBytes, line) {
  return { name: utf8Lenient.decode(nameBytes), nameBytes, localName: localNameIn(c, nameBytes), line };
}

// The repairs of a section that needed none: a rebuilt one's (its lines were read as they came).
function noRepairs() {
  return { frame: '', cutWidth: 0, byteOrderMark: false, spaceStuffing: false, characterReferences: false, message: '' };
}

// ---- Joining parts ----

// The place that a vimbro_part_place at address at gives: the part's number and the number of
// parts as numbers (kMaxParts at most: far fewer than 2^53), its offset and sizes as
// BigInts, and the file's check value in hex.
function placeOf(c, at) {
  const hex = Array.from(c.bytes.subarray(at + 48, at + 64), (b) => b.toString(16).padStart(2, '0')).join('');
  return {
    part: Number(c.word64(at)), parts: Number(c.word64(at + 8)), parity: c.word(at + 16) !== 0, offset: c.word64(at + 24),
    pieceSize: c.word64(at + 32), fileSize: c.word64(at + 40), fileXxh128: hex, percent: c.word(at + 64),
  };
}
// What makes parts those of one file, whatever its name; and a place whole.
const factsOf = (place) => `${place.parts} ${place.pieceSize} ${place.fileSize} ${place.fileXxh128} ${place.percent}`;
const placeKey = (place) => `${place.part} ${place.parity} ${place.offset} ${factsOf(place)}`;

// The joins of the files whose parts a text (or several, read one after another) carries: a
// joiner each (vimbro_joiner, its store in the module's memory, which holds the file as its parts
// come), fed the decoder's events: a part's section starts, its bytes, its end or its fault.
// Faults that may concern a part are marked with the id of their file's join, so that they can be
// dropped when the file is rebuilt all the same.
class FileJoins {
  constructor(c) {
    this.c = c;
    // { id, memory, joiner, name, nameBytes, localName, facts, parts, percent, parityTaken, refused, given }
    this.files = [];
    this.ids = 0;
    // The ids of the files of faults that came before any part of their file did, by facts.
    this.pending = new Map();
    // The section being read: { file } (null: no part of a file) and where it stands.
    this.open = null;
    // The place of the prelude of the last section that ended: a fault after it is no part's
    // unless another prelude came.
    this.ended = '';
    // decode() of several texts: the one being read, for the parts refused.
    this.text = undefined;
    // A DecoderStream that reads into these joins now (one at a time: a joiner has one section
    // open).
    this.reader = null;
    // Parts refused after their file was given out (its report made), for a stream to tell.
    this.refusedLate = [];
  }

  free() {
    for (const file of this.files) this.c.exports.vimbro_memory_joiner_destroy(file.memory);
    this.files = [];
  }

  // A new text, read by a new decoder.
  newText(text = undefined) {
    this.open = null;
    this.ended = '';
    this.text = text;
  }

  reading() {
    return this.open?.file != null;
  }

  // A section starts: true when it is a part of a file, whose bytes then go to its join.
  start(handle, nameBytes, line) {
    const c = this.c;
    const at = io(c).place;
    this.open = { file: null };
    if (c.exports.vimbro_decoder_part(handle, at) !== 1) return false;
    const place = placeOf(c, at);
    const file = withBytesIn(c, nameBytes, (header) => {
      const length = c.exports.vimbro_joined_name(header, nameBytes.length, at, 0, 0);
      // A header that does not end as its part's number says: a section like any other.
      if (length === 0) return null;
      const name = c.malloc(length + 1);
      try {
        if (c.exports.vimbro_joined_name(header, nameBytes.length, at, name, length + 1) !== length)
          throw new VimbroError('internal', "the library gave a part's file name of two lengths");
        return this.files.find((f) => c.exports.vimbro_joiner_belongs(f.joiner, name, length, at) === 1) ??
          this.add(c.copyOut(name, length), name, place, at);
      } finally {
        c.free(name);
      }
    });
    if (!file) return false;
    c.exports.vimbro_joiner_start(file.joiner, at);
    this.open = { file, line, part: place.part, parity: place.parity };
    return true;
  }

  // The join of a file whose first part has come: name (its bytes at address nameAt) and place
  // (at address at).
  add(nameBytes, nameAt, place, at) {
    const c = this.c;
    const memory = c.exports.vimbro_memory_joiner_create(nameAt, nameBytes.length, at, c.scratch + kError);
    if (memory === 0) {
      if (c.word(c.scratch + kError) === kNoMemory) throw new VimbroError('memory', 'no room for a joiner of parts in the WebAssembly module');
      throw new VimbroError('internal', "the library refused to join a part that its decoder read");
    }
    const facts = factsOf(place);
    // Faults before this file's first part keep the id they were given.
    const id = this.pending.get(facts) ?? ++this.ids;
    this.pending.delete(facts);
    const file = {
      id, memory, joiner: c.exports.vimbro_memory_joiner_joiner(memory), name: utf8Lenient.decode(nameBytes), nameBytes,
      localName: localNameIn(c, nameBytes), facts, parts: place.parts, percent: place.percent, parityTaken: 0, refused: [],
      given: false,
    };
    this.files.push(file);
    return file;
  }

  bytes(piece) {
    // The piece is a view of the module's memory: the joiner reads it there.
    this.c.exports.vimbro_joiner_add(this.open.file.joiner, piece.byteOffset, piece.length);
  }

  // A section passed every check of the decoder: a part counts, or is refused and why is kept
  // with its file. The file when it is joined now: every piece taken, and every parity section
  // (which says how many more could have been lost).
  end(handle, check) {
    const c = this.c;
    const open = this.open;
    this.open = null;
    if (c.exports.vimbro_decoder_part_prelude(handle, io(c).place) === 1) this.ended = placeKey(placeOf(c, io(c).place));
    else this.ended = '';
    const file = open?.file;
    if (!file) return null;
    const refuse = (why) => {
      const refused = { line: open.line, part: open.part, parity: open.parity, message: `${why}; not joined` };
      if (this.text !== undefined) refused.text = this.text;
      file.refused.push(refused);
      if (file.given) this.refusedLate.push({ file, refused });
    };
    if (check !== 'checked') {
      c.exports.vimbro_joiner_abandon(file.joiner);
      refuse('a part that its envelope does not check');
      return null;
    }
    const taken = c.exports.vimbro_joiner_end(file.joiner);
    if (taken === kPartTaken && open.parity) file.parityTaken++;
    // A store that failed is told by the file's outcome.
    if (taken === kPartConflict) refuse(`a part of ${file.name} with other bytes than the same part before it`);
    if (taken === kPartMisfit) refuse(`a part of ${file.name} whose size does not fit its place`);
    if (file.given || taken !== kPartTaken || c.exports.vimbro_joiner_whole(file.joiner) !== 1) return null;
    return file.percent === 0 || file.parts < 2 || file.parityTaken === file.parts ? file : null;
  }

  // A fault: the id of the join of the file whose part it may concern (a part's section was open,
  // or it came after a part's prelude and before that section ended), else null.
  fault(handle) {
    const c = this.c;
    const open = this.open;
    this.open = null;
    if (open) {
      if (!open.file) return null;
      c.exports.vimbro_joiner_abandon(open.file.joiner);
      return open.file.id;
    }
    const at = io(c).place;
    if (c.exports.vimbro_decoder_part_prelude(handle, at) !== 1) return null;
    const place = placeOf(c, at);
    if (placeKey(place) === this.ended) return null;
    const facts = factsOf(place);
    const same = this.files.filter((f) => f.facts === facts);
    // Files of one content under several names: which one it concerns is not known.
    if (same.length > 1) return null;
    if (same.length === 1) return same[0].id;
    if (!this.pending.has(facts)) this.pending.set(facts, ++this.ids);
    return this.pending.get(facts);
  }

  // The files not given yet.
  waiting() {
    return this.files.filter((f) => !f.given);
  }

  // The parts refused since the last call whose files were given out before.
  takeRefusedLate() {
    return this.refusedLate.splice(0);
  }
}

// Frees a FileJoins (for a StreamHandle: no closure).
function freeJoins(joins) {
  joins.free();
}

// Joins a file whose parts have all come, or whose text ended: what became of it (the fields of a
// decode() result's files but bytes), and, when it was joined, bytes(at, size, report) with the
// address of its bytes in the module, valid until the next call into the module. Its memory in
// the module is then freed but for the joiner's, which still compares copies of its parts.
function finishJoin(c, file, bytes) {
  const at = io(c).report;
  if (c.exports.vimbro_memory_joiner_finish(file.memory, at) !== 1)
    throw new VimbroError('memory', 'no room to join the parts of a file in the WebAssembly module');
  file.given = true;
  const outcome = kJoinOutcomes[c.word(at)];
  if (outcome === undefined) throw new VimbroError('internal', 'the joiner reported an outcome that the package does not know');
  const report = {
    name: file.name, nameBytes: file.nameBytes, localName: file.localName, outcome, parts: Number(c.word64(at + 16)),
    missing: [], spare: Number(c.word64(at + 40)), message: '', refused: [...file.refused],
  };
  const count = Number(c.word64(at + 32));
  if (count > 0) {
    const list = c.malloc(8 * count);
    try {
      if (c.exports.vimbro_joiner_missing(file.joiner, list, count) !== count)
        throw new VimbroError('internal', 'the joiner named another number of parts missing than its report');
      for (let i = 0; i < count; ++i) report.missing.push(Number(c.word64(list + 8 * i)));
    } finally {
      c.free(list);
    }
  }
  const message = words(c, (out, capacity) => c.exports.vimbro_joiner_describe(file.joiner, out, capacity));
  if (message === null) throw new VimbroError('memory', "no room for the words of a join in the WebAssembly module");
  report.message = message;
  if (outcome === 'whole' || outcome === 'rebuilt') {
    const fileAt = c.exports.vimbro_memory_joiner_file(file.memory, c.scratch + kSize);
    bytes(fileAt, c.word(c.scratch + kSize), report);
  }
  c.exports.vimbro_memory_joiner_forget(file.memory);
  return report;
}

// A file joined in a stream's events: as a section of its own (when joined), then its 'join'.
function joinEvents(c, file, out) {
  const report = finishJoin(c, file, (at, size, { message }) => {
    out.push({ type: 'start', ...sectionStart(c, file.nameBytes, 0) });
    for (let from = 0; from < size; from += kInSize) out.push({ type: 'bytes', bytes: c.copyOut(at + from, Math.min(kInSize, size - from)) });
    out.push({ type: 'end', line: 0, check: 'checked', checkLine: 0, repairs: noRepairs(), joined: message });
  });
  out.push({ type: 'join', id: file.id, ...report });
}

// The outcomes of a rebuild from repair data, by the C interface's values.
const kRebuildOutcomes = ['rebuilt', 'beyond', 'noRepairData', 'wrongCheck', 'storeFailed'];

// The sections that announced repair data and failed, rebuilt from the whole text read again
// (faults: those held for them, each with its line): what was rebuilt, what was not and why.
function rebuildHeld(c, textBytes, faults) {
  const repairer = c.exports.vimbro_memory_repairer_create();
  if (repairer === 0) throw new VimbroError('memory', 'no room for a repairer in the WebAssembly module');
  try {
    const lines = new Uint32Array(faults.map((f) => f.line));
    const selected = withBytesIn(c, new Uint8Array(lines.buffer), (at) => c.exports.vimbro_memory_repairer_select(repairer, at, lines.length));
    const ran = selected && withBytesIn(c, textBytes, (at) => c.exports.vimbro_memory_repairer_run(repairer, at, textBytes.length));
    if (!ran) throw new VimbroError('memory', 'no room for the rebuild in the WebAssembly module');
    const reports = [];
    const count = c.exports.vimbro_memory_repairer_count(repairer);
    const at = c.malloc(32);
    try {
      for (let i = 0; i < count; ++i) {
        const outcome = c.exports.vimbro_memory_repairer_report(repairer, i, at, at + 8, at + 20);
        const text = (k) => c.copyOut(c.word(at + 8 + 4 * k), c.word(at + 20 + 4 * k));
        const nameBytes = text(0);
        reports.push({
          outcome: kRebuildOutcomes[outcome] ?? 'storeFailed',
          firstLine: c.word(at),
          lastLine: c.word(at + 4),
          nameBytes,
          message: utf8Lenient.decode(text(1)),
          bytes: text(2),
        });
      }
    } finally {
      c.free(at);
    }
    return reports;
  } finally {
    c.exports.vimbro_memory_repairer_destroy(repairer);
  }
}

// The decoder's options in full: nothing, or an object of join (a boolean); anything else is
// refused, as encodeOptions() refuses it. For a stream also joiner, a PartsJoiner.
function decodeOptions(options, keys = ['join']) {
  if (options === undefined) return { join: true, joiner: null };
  if (options === null || typeof options !== 'object' || Array.isArray(options))
    throw new VimbroError('options', `the options must be an object, not ${options === null ? 'null' : Array.isArray(options) ? 'an array' : typeof options}`);
  for (const key of Object.keys(options))
    if (!keys.includes(key)) throw new VimbroError('options', `the options have no key ${JSON.stringify(key)} (${keys.join(', ')})`);
  const { join = true, joiner = undefined } = options;
  if (typeof join !== 'boolean') throw new VimbroError('options', `join must be true or false, not ${typeof join}`);
  if (joiner !== undefined && !(joiner instanceof PartsJoiner)) throw new VimbroError('options', 'joiner must be a PartsJoiner');
  if (joiner !== undefined && !join) throw new VimbroError('options', 'a joiner joins: it cannot go with join false');
  return { join, joiner: joiner ?? null };
}

// One text's sections, faults and rebuilds, the parts among its sections given to joins (when
// not null); each fault that may concern a part holds its file's join in partOf.
function decodeText(c, text, joins) {
  const handle = createDecoder(c);
  try {
    // Every decoded byte comes from 4/3 digits, and every digit is one byte and one unit of a
    // string: the sections' bytes fit in 3/4 of the text.
    const bound = Math.floor((text.length * 3) / 4) + 3;
    const out = new Uint8Array(bound);
    let used = 0;
    let open = null;
    const found = [];
    const faults = [];
    const on = {
      start(nameBytes, line) {
        open = joins?.start(handle, nameBytes, line) ? { part: true } : { section: sectionStart(c, nameBytes, line), from: used };
      },
      bytes(piece) {
        if (open.part) {
          joins.bytes(piece);
          return;
        }
        out.set(piece, used);
        used += piece.length;
      },
      end({ check, checkLine, repairs }) {
        joins?.end(handle, check);
        if (!open.part) found.push({ ...open, check, checkLine, repairs, to: used });
        open = null;
      },
      fault(fault) {
        fault.partOf = joins ? joins.fault(handle) : null;
        // A section that announced repair data may still be rebuilt at the end.
        if (c.exports.vimbro_decoder_repair_prelude_line(handle) !== 0) fault.repairable = true;
        faults.push(fault);
        // The bytes of an abandoned section are dropped.
        if (open && !open.part) used = open.from;
        open = null;
      },
    };
    decodePieces(c, handle, textPieces(text), on, true);
    const rebuilt = [];
    const rebuilds = [];
    if (faults.some((f) => f.repairable)) {
      const textBytes = typeof text === 'string' ? utf8Encoder.encode(text) : text;
      for (const report of rebuildHeld(c, textBytes, faults.filter((f) => f.repairable))) {
        const within = (f) => f.repairable && f.line >= report.firstLine && f.line <= report.lastLine;
        const section = report.outcome === 'rebuilt' ? sectionStart(c, report.nameBytes, report.firstLine + 1) : null;
        rebuilds.push({
          name: section ? section.name : utf8Lenient.decode(report.nameBytes),
          line: report.firstLine + 1,
          lastLine: report.lastLine,
          outcome: report.outcome,
          message: report.message,
        });
        if (!section) continue;
        for (let i = faults.length - 1; i >= 0; --i) if (within(faults[i])) faults.splice(i, 1);
        rebuilt.push({ ...section, bytes: report.bytes, repairs: noRepairs(), check: 'checked', checkLine: 0, rebuilt: report.message });
      }
    }
    for (const f of faults) delete f.repairable;
    // Views of one buffer, unless most of it would be held for nothing.
    const compact = used < bound / 2;
    const sections = found.map(({ section, from, to, check, checkLine, repairs }) => ({
      ...section,
      bytes: compact ? out.slice(from, to) : out.subarray(from, to),
      repairs,
      check,
      checkLine,
    }));
    // The rebuilt sections in the order of the text.
    for (const section of rebuilt) {
      const at = sections.findIndex((s) => s.line > section.line);
      sections.splice(at === -1 ? sections.length : at, 0, section);
    }
    return { sections, faults, rebuilds };
  } finally {
    c.exports.vimbro_decoder_destroy(handle);
  }
}

// A text for decode(): a string as it is, bytes as a Uint8Array.
const decodable = (text) => (typeof text === 'string' ? text : toBytes(text, 'the text'));

export function decode(text, options = undefined) {
  const several = Array.isArray(text);
  const texts = several ? text.map(decodable) : [decodable(text)];
  const { join } = decodeOptions(options);
  return withCore((c) => {
    const joins = join ? new FileJoins(c) : null;
    try {
      const result = { sections: [], faults: [] };
      const rebuilds = [];
      texts.forEach((one, index) => {
        joins?.newText(several ? index : undefined);
        const decoded = decodeText(c, one, joins);
        // Which text each came from, when there are several.
        const from = several ? (item) => Object.assign(item, { text: index }) : (item) => item;
        result.sections.push(...decoded.sections.map(from));
        result.faults.push(...decoded.faults.map(from));
        rebuilds.push(...decoded.rebuilds.map(from));
      });
      if (rebuilds.length > 0) result.rebuilds = rebuilds;
      const answered = new Set();
      if (joins && joins.files.length > 0) {
        result.files = joins.files.map((file) => {
          let bytes;
          const report = finishJoin(c, file, (at, size) => {
            bytes = c.copyOut(at, size);
          });
          // Rebuilt: the parity answered what the faults of its parts cost. A file whose parts all
          // came whole keeps them: they concern a copy of a part, or something else.
          if (report.outcome === 'rebuilt') answered.add(file.id);
          return bytes ? { ...report, bytes } : report;
        });
      }
      // The faults of parts whose file was rebuilt all the same are answered; the others stay.
      result.faults = result.faults.filter((f) => !answered.has(f.partOf));
      for (const f of result.faults) delete f.partOf;
      return result;
    } finally {
      joins?.free();
    }
  });
}

// decodeInto()'s refusal: out's bytes that it had written are set to zero, so that no bytes of a
// text it refused are left there to be taken for a file.
function refuseInto(into, written, code, message, fields) {
  into.fill(0, 0, written);
  const error = new VimbroError(code, `${message}: nothing was decoded into the buffer`);
  return Object.assign(error, fields);
}

export function decodeInto(text, out) {
  const input = decodable(text);
  const into = outBuffer(out);
  if (typeof input !== 'string' && overlaps(into, input)) throw new VimbroError('buffer', 'the buffer to write into shares memory with the text');
  return withCore((c) => {
    const handle = createDecoder(c);
    try {
      // written: the bytes of the first section in out; decoded: all of them, to say the size needed.
      let written = 0;
      let decoded = 0;
      let sections = 0;
      let section = null;
      const faults = [];
      const on = {
        start(nameBytes, line) {
          if (++sections === 1) section = sectionStart(c, nameBytes, line);
        },
        bytes(piece) {
          if (sections !== 1) return;
          decoded += piece.length;
          if (decoded > into.length) return;
          into.set(piece, written);
          written += piece.length;
        },
        end({ check, checkLine, repairs }) {
          if (sections === 1) Object.assign(section, { check, checkLine, repairs });
        },
        fault(fault) {
          faults.push(fault);
        },
      };
      decodePieces(c, handle, textPieces(input), on, true);
      if (faults.length > 0)
        throw refuseInto(into, written, 'fault', `the text has ${faults.length} fault${faults.length === 1 ? '' : 's'} (${faults[0].line}: ${faults[0].message})`, { faults });
      if (sections !== 1) throw refuseInto(into, written, 'sections', `the text holds ${sections} sections, not one`, { sections });
      if (decoded > into.length)
        throw refuseInto(into, written, 'buffer', `the section is ${decoded} bytes and the buffer holds ${into.length}`, { decodedSize: decoded });
      return { ...section, written };
    } finally {
      c.exports.vimbro_decoder_destroy(handle);
    }
  });
}

// The joins of a PartsJoiner, and whether it was finished; null when it was.
const partsJoins = new WeakMap();
function joinsOf(joiner) {
  const held = partsJoins.get(joiner);
  if (held.finished) throw new VimbroError('refused', 'the PartsJoiner was finished: a stream that joins into it cannot read on');
  return held.handle.handle;
}

export class PartsJoiner {
  constructor() {
    const c = need();
    partsJoins.set(this, { handle: new StreamHandle(c, new FileJoins(c), freeJoins), finished: false });
  }

  // The events of every file not given out yet, as a DecoderStream gives them at its end, and the
  // joiner's memory in the module freed.
  finish() {
    const joins = joinsOf(this);
    const held = partsJoins.get(this);
    held.finished = true;
    const out = [];
    try {
      withCore((c) => {
        for (const file of joins.waiting()) joinEvents(c, file, out);
      });
    } finally {
      held.handle.release();
    }
    return out;
  }
}

export class DecoderStream extends TransformStream {
  constructor(options = undefined) {
    const { join, joiner } = decodeOptions(options, ['join', 'joiner']);
    const c = need();
    const held = new StreamHandle(c, withCore(() => createDecoder(c)), c.exports.vimbro_decoder_destroy);
    // A repairer reads the text beside the decoder, keeping the lines of the sections with repair
    // data in the module's memory; a section that one of them rebuilds comes as a section of its
    // own (its 'end' says rebuilt) after the faults that its damage gave, when its repair data
    // ends, and one that it cannot rebuild as a 'rebuild' event that says why.
    const made = withCore(() => c.exports.vimbro_memory_repairer_create());
    if (made === 0) {
      held.release();
      throw new VimbroError('memory', 'no room for a repairer in the WebAssembly module');
    }
    const repairerHeld = new StreamHandle(c, made, c.exports.vimbro_memory_repairer_destroy);
    // The parts of files go to joins, the stream's own (its files come out when they are joined,
    // or at its end) or a PartsJoiner's, which outlives it; they hold the files in the module's
    // memory.
    const ownJoins = join && !joiner ? new StreamHandle(c, new FileJoins(c), freeJoins) : null;
    const joinsNow = () => (joiner ? joinsOf(joiner) : ownJoins?.handle ?? null);
    // A PartsJoiner's joins read one text at a time: this one's, from its first chunk to its end.
    const reader = {};
    const claim = () => {
      const joins = joinsNow();
      if (!joins || joins.reader === reader) return;
      if (joins.reader !== null)
        throw new VimbroError('refused', 'a PartsJoiner reads one text at a time: another stream that joins into it has not ended');
      joins.reader = reader;
      joins.newText();
    };
    // A PartsJoiner's joins are let go: the section this stream had open there does not count.
    const releaseAll = () => {
      held.release();
      repairerHeld.release();
      ownJoins?.release();
      const shared = joiner ? partsJoins.get(joiner) : null;
      if (!shared || shared.finished || c.aborted) return;
      const joins = shared.handle.handle;
      if (joins.reader !== reader) return;
      if (joins.open?.file) c.exports.vimbro_joiner_abandon(joins.open.file.joiner);
      joins.open = null;
      joins.reader = null;
    };
    const repairable = [];
    // The number of repairable lines the repairer was last given (select()); none yet.
    let selectedCount = -1;
    const reports = (out) => {
      const count = c.exports.vimbro_memory_repairer_count(repairerHeld.handle);
      if (count === 0) return;
      const at = c.malloc(32);
      try {
        for (let i = 0; i < count; ++i) {
          const outcome = kRebuildOutcomes[c.exports.vimbro_memory_repairer_report(repairerHeld.handle, i, at, at + 8, at + 20)] ?? 'storeFailed';
          const text = (k) => c.copyOut(c.word(at + 8 + 4 * k), c.word(at + 20 + 4 * k));
          const [nameBytes, message, bytes] = [text(0), utf8Lenient.decode(text(1)), text(2)];
          const line = c.word(at) + 1;
          const lastLine = c.word(at + 4);
          if (outcome === 'rebuilt') {
            out.push({ type: 'start', ...sectionStart(c, nameBytes, line) });
            for (let from = 0; from < bytes.length; from += kInSize) out.push({ type: 'bytes', bytes: bytes.slice(from, from + kInSize) });
            out.push({ type: 'end', line, check: 'checked', checkLine: 0, repairs: noRepairs(), rebuilt: message });
          }
          out.push({ type: 'rebuild', name: utf8Lenient.decode(nameBytes), line, lastLine, outcome, message });
        }
      } finally {
        c.free(at);
      }
      c.exports.vimbro_memory_repairer_forget(repairerHeld.handle);
    };
    // A high surrogate at the end of a string chunk waits for the low one at the start of the next.
    let pendingSurrogate = '';
    const events = (out) => ({
      start(nameBytes, line) {
        // A part of a file comes out with its file.
        if (joinsNow()?.start(held.handle, nameBytes, line)) return;
        out.push({ type: 'start', ...sectionStart(c, nameBytes, line) });
      },
      bytes(piece) {
        const joins = joinsNow();
        if (joins?.reading()) joins.bytes(piece);
        else out.push({ type: 'bytes', bytes: piece.slice() });
      },
      end(end) {
        const joins = joinsNow();
        const part = joins?.reading() ?? false;
        const joined = joins ? joins.end(held.handle, end.check) : null;
        if (!part) out.push({ type: 'end', ...end });
        if (joined) joinEvents(c, joined, out);
        // A copy of a part of a file given out already, refused: its 'join' could not say so.
        for (const { file, refused } of joins?.takeRefusedLate() ?? [])
          out.push({ type: 'refused', id: file.id, name: file.name, nameBytes: file.nameBytes, ...refused });
      },
      fault(fault) {
        const partOf = joinsNow()?.fault(held.handle) ?? null;
        // A section that announced repair data: the repairer may rebuild it.
        const mayBeRebuilt = c.exports.vimbro_decoder_repair_prelude_line(held.handle) !== 0;
        if (mayBeRebuilt) repairable.push(fault.line);
        out.push({ type: 'fault', fault, repairable: mayBeRebuilt, partOf });
      },
      piece(at, size) {
        // The lines only ever grow in number: the repairer is told again only when they did.
        if (repairable.length !== selectedCount) {
          const lines = new Uint32Array(repairable);
          const selected = withBytesIn(c, new Uint8Array(lines.buffer), (where) => c.exports.vimbro_memory_repairer_select(repairerHeld.handle, where, lines.length));
          if (!selected) throw new VimbroError('memory', 'no room for the repairer in the WebAssembly module');
          selectedCount = repairable.length;
        }
        if (!c.exports.vimbro_memory_repairer_feed(repairerHeld.handle, at, size))
          throw new VimbroError('memory', 'no room for the repairer in the WebAssembly module');
        reports(out);
      },
      finished() {
        if (!c.exports.vimbro_memory_repairer_finish(repairerHeld.handle)) throw new VimbroError('memory', 'no room for the repairer in the WebAssembly module');
        reports(out);
        // The stream's own files that are not joined yet: rebuilt from their parity, or not.
        if (ownJoins) for (const file of ownJoins.handle.waiting()) joinEvents(c, file, out);
      },
    });
    const run = (text, out, last) => withCore(() => decodePieces(c, held.handle, textPieces(text), events(out), last));
    super({
      transform(chunk, controller) {
        try {
          handOut(controller, (out) => {
            claim();
            if (typeof chunk === 'string') {
              chunk = pendingSurrogate + chunk;
              pendingSurrogate = '';
              if (chunk.length > 0 && isHighSurrogate(chunk.charCodeAt(chunk.length - 1))) {
                pendingSurrogate = chunk.slice(-1);
                chunk = chunk.slice(0, -1);
              }
            } else {
              chunk = toBytes(chunk, 'a chunk');
              if (pendingSurrogate) run(pendingSurrogate, out, false);
              pendingSurrogate = '';
            }
            run(chunk, out, false);
          });
        } catch (error) {
          releaseAll();
          throw error;
        }
      },
      flush(controller) {
        try {
          handOut(controller, (out) => {
            claim();
            run(pendingSurrogate, out, true);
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
