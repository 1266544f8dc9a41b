// Encoding: the encoder's options in full, checked before anything is made; the encoder's loop
// through the module's fixed buffers; and the calls that give a whole text (encode(),
// encodeToBytes(), encodeInto()) or its size (encodedSize()). EncoderStream (encoder-stream.js)
// drives the same loop piece by piece.
import { format } from './format.js';
import { VimbroError } from './errors.js';
import { io, kConsumed, kError, kInSize, kOutSize, kWide, kWritten, withCore } from './core.js';
import { nameToBytes, outBuffer, overlaps, strictString, toBytes, utf8Lenient, withBytesIn } from './bytes.js';

// The values of the C enumerations (vimbro/c.h), each held to it by web/module/exports.cpp:
// vimbro_status and the create errors of a name and of options.
const kDone = 0;
const kOutputFull = 1;
const kBadName = 1;
const kBadOptions = 3;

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
export function encodeOptions(options) {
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
export function createEncoder(c, bytes, options, size) {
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
export function encodePieces(c, handle, bytes, sink) {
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

export function finishPieces(c, handle, sink) {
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

