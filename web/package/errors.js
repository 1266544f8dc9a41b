// The package's one error, VimbroError, and the list of its codes: every code that a call of the
// package can give is in errorCodes, which index.d.ts's VimbroErrorCode names one by one (the
// tests hold the two, and every code the package's modules throw, to one another).
//
// The codes: 'name' (not a header name), 'utf8' (a name of bytes that are not UTF-8 where a string
// is to hold it), 'type' (an argument of the wrong type), 'options' (options that name no text or
// no way of reading), 'not-ready' (before ready() resolved), 'module' (the module could not be
// loaded), 'aborted' (the module stopped: out of memory), 'memory' (no room for a handle or for a
// fault's words), 'refused' (the library refused a call the package should never have made, or
// the package refused a call: an EncoderStream given other than its size, a PartsJoiner read by two
// streams at once or after its finish()), 'buffer' (encodeInto() or decodeInto() given a buffer
// too small, or one sharing memory with its input), 'fault' and 'sections' (decodeInto() given a
// text with a fault, or with other than one section) and 'internal' (the package found what must
// never happen). README.md says what each means to the caller.
export const errorCodes = Object.freeze([
  'name',
  'utf8',
  'type',
  'options',
  'not-ready',
  'module',
  'aborted',
  'memory',
  'refused',
  'buffer',
  'fault',
  'sections',
  'internal',
]);

export class VimbroError extends Error {
  constructor(code, message) {
    super(message);
    this.name = 'VimbroError';
    this.code = code;
  }
}
