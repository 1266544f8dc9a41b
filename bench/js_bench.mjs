// The JavaScript package beside what a JavaScript user would pick instead, Node's own base64, on
// 64 MiB in memory; and the WebAssembly core alone, in and out of its own memory, with each of
// its kernel sets. Prints one JSON object of figures for bench/compare.py.
//
//   node js_bench.mjs PACKAGE_FOLDER KERNELS_MODULE.wasm
//
// Each comparison runs its two sides interleaved (A B A B ...) after a warm-up (the engine
// compiles WebAssembly in tiers) and gives the median of the pair ratios and of each side's rate.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, kernelsPath] = process.argv.slice(2);
const vimbro = await import(pathToFileURL(path.join(packageDir, 'index.js')).href);
const { instantiateSync } = await import(pathToFileURL(path.join(packageDir, 'instance.js')).href);
await vimbro.ready();

const kSize = 64 * 1024 * 1024;
const kPairs = 9;

function randomBytes(size) {
  const words = new Uint32Array(size / 4);
  let state = 0x2545f491;
  for (let i = 0; i < words.length; ++i) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    words[i] = state;
  }
  return new Uint8Array(words.buffer);
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

function seconds(run) {
  const start = process.hrtime.bigint();
  run();
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// Rates (bytes per second of the amounts given) of a and b, and the median of rate(a) / rate(b).
function compare(a, amountA, b, amountB) {
  for (let i = 0; i < 2; ++i) {
    a();
    b();
  }
  const ratios = [];
  const ratesA = [];
  const ratesB = [];
  for (let i = 0; i < kPairs; ++i) {
    const rateA = amountA / seconds(a);
    const rateB = amountB / seconds(b);
    ratios.push(rateA / rateB);
    ratesA.push(rateA);
    ratesB.push(rateB);
  }
  return { ratio: median(ratios), a: median(ratesA) / 1e9, b: median(ratesB) / 1e9 };
}

const figures = {};
const bytes = randomBytes(kSize);
const buffer = Buffer.from(bytes.buffer);
const base64 = buffer.toString('base64');
const textBytes = vimbro.encodeToBytes('bench.bin', bytes);
const textString = vimbro.encode('bench.bin', bytes);

// The package as a user calls it: bytes in, the text in the form it returns, and back.
figures.encodeToBytes = compare(() => vimbro.encodeToBytes('bench.bin', bytes), kSize, () => buffer.toString('base64'), kSize);
figures.encodeString = compare(() => vimbro.encode('bench.bin', bytes), kSize, () => buffer.toString('base64'), kSize);
const check = (decoded) => {
  if (decoded.sections.length !== 1 || decoded.sections[0].bytes.length !== kSize) throw new Error('decode failed');
};
figures.decodeString = compare(() => check(vimbro.decode(textString)), textString.length,
  () => Buffer.from(base64, 'base64'), base64.length);
figures.decodeBytes = compare(() => check(vimbro.decode(textBytes)), textBytes.length,
  () => Buffer.from(base64, 'base64'), base64.length);

// The core alone: each kernel set over whole lines in the module's own memory, and the library's
// streaming calls (with the set it chooses) from one buffer of the module into another.
const core = instantiateSync(readFileSync(kernelsPath));
const k = core.exports;
const sets = Array.from({ length: k.vimbro_kernels_count() }, (_, i) => core.asciiString(k.vimbro_kernels_name(i)));
const simd = sets.indexOf('simd128');
const lines = Math.floor(kSize / 51);
const inAt = core.malloc(lines * 51);
const textAt = core.malloc(lines * 70);
const outAt = core.malloc(lines * 51);
core.bytes.set(bytes.subarray(0, lines * 51), inAt);
const encodeWith = (index) => () => k.vimbro_kernels_encode(index, inAt, lines, textAt);
const decodeWith = (index) => () => {
  if (k.vimbro_kernels_decode(index, textAt, 70, lines, outAt) !== lines) throw new Error('decode_lines failed');
};
encodeWith(0)();
if (simd >= 0) {
  figures.kernelsEncode = compare(encodeWith(simd), lines * 51, encodeWith(0), lines * 51);
  figures.kernelsDecode = compare(decodeWith(simd), lines * 70, decodeWith(0), lines * 70);
}
figures.kernelSets = sets;

// The library's encoder and decoder through the C interface, in and out of the module's memory.
const libraryIn = core.malloc(kSize);
const libraryText = core.malloc(textBytes.length);
const libraryOut = core.malloc(kSize + 64);
core.bytes.set(bytes, libraryIn);
const scratch = core.malloc(64);
const nameAt = scratch + 40;
core.bytes[nameAt] = 0x62; // "b"
function libraryEncode() {
  const encoder = k.vimbro_encoder_create(nameAt, 1, 0);
  k.vimbro_encode(encoder, libraryIn, kSize, libraryText, textBytes.length, scratch, scratch + 4);
  const written = core.word(scratch + 4);
  k.vimbro_finish(encoder, libraryText + written, textBytes.length - written, scratch + 4);
  k.vimbro_encoder_destroy(encoder);
}
function libraryDecode() {
  const decoder = k.vimbro_decoder_create(0);
  k.vimbro_decoder_feed(decoder, libraryText, textBytes.length);
  k.vimbro_decoder_finish(decoder);
  let total = 0;
  for (let kind; (kind = k.vimbro_decoder_next(decoder, libraryOut, kSize + 64, scratch + 8)) !== 5; )
    if (kind === 2) total += core.word(scratch + 12);
  k.vimbro_decoder_destroy(decoder);
  if (total !== kSize) throw new Error('library decode failed');
}
figures.libraryEncode = compare(libraryEncode, kSize, libraryEncode, kSize).a;
figures.libraryDecode = compare(libraryDecode, textBytes.length, libraryDecode, textBytes.length).a;
figures.chosen = core.asciiString(k.vimbro_kernels_chosen());

console.log(JSON.stringify(figures));
