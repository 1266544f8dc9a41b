// Bytes and text as the package takes them: names and texts given as strings (UTF-8) or as bytes
// (a Uint8Array, another view of bytes or an ArrayBuffer), refused with VimbroError('type') when
// they are neither; copies into the module's memory; a text cut into pieces for the module's
// input buffer without splitting a character written as two UTF-16 units.
import { VimbroError } from './errors.js';

const utf8Encoder = new TextEncoder();
export const utf8Lenient = new TextDecoder('utf-8');
const utf8Strict = new TextDecoder('utf-8', { fatal: true });

export function toBytes(value, what) {
  if (value instanceof Uint8Array) return value;
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  throw new VimbroError('type', `${what} must be a Uint8Array (or another view of bytes), not ${typeof value}`);
}

export function nameToBytes(name) {
  if (typeof name !== 'string') return toBytes(name, 'a name');
  const bytes = utf8Encoder.encode(name);
  // A lone surrogate has no UTF-8: the encoder would put U+FFFD in its place, another name.
  if (/[\ud800-\udfff]/.test(name) && strictString(bytes) !== name)
    throw new VimbroError('name', 'the name holds a lone surrogate, which no UTF-8 name can hold');
  return bytes;
}

// A UTF-8 string of bytes, or null when they are not UTF-8.
export function strictString(bytes) {
  try {
    return utf8Strict.decode(bytes);
  } catch {
    return null;
  }
}

// A text for decode() and decodeInto(): a string as it is, bytes as a Uint8Array.
export const decodable = (text) => (typeof text === 'string' ? text : toBytes(text, 'the text'));

// A buffer to write into: a Uint8Array alone.
export function outBuffer(out) {
  if (!(out instanceof Uint8Array)) throw new VimbroError('type', `the buffer to write into must be a Uint8Array, not ${typeof out}`);
  return out;
}

// out and input in one memory where they overlap: the text written would overwrite bytes not
// read yet.
export function overlaps(out, input) {
  return out.buffer === input.buffer && out.byteOffset < input.byteOffset + input.byteLength && input.byteOffset < out.byteOffset + out.byteLength;
}

// The pieces as one array.
export function concatBytes(chunks) {
  if (chunks.length === 1) return chunks[0];
  const out = new Uint8Array(chunks.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of chunks) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

// Copies bytes into the module for the time of body(address).
export function withBytesIn(c, bytes, body) {
  const at = c.malloc(bytes.length);
  try {
    c.bytes.set(bytes, at);
    return body(at);
  } finally {
    c.free(at);
  }
}

export function isHighSurrogate(code) {
  return code >= 0xd800 && code <= 0xdbff;
}

// Text for the module: pieces of a Uint8Array, or of a string in UTF-8. next(c, address, room)
// writes the next piece and says how many bytes it wrote; 0 at the end.
export function textPieces(text) {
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
