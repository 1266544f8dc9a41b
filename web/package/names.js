// Header names as the library reads them: localName() (the C++ local_name(), the safe file name
// of a header name) and printable() (the C++ printable(), a name with its control bytes and bytes
// from 128 on written as \xHH).
import { nameToBytes, strictString, withBytesIn } from './bytes.js';
import { io, withCore } from './core.js';

// The local name of a name's bytes, with the module at hand; null when there is none.
export function localNameIn(c, bytes) {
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
