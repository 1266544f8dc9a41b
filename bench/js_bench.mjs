// The JavaScript package beside what a JavaScript user would pick instead, Node's own base64, on
// 64 MiB in memory, into buffers of the caller's and through streams (256 MiB); and the WebAssembly core alone, in and out of its own memory, with each of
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

// Into a buffer of the caller's, reused: Node writes its text with buf.write(), as bytes
// (latin1) after making it, and its bytes from a base64 string.
const textInto = new Uint8Array(textBytes.length);
const bytesInto = new Uint8Array(kSize);
const nodeInto = Buffer.alloc(Math.max(base64.length, kSize));
figures.encodeInto = compare(() => vimbro.encodeInto('bench.bin', bytes, textInto), kSize,
  () => nodeInto.write(buffer.toString('base64'), 'latin1'), kSize);
figures.decodeInto = compare(() => vimbro.decodeInto(textString, bytesInto), textString.length,
  () => nodeInto.write(base64, 'base64'), base64.length);

// Streams of 256 MiB in 64 KiB chunks, beside the TransformStream a user writes around Node's
// base64, which carries the 0-2 bytes (0-3 characters) that make no whole quantum to the next
// chunk. Both decoders take their text as strings of 64 KiB, as TextDecoderStream gives them.
const kStreamSize = 256 * 1024 * 1024;
const kChunk = 64 * 1024;
const chunksOf = (count, chunk) => {
  let index = 0;
  return new ReadableStream({
    pull(controller) {
      if (index === count) controller.close();
      else controller.enqueue(chunk(index++));
    },
  }, { highWaterMark: 0 });
};
const streamInput = () => chunksOf(kStreamSize / kChunk, (i) => bytes.subarray((i * kChunk) % kSize, (i * kChunk) % kSize + kChunk));
class Base64Encoder extends TransformStream {
  constructor() {
    let carry = Buffer.alloc(0);
    super({
      transform(chunk, controller) {
        const all = Buffer.concat([carry, chunk]);
        const whole = all.length - (all.length % 3);
        controller.enqueue(all.toString('base64', 0, whole));
        carry = Buffer.from(all.subarray(whole));
      },
      flush(controller) {
        if (carry.length > 0) controller.enqueue(carry.toString('base64'));
      },
    });
  }
}
class Base64Decoder extends TransformStream {
  constructor() {
    let carry = '';
    super({
      transform(chunk, controller) {
        const all = carry + chunk;
        const whole = all.length - (all.length % 4);
        controller.enqueue(Buffer.from(all.slice(0, whole), 'base64'));
        carry = all.slice(whole);
      },
      flush(controller) {
        if (carry.length > 0) controller.enqueue(Buffer.from(carry, 'base64'));
      },
    });
  }
}
// The stream's output drained, its size counted; the growth of the resident size kept.
const residentGrowth = { encoderStream: 0, decoderStream: 0 };
async function drained(stream, size, key) {
  const before = process.memoryUsage().rss;
  let total = 0;
  let count = 0;
  for await (const piece of stream) {
    total += piece.type === undefined ? piece.length : piece.type === 'bytes' ? piece.bytes.length : 0;
    if (piece.type === 'fault') throw new Error(piece.fault.message);
    if (key && ++count % 256 === 0) residentGrowth[key] = Math.max(residentGrowth[key], process.memoryUsage().rss - before);
  }
  if (size !== null && total !== size) throw new Error(`a stream gave ${total} bytes, not ${size}`);
}
// The texts in chunks of strings, made once: each run then reads only its text.
async function stringChunks(stream) {
  const all = [];
  for await (const piece of stream) all.push(typeof piece === 'string' ? piece : Buffer.from(piece.buffer, piece.byteOffset, piece.length).toString('latin1'));
  const joined = all.join('');
  const chunks = [];
  for (let at = 0; at < joined.length; at += kChunk) chunks.push(joined.slice(at, at + kChunk));
  return { chunks, length: joined.length };
}
async function compareAsync(a, amountA, b, amountB) {
  for (let i = 0; i < 2; ++i) {
    await a();
    await b();
  }
  const ratios = [];
  const ratesA = [];
  const ratesB = [];
  const timed = async (run) => {
    const start = process.hrtime.bigint();
    await run();
    return Number(process.hrtime.bigint() - start) / 1e9;
  };
  for (let i = 0; i < kPairs; ++i) {
    const rateA = amountA / (await timed(a));
    const rateB = amountB / (await timed(b));
    ratios.push(rateA / rateB);
    ratesA.push(rateA);
    ratesB.push(rateB);
  }
  return { ratio: median(ratios), a: median(ratesA) / 1e9, b: median(ratesB) / 1e9 };
}
figures.encoderStream = await compareAsync(
  () => drained(streamInput().pipeThrough(new vimbro.EncoderStream('bench.bin')), null, 'encoderStream'), kStreamSize,
  () => drained(streamInput().pipeThrough(new Base64Encoder()), null, null), kStreamSize);
{
  const ours = await stringChunks(streamInput().pipeThrough(new vimbro.EncoderStream('bench.bin')));
  const theirs = await stringChunks(streamInput().pipeThrough(new Base64Encoder()));
  const text = (chunks) => chunksOf(chunks.length, (i) => chunks[i]);
  figures.decoderStream = await compareAsync(
    () => drained(text(ours.chunks).pipeThrough(new vimbro.DecoderStream()), kStreamSize, 'decoderStream'), ours.length,
    () => drained(text(theirs.chunks).pipeThrough(new Base64Decoder()), kStreamSize, null), theirs.length);
}
// What any stream that hands out new bytes pays, whatever it computes: a TransformStream that
// gives a fresh copy of each chunk of input. The engine's cost of a new buffer a chunk, not the
// coding, bounds how far ahead of Node's base64 (whose encoder gives strings) a stream can get.
class FreshCopies extends TransformStream {
  constructor() {
    super({ transform(chunk, controller) { controller.enqueue(chunk.slice()); } });
  }
}
figures.freshCopyStream = await compareAsync(
  () => drained(streamInput().pipeThrough(new FreshCopies()), kStreamSize, null), kStreamSize,
  () => drained(streamInput().pipeThrough(new Base64Encoder()), null, null), kStreamSize);
// The most the resident size grew while each of the package's streams ran, in MB.
figures.streamResidentGrowth = { encoderStream: residentGrowth.encoderStream / 1e6, decoderStream: residentGrowth.decoderStream / 1e6 };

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
