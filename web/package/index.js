// The package "vimbro": the C++ library compiled to WebAssembly, called through its C interface
// (vimbro/c.h), for whole buffers (encode, decode) and as WHATWG streams (EncoderStream,
// DecoderStream). Every byte goes through fixed buffers in the module's memory, so streams of any
// length run in constant memory, but for the files sent in parts that they join, each held in the
// module's memory until it is joined. See README.md for the API and index.d.ts for its types.
//
// This module names the package's exports; each comes from a module of one purpose:
//   errors.js          VimbroError and the list of its codes
//   instance.js        the WebAssembly module instantiated, its memory and its imports
//   core.js            the module loaded once, ready(), its fixed buffers and scratch words
//   bytes.js           names and texts as strings or bytes, copies into the module
//   names.js           localName() and printable()
//   handles.js         the lifetime of a handle in the module; how a stream hands on its output
//   encoding.js        the encoder's options and loop; encode(), encodeToBytes(), encodeInto()
//   encoder-stream.js  EncoderStream
//   reports.js         faults, repairs, sections and the reports of rebuilds and joins, read out
//   receiving.js       Reception: the receiver and the one loop over its events
//   decode-options.js  the decoder's options
//   decode.js          decode(), a Reception's events gathered
//   stream-events.js   a DecoderStream's events, from a Reception's
//   parts-joiner.js    PartsJoiner, one Reception for several streams
//   decoder-stream.js  DecoderStream
//   decode-into.js     decodeInto(), through the library's decoder
// index.cjs, for require(), is these modules linked into one CommonJS file by the build.
export { format } from './format.js';
export { VimbroError } from './errors.js';
export { ready, moduleMemory } from './core.js';
export { localName, printable } from './names.js';
export { encode, encodeToBytes, encodedSize, encodeInto } from './encoding.js';
export { EncoderStream } from './encoder-stream.js';
export { decode } from './decode.js';
export { decodeInto } from './decode-into.js';
export { PartsJoiner } from './parts-joiner.js';
export { DecoderStream } from './decoder-stream.js';
