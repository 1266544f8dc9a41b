// The package's encoder against vimbro-encode: the same bytes for every size around the line and
// group limits, for names of every kind, through the stream in every chunking, and the names it
// refuses.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { concat, latin1, nativeText, pieces, random, randomBytes, throughStream, vimbro } from './helpers.mjs';

test('encode() and encodeToBytes() write what vimbro-encode writes, for every size 0..200', () => {
  // All sizes in one text for vimbro-encode would be one section; each size is its own run.
  for (let size = 0; size <= 200; ++size) {
    const bytes = randomBytes(size, size + 1);
    const expected = nativeText('size.bin', bytes);
    assert.deepEqual(vimbro.encodeToBytes('size.bin', bytes), expected, `${size} bytes`);
    assert.equal(vimbro.encode('size.bin', bytes), latin1(expected), `${size} bytes as a string`);
  }
});

test('texts longer than the buffers in the module come out whole, in both forms, and decode back', () => {
  // Several pieces of the module's buffers each, ending inside a piece and inside a line.
  for (const size of [3000017, 4 * 1024 * 1024 + 50]) {
    const bytes = randomBytes(size, size);
    const expected = nativeText('big.bin', bytes);
    const text = vimbro.encodeToBytes('big.bin', bytes);
    assert.ok(text.length === expected.length && Buffer.compare(text, expected) === 0, `${size} bytes`);
    const string = vimbro.encode('big.bin', bytes);
    assert.ok(string === latin1(expected), `${size} bytes as a string`);
    for (const form of [text, string]) {
      const { sections, faults } = vimbro.decode(form);
      assert.deepEqual(faults, []);
      assert.equal(sections.length, 1);
      assert.ok(Buffer.compare(sections[0].bytes, bytes) === 0, `${size} bytes back from the ${typeof form} form`);
    }
  }
});

test('names go into the header as vimbro-encode writes them; the string form holds them as UTF-8', () => {
  const bytes = randomBytes(1000, 7);
  for (const name of ['a', 'x y.tar.gz', 'Übersicht.txt', '写真.jpg', '😀 pair', '../up/one', 'C:\\DATA\\f', ' lead', 'é'.repeat(3000)]) {
    const expected = nativeText(name, bytes);
    assert.deepEqual(vimbro.encodeToBytes(name, bytes), expected, name);
    assert.deepEqual(new TextEncoder().encode(vimbro.encode(name, bytes)), expected, name);
  }
  // A name of bytes: as given; as a string only when they are UTF-8.
  // (A program's argument cannot carry the byte 0xff alone: the text of a name of the same length
  // gets the name's bytes in its place.)
  const raw = new Uint8Array([0x66, 0xff, 0x2e, 0x62]);
  const expected = nativeText('f?.b', bytes);
  expected.set(raw, vimbro.format.headerPrefix.length);
  assert.deepEqual(vimbro.encodeToBytes(raw, bytes), expected);
  assert.throws(() => vimbro.encode(raw, bytes), { code: 'utf8' });
});

test('names that cannot stand in a header line are refused, by every entry', () => {
  const longest = 'n'.repeat(vimbro.format.maxNameLength);
  assert.equal(vimbro.encodeToBytes(longest, new Uint8Array(0)).length, 41 + longest.length);
  for (const name of ['', ' ', ' \t ', 'a\nb', 'a\rb', 'a\0b', `${longest}n`, 'é'.repeat(vimbro.format.maxNameLength / 2 + 1),
    'lone \ud800 surrogate', 'x\udc00']) {
    const shown = JSON.stringify(name.slice(0, 8));
    assert.throws(() => vimbro.encode(name, new Uint8Array(3)), { code: 'name' }, shown);
    assert.throws(() => vimbro.encodeToBytes(name, new Uint8Array(3)), { code: 'name' }, shown);
    assert.throws(() => new vimbro.EncoderStream(name), { code: 'name' }, shown);
  }
  assert.throws(() => vimbro.encode('a', 'not bytes'), { code: 'type' });
  assert.throws(() => vimbro.encode(42, new Uint8Array(1)), { code: 'type' });
});

test('EncoderStream writes the same bytes for every chunking', async () => {
  const next = random(11);
  for (const size of [0, 1, 50, 51, 52, 153, 100000, 700000]) {
    const bytes = randomBytes(size, size + 3);
    const expected = nativeText('stream.bin', bytes);
    for (const longest of [1, 7, 51, 4096, 300000]) {
      if (longest === 1 && size > 1000) continue;
      const out = await throughStream(new vimbro.EncoderStream('stream.bin'), pieces(bytes, next, longest));
      for (const piece of out) assert.ok(piece instanceof Uint8Array);
      assert.deepEqual(concat(out), expected, `${size} bytes in chunks up to ${longest}`);
    }
  }
});

test('other views of bytes are taken as their bytes', () => {
  const bytes = randomBytes(300, 5);
  const expected = vimbro.encodeToBytes('v', bytes);
  const copy = new ArrayBuffer(310);
  new Uint8Array(copy, 10).set(bytes);
  assert.deepEqual(vimbro.encodeToBytes('v', new DataView(copy, 10, 300)), expected);
  assert.deepEqual(vimbro.encodeToBytes('v', new Uint8Array(copy, 10, 300)), expected);
  assert.deepEqual(vimbro.encodeToBytes('v', copy.slice(10)), expected);
});
