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
const kPartConflict = 2;
const kPartMisfit = 3;
// The receiver's events (vimbro_received_kind).
const kReceivedNeedInput = 0;
const kReceivedSectionStart = 1;
const kReceivedBytes = 2;
const kReceivedSectionEnd = 3;
const kReceivedSectionHeld = 4;
const kReceivedPart = 5;
const kReceivedFault = 6;
const kReceivedFile = 7;
const kReceivedInputDone = 8;
const kReceivedFinished = 9;
const kFileJoined = 1;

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
// A vimbro_part_place, a vimbro_receive_options, a vimbro_received and a vimbro_received_file
// (their fields: see partOf(), createReceiver(), receive() and fileOf(); web/module/exports.cpp
// holds the module to them).
const kPlaceSize = 72;
const kReceiveOptionsSize = 72;
const kReceivedSize = 52;
const kReceivedFileSize = 104;
let buffers = null;
function io(c) {
  if (!buffers) {
    buffers = { in: c.malloc(kInSize), out: c.malloc(kOutSize), words: c.malloc(256), wordsSize: 256,
                repairs: c.malloc(kRepairsSize), place: c.malloc(kPlaceSize), options: c.malloc(kReceiveOptionsSize),
                received: c.malloc(kReceivedSize), file: c.malloc(kReceivedFileSize) };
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

// The words of the fault the decoder (or the receiver: kind) handed out last, with every number
// it holds.
function faultWords(c, handle, kind) {
  const text = words(c, (out, capacity) => c.exports[`vimbro_${kind}_describe`](handle, out, capacity));
  // Every fault has words: none means that the module had no room for them.
  if (!text) throw new VimbroError('memory', 'no room for the words of a fault in the WebAssembly module');
  return text;
}

// The repairs of the decoder's (or the receiver's) current section, with their words as
// vimbro-decode -c lists them.
function repairsOf(c, handle, kind = 'decoder') {
  const at = io(c).repairs;
  const message = words(c, (out, capacity) => c.exports[`vimbro_${kind}_repairs`](handle, at, out, capacity)) ?? '';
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

// The fault the decoder (or the receiver: kind) handed out last, whose vimbro_fault is at address
// at: its problem, line and detail, its words, and the numbers that its problem has.
function faultOf(c, handle, at, kind = 'decoder') {
  const index = c.word(at);
  const problem = problems[index];
  if (problem === undefined) throw new VimbroError('internal', `the decoder reported a problem ${index} that the module does not name`);
  const fault = { problem, line: c.word(at + 4), detail: c.word(at + 8), message: faultWords(c, handle, kind) };
  const wide = c.scratch + kWide;
  if (index === kBadCutLine) {
    fault.width = c.exports[`vimbro_${kind}_fault_width`](handle);
  } else if (index === kSizeMismatch) {
    c.exports[`vimbro_${kind}_fault_sizes`](handle, wide, wide + 8);
    fault.decodedSize = c.word64(wide);
    fault.encodedSize = c.word64(wide + 8);
  } else if (index === kSectionsMissing) {
    c.exports[`vimbro_${kind}_fault_sections`](handle, wide, wide + 8, wide + 16);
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

// ---- Receiving ----

// Every rule of receiving (what a rebuild answers, what a copy is, when a joined file is whole,
// which faults belong to a part) is the receiver's (vimbro_receiver_*, the C++ vimbro::Receiver):
// decode(), DecoderStream and PartsJoiner feed it the text and turn its events into theirs.

// A receiver over a store in the module's memory; join false gives the parts as sections. The key
// that tells copies is drawn at random where the engine can (the library's own key elsewhere).
function createReceiver(c, join) {
  const at = io(c).options;
  // vimbro_receive_options: join as a word, a word of padding, the eight 64-bit words of the key.
  c.exports.vimbro_default_receive_options(at);
  c.setWord(at, join ? 1 : 0);
  if (typeof globalThis.crypto?.getRandomValues === 'function')
    globalThis.crypto.getRandomValues(c.bytes.subarray(at + 8, at + 72));
  const handle = c.exports.vimbro_receiver_create(0, at, c.scratch + kError);
  if (handle === 0) throw new VimbroError('memory', 'no room for a receiver in the WebAssembly module');
  return handle;
}

// The receiver's section's header name.
function receiverName(c, handle) {
  const at = c.exports.vimbro_receiver_name(handle, c.scratch + kSize);
  return c.copyOut(at, c.word(c.scratch + kSize));
}

// The file of the receiver's last kFile: what its report says, and, when whole, read(body) that
// hands body its bytes in pieces of at most kOutSize (views of the module's memory, valid until the
// next call into it).
function fileOf(c, handle) {
  const at = io(c).file;
  if (c.exports.vimbro_receiver_file(handle, at) !== 1) throw new VimbroError('memory', 'no room for the report of a file in the WebAssembly module');
  const nameBytes = c.copyOut(c.word(at + 12), c.word(at + 16));
  const file = {
    joined: c.word(at) === kFileJoined,
    whole: c.word(at + 4) !== 0,
    nameBytes,
    size: Number(c.word64(at + 24)),
    line: c.word(at + 32),
    input: c.word(at + 36),
    repairOutcome: kRebuildOutcomes[c.word(at + 40)],
    lastLine: c.word(at + 48),
    joinOutcome: kJoinOutcomes[c.word(at + 52)],
    parts: Number(c.word64(at + 56)),
    spare: Number(c.word64(at + 80)),
    missing: [],
    message: utf8Lenient.decode(c.bytes.subarray(c.word(at + 88), c.word(at + 88) + c.word(at + 92))),
  };
  if ((file.joined ? file.joinOutcome : file.repairOutcome) === undefined)
    throw new VimbroError('internal', 'the receiver reported an outcome that the package does not know');
  const count = Number(c.word64(at + 72));
  if (file.joined && count > 0) {
    const list = c.malloc(8 * count);
    try {
      if (c.exports.vimbro_receiver_file_missing(handle, list, count) !== count)
        throw new VimbroError('internal', 'the receiver named another number of parts missing than its report');
      for (let i = 0; i < count; ++i) file.missing.push(Number(c.word64(list + 8 * i)));
    } finally {
      c.free(list);
    }
  }
  file.read = (body) => {
    const out = io(c).out;
    for (let from = 0; from < file.size; from += kOutSize) {
      const size = Math.min(kOutSize, file.size - from);
      if (c.exports.vimbro_receiver_read_file(handle, BigInt(from), out, size) !== 1)
        throw new VimbroError('internal', 'the receiver could not read a file that it said was whole');
      body(c.bytes.subarray(out, out + size));
    }
  };
  return file;
}

// The place of the receiver's section among the parts of its file.
function partOf(c, handle) {
  const at = io(c).place;
  if (c.exports.vimbro_receiver_part(handle, at) !== 1) return null;
  return { part: Number(c.word64(at)), parity: c.word(at + 16) !== 0, at };
}

// The name of the file of a part (header name and place at address at), as its join names it.
function joinedName(c, header, at) {
  return withBytesIn(c, header, (name) => {
    const length = c.exports.vimbro_joined_name(name, header.length, at, 0, 0);
    if (length === 0) return header;
    const out = c.malloc(length + 1);
    try {
      c.exports.vimbro_joined_name(name, header.length, at, out, length + 1);
      return c.copyOut(out, length);
    } finally {
      c.free(out);
    }
  });
}

// Hands every event of the receiver to on until it needs more text, ends an input or finishes:
// that kind.
function receive(c, handle, on) {
  const b = io(c);
  const e = b.received;
  for (;;) {
    // vimbro_received as words: kind, size, line, input, the fault (problem, line, detail), check,
    // check line, copy_of, may_be_copy, repairable, taken.
    const kind = c.exports.vimbro_receiver_next(handle, b.out, kOutSize, e);
    const line = c.word(e + 8);
    const input = c.word(e + 12);
    switch (kind) {
      case kReceivedNeedInput:
      case kReceivedInputDone:
      case kReceivedFinished:
        return kind;
      case kReceivedSectionStart:
        on.start(sectionStart(c, receiverName(c, handle), line), input, c.word(e + 44) !== 0);
        break;
      case kReceivedBytes:
        on.bytes(c.bytes.subarray(b.out, b.out + c.word(e + 4)));
        break;
      case kReceivedSectionEnd: {
        const check = kChecks[c.word(e + 28)];
        if (check === undefined) throw new VimbroError('internal', 'the receiver reported a check that the package does not know');
        on.end({ line, check, checkLine: c.word(e + 32), repairs: repairsOf(c, handle, 'receiver') }, input);
        break;
      }
      case kReceivedSectionHeld:
        on.held();
        break;
      case kReceivedPart: {
        const place = partOf(c, handle);
        const header = receiverName(c, handle);
        const fileName = place ? joinedName(c, header, place.at) : header;
        const name = utf8Lenient.decode(fileName);
        const taken = c.word(e + 48);
        // The words of vimbro-decode for a part that its join did not take.
        let why = null;
        if (kChecks[c.word(e + 28)] !== 'checked') why = 'a part that its envelope does not check';
        else if (taken === kPartConflict) why = `a part of ${name} with other bytes than the same part before it`;
        else if (taken === kPartMisfit) why = `a part of ${name} whose size does not fit its place`;
        if (why !== null)
          on.refused(fileName, { line, part: place?.part ?? 0, parity: place?.parity ?? false, message: `${why}; not joined` }, input);
        break;
      }
      case kReceivedFault:
        on.fault(faultOf(c, handle, e + 16, 'receiver'), input);
        break;
      case kReceivedFile:
        on.file(fileOf(c, handle));
        break;
      default:
        throw new VimbroError('internal', `unknown event ${kind}`);
    }
  }
}

// Feeds the text's pieces to the receiver, handing on its events; with end, ends the input
// (finish_input, or finish for the last) and goes on to that end.
function receiveText(c, handle, text, on, end = null) {
  const b = io(c);
  const next = textPieces(text);
  for (;;) {
    const size = next(c, b.in, kInSize);
    if (size === 0) break;
    if (c.exports.vimbro_receiver_feed(handle, b.in, size) !== 1) throw new VimbroError('internal', 'the receiver refused text');
    if (receive(c, handle, on) !== kReceivedNeedInput) throw new VimbroError('internal', 'the receiver ended while text came');
  }
  if (end === 'input') {
    c.exports.vimbro_receiver_finish_input(handle);
    if (receive(c, handle, on) !== kReceivedInputDone) throw new VimbroError('internal', 'the receiver did not end the input');
  } else if (end === 'all') {
    c.exports.vimbro_receiver_finish(handle);
    if (receive(c, handle, on) !== kReceivedFinished) throw new VimbroError('internal', 'the receiver did not finish');
  }
}

// The parts that joins refused, by the name of their file, kept until the file's report comes
// (refused: its list), and the files given out by name (for the parts refused after them), with
// the ids of their joins.
class Refusals {
  constructor() {
    this.waiting = new Map();
    this.given = new Map();
    this.ids = 0;
  }

  static key(nameBytes) {
    return String.fromCharCode(...nameBytes);
  }

  // A part refused: the file it was given out with before (and its id), or null (kept).
  refuse(fileName, refused) {
    const key = Refusals.key(fileName);
    const given = this.given.get(key);
    if (given) return given;
    if (!this.waiting.has(key)) this.waiting.set(key, []);
    this.waiting.get(key).push(refused);
    return null;
  }

  // A file's report came: its id and the parts refused before it.
  report(nameBytes) {
    const key = Refusals.key(nameBytes);
    const refused = this.waiting.get(key) ?? [];
    this.waiting.delete(key);
    const given = { id: ++this.ids, refused };
    this.given.set(key, given);
    return given;
  }
}

// The outcomes of a rebuild from repair data and of a join, by the C interface's values.
const kRebuildOutcomes = ['rebuilt', 'beyond', 'noRepairData', 'wrongCheck', 'storeFailed'];

// A join's report for decode() and the 'join' event.
function joinReport(c, file, id, refused) {
  return {
    name: utf8Lenient.decode(file.nameBytes), nameBytes: file.nameBytes, localName: localNameIn(c, file.nameBytes),
    outcome: file.joinOutcome, parts: file.parts, missing: file.missing, spare: file.spare, message: file.message,
    refused,
  };
}

// A rebuild's report for decode() and the 'rebuild' event.
function rebuildReport(file) {
  return { name: utf8Lenient.decode(file.nameBytes), line: file.line, lastLine: file.lastLine, outcome: file.repairOutcome, message: file.message };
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

// A text for decode(): a string as it is, bytes as a Uint8Array.
const decodable = (text) => (typeof text === 'string' ? text : toBytes(text, 'the text'));

export function decode(text, options = undefined) {
  const several = Array.isArray(text);
  const texts = several ? text.map(decodable) : [decodable(text)];
  const { join } = decodeOptions(options);
  return withCore((c) => {
    const handle = createReceiver(c, join);
    try {
      const result = { sections: [], faults: [] };
      const rebuilds = [];
      const files = [];
      const refusals = new Refusals();
      // Which text each came from, when there are several.
      const from = (item, input) => (several ? Object.assign(item, { text: input }) : item);
      let open = null;
      const on = {
        start(section, input) {
          open = { section: from(section, input), chunks: [] };
        },
        bytes(piece) {
          open.chunks.push(piece.slice());
        },
        end({ check, checkLine, repairs }) {
          result.sections.push({ ...open.section, bytes: concatBytes(open.chunks), repairs, check, checkLine });
          open = null;
        },
        held() {
          open = null;
        },
        refused(fileName, refused, input) {
          const given = refusals.refuse(fileName, from(refused, input));
          if (given) given.refused.push(refused);
        },
        fault(fault, input) {
          result.faults.push(from(fault, input));
          open = null;
        },
        file(file) {
          let bytes;
          if (file.whole) {
            const chunks = [];
            file.read((piece) => chunks.push(piece.slice()));
            bytes = concatBytes(chunks);
          }
          if (!file.joined) {
            rebuilds.push(from(rebuildReport(file), file.input));
            if (bytes)
              result.sections.push(from({
                ...sectionStart(c, file.nameBytes, file.line), bytes, repairs: noRepairs(), check: 'checked', checkLine: 0,
                rebuilt: file.message,
              }, file.input));
            return;
          }
          const given = refusals.report(file.nameBytes);
          const report = joinReport(c, file, given.id, given.refused);
          files.push({ at: [file.input, file.line], file: bytes ? { ...report, bytes } : report });
        },
      };
      texts.forEach((one, index) => receiveText(c, handle, one, on, index + 1 < texts.length ? 'input' : 'all'));
      if (rebuilds.length > 0) result.rebuilds = rebuilds;
      // The files in the order their first parts came.
      files.sort((a, b) => a.at[0] - b.at[0] || a.at[1] - b.at[1]);
      if (files.length > 0) result.files = files.map((f) => f.file);
      return result;
    } finally {
      c.exports.vimbro_receiver_destroy(handle);
    }
  });
}

// The pieces as one array.
function concatBytes(chunks) {
  if (chunks.length === 1) return chunks[0];
  const out = new Uint8Array(chunks.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of chunks) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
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
function streamReceiver(c, join) {
  const refusals = new Refusals();
  return {
    handle: new StreamHandle(c, withCore(() => createReceiver(c, join)), c.exports.vimbro_receiver_destroy),
    events: streamEvents(c, refusals),
    refusals,
    reader: null,
    inputs: 0,
  };
}

// The receiver's events into out, until it needs more text, ends an input or finishes.
function streamReceive(c, receiver, out, body) {
  receiver.events.out = out;
  try {
    return body(receiver.handle.handle, receiver.events);
  } finally {
    receiver.events.out = [];
  }
}

// The receiver of a PartsJoiner, and whether it was finished.
const partsJoins = new WeakMap();
function joinsOf(joiner) {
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
      withCore((c) =>
        streamReceive(c, shared, out, (handle, on) => {
          on.input = -1;
          c.exports.vimbro_receiver_finish(handle);
          if (receive(c, handle, on) !== kReceivedFinished) throw new VimbroError('internal', 'the receiver did not finish');
        }),
      );
    } finally {
      shared.handle.release();
    }
    return out;
  }
}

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
        own.handle.release();
        return;
      }
      const held = partsJoins.get(joiner);
      if (held.finished || c.aborted || held.shared.reader !== reader) return;
      held.shared.reader = null;
      held.shared.inputs++;
      withCore(() =>
        streamReceive(c, held.shared, [], (handle, on) => {
          c.exports.vimbro_receiver_finish_input(handle);
          receive(c, handle, on);
        }),
      );
    };
    // A high surrogate at the end of a string chunk waits for the low one at the start of the next.
    let pendingSurrogate = '';
    const run = (text, out, end) =>
      withCore(() => {
        streamReceive(c, claim(), out, (handle, on) => receiveText(c, handle, text, on, end));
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
