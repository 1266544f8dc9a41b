// The WebAssembly build's kernel sets held to the portable one on the same data, as the native
// tests hold the x86 sets (tests/library/core/section_test.cpp): every line encoded alike, every
// line decoded alike, clean or not, and nothing written past the lines.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { kernelsModule, packageDir, random } from './helpers.mjs';

const { instantiateSync } = await import(pathToFileURL(path.join(packageDir, 'instance.js')).href);
const core = instantiateSync(readFileSync(kernelsModule));
const k = core.exports;
const kLineBytes = 51;
const kLineDigits = 68;
const kStride = kLineDigits + 2;
const kLines = 60;
const sets = Array.from({ length: k.vimbro_kernels_count() }, (_, i) => core.asciiString(k.vimbro_kernels_name(i)));
const inAt = core.malloc(kLines * kStride);
const outAt = core.malloc(kLines * kStride + 64);

test('the build has the SIMD128 set and uses it', () => {
  assert.equal(sets[0], 'portable');
  assert.ok(sets.includes('simd128'), sets.join(', '));
  assert.equal(core.asciiString(k.vimbro_kernels_chosen()), 'simd128');
});

// Runs set index on what is at inAt; returns what it wrote and the 64 bytes after.
function run(index, call, size) {
  core.bytes.fill(0x5a, outAt, outAt + size + 64);
  const result = call(index);
  return { result, out: core.copyOut(outAt, size), after: core.copyOut(outAt + size, 64) };
}

test('every set encodes every line as the portable one does', () => {
  const next = random(6);
  for (let trial = 0; trial < 300; ++trial) {
    const lines = 1 + (next() % kLines);
    const bytes = core.bytes.subarray(inAt, inAt + lines * kLineBytes);
    for (let i = 0; i < bytes.length; ++i) bytes[i] = trial === 0 ? ((i / 3) | 0) + (i % 3) * 85 : next() & 0xff;
    const size = lines * kStride;
    const encode = (index) => k.vimbro_kernels_encode(index, inAt, lines, outAt);
    const expected = run(0, encode, size);
    for (let index = 1; index < sets.length; ++index) {
      const got = run(index, encode, size);
      assert.deepEqual(got.out, expected.out, `${sets[index]} trial ${trial}`);
      assert.deepEqual(got.after, new Uint8Array(64).fill(0x5a), `${sets[index]} wrote past the lines`);
    }
  }
});

test('every set decodes every line as the portable one does, clean or not', () => {
  const next = random(5);
  for (let trial = 0; trial < 3000; ++trial) {
    const text = core.bytes.subarray(inAt, inAt + kLines * kStride);
    text.fill(13);
    for (let l = 0; l < kLines; ++l) for (let i = 0; i < kLineDigits; ++i) text[l * kStride + i] = 48 + (next() % 64);
    // Most trials get one byte from anywhere in one line, often outside the alphabet, at every column.
    if (trial % 4 !== 0) text[(next() % kLines) * kStride + (trial % kLineDigits)] = next() & 0xff;
    const lines = 1 + (next() % kLines);
    const size = lines * kLineBytes;
    const decode = (index) => k.vimbro_kernels_decode(index, inAt, kStride, lines, outAt);
    const expected = run(0, decode, size);
    for (let index = 1; index < sets.length; ++index) {
      const got = run(index, decode, size);
      assert.equal(got.result, expected.result, `${sets[index]} trial ${trial}: clean lines`);
      const clean = expected.result * kLineBytes;
      assert.deepEqual(got.out.subarray(0, clean), expected.out.subarray(0, clean), `${sets[index]} trial ${trial}`);
      assert.deepEqual(got.after, new Uint8Array(64).fill(0x5a), `${sets[index]} wrote past the lines`);
    }
  }
});
