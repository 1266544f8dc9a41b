// The package's encoder against vimbro-encode: the same bytes for every size around the line and
// group limits, in the envelope and without it (--no-check), for the sections of a run, for names
// of every kind, through the stream in every chunking, and the names and options it refuses.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import {
  concat, encodeProgram, fromLatin1, latin1, nativeCheck, nativeText, pieces, random, randomBytes, run, throughStream, vimbro,
} from './helpers.mjs';

test('encode() and encodeToBytes() write what vimbro-encode writes, for every size 0..200, with and without the envelope', () => {
  // All sizes in one text for vimbro-encode would be one section; each size is its own run.
  for (let size = 0; size <= 200; ++size) {
    const bytes = randomBytes(size, size + 1);
    const expected = nativeText('size.bin', bytes);
    assert.deepEqual(vimbro.encodeToBytes('size.bin', bytes), expected, `${size} bytes`);
    assert.equal(vimbro.encode('size.bin', bytes), latin1(expected), `${size} bytes as a string`);
    assert.deepEqual(vimbro.encodeToBytes('size.bin', bytes, { check: true }), expected, `${size} bytes, check: true`);
    const classic = nativeText('size.bin', bytes, ['--no-check']);
    assert.deepEqual(vimbro.encodeToBytes('size.bin', bytes, { check: false }), classic, `${size} bytes, check: false`);
    assert.equal(vimbro.encode('size.bin', bytes, { check: false }), latin1(classic), `${size} bytes as a string, check: false`);
  }
});

test("the sections of a run: section i of n is vimbro-encode's i-th section of n files, in every entry", async () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'vimbro-run-'));
  try {
    const files = [['one.bin', 100], ['two.bin', 0], ['three.bin', 5000]].map(([name, size], i) => {
      const bytes = randomBytes(size, 40 + i);
      writeFileSync(path.join(folder, name), bytes);
      return { name, bytes };
    });
    const native = (options) => run(encodeProgram, [...options, ...files.map((f) => f.name)], undefined, folder).stdout;
    const texts = (options) => files.map((f, i) => vimbro.encodeToBytes(f.name, f.bytes, { ...options, section: i + 1, sections: files.length }));
    // In the envelope each section ends in a line end; without it, a line end parts two sections.
    assert.deepEqual(concat(texts({})), new Uint8Array(native([])));
    assert.equal(texts({ check: false }).map(latin1).join('\r\n'), latin1(new Uint8Array(native(['--no-check']))));
    // The places as BigInts, through encode() and EncoderStream.
    const second = texts({})[1];
    assert.equal(vimbro.encode('two.bin', files[1].bytes, { section: 2n, sections: 3n }), latin1(second));
    assert.deepEqual(concat(await throughStream(new vimbro.EncoderStream('two.bin', { section: 2, sections: 3n }), [])), second);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a place of any size up to 2^64 - 1, and what a decoder says of the sections it misses', () => {
  const largest = 2n ** 64n - 1n;
  const text = vimbro.encode('far.bin', new Uint8Array(10), { section: 1, sections: largest });
  assert.match(text, /^\+\+\+ZQText: check xxh128 section 1\/18446744073709551615 ~[0-9a-f]{8}\r\n/);
  const { sections, faults } = vimbro.decode(text);
  assert.deepEqual(sections.map((s) => [s.name, s.check]), [['far.bin', 'checked']]);
  assert.equal(faults.length, 1);
  // Numbers beyond 2^53 come exact.
  const [f] = faults;
  assert.deepEqual([f.problem, f.firstMissing, f.lastMissing, f.sectionCount], ['sectionsMissing', 2n, largest, largest]);
  assert.deepEqual(nativeCheck(fromLatin1(text)).faults, [`${f.line}: ${f.message}`]);
  assert.ok(vimbro.encode('x', new Uint8Array(1), { section: largest, sections: largest }).includes(` section ${largest}/${largest} ~`));
  assert.ok(vimbro.encode('x', new Uint8Array(1), { section: Number.MAX_SAFE_INTEGER, sections: largest }).includes(` section ${Number.MAX_SAFE_INTEGER}/`));
});

const shown = (options) =>
  typeof options === 'function' ? 'a function' : JSON.stringify(options, (k, v) => (typeof v === 'bigint' ? `${v}n` : v));

test('options that name no text are refused by every entry, before anything is made', () => {
  const bad = [null, 0, 'check', true, [], [1], () => {}, { chek: false }, { check: 'no' }, { check: 0 }, { check: null },
    { section: 0 }, { section: -1 }, { section: 1.5 }, { section: Number.NaN }, { section: Infinity }, { section: '1' },
    { section: 2 ** 53 }, { section: 0n }, { sections: 2n ** 64n }, { section: 2 }, { section: 3n, sections: 2n },
    { section: 2, sections: 1, check: false }, { check: true, sum26: true }];
  const memory = vimbro.moduleMemory();
  for (const options of bad) {
    assert.throws(() => vimbro.encode('a', new Uint8Array(3), options), { code: 'options' }, shown(options));
    assert.throws(() => vimbro.encodeToBytes('a', new Uint8Array(3), options), { code: 'options' }, shown(options));
    assert.throws(() => new vimbro.EncoderStream('a', options), { code: 'options' }, shown(options));
  }
  assert.equal(vimbro.moduleMemory(), memory);
  // What is left out, or undefined, is the default.
  const envelope = vimbro.encodeToBytes('a', new Uint8Array(3));
  for (const options of [undefined, {}, { check: true }, { check: undefined, section: 1, sections: 1n }, { section: undefined }])
    assert.deepEqual(vimbro.encodeToBytes('a', new Uint8Array(3), options), envelope, shown(options));
  // A place without the envelope is taken and written nowhere, as the C options take it.
  assert.deepEqual(vimbro.encodeToBytes('a', new Uint8Array(3), { check: false, section: 2, sections: 3 }),
    vimbro.encodeToBytes('a', new Uint8Array(3), { check: false }));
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
  // A name of bytes: as given; as a string only when they are UTF-8. Node cannot give a program
  // an argument of the byte 0xff alone; a shell gives the name of a file that holds it.
  const raw = new Uint8Array([0x66, 0xff, 0x2e, 0x62]);
  const folder = mkdtempSync(path.join(tmpdir(), 'vimbro-raw-'));
  try {
    writeFileSync(Buffer.concat([Buffer.from(`${folder}/`), raw]), bytes);
    const native = run('/bin/sh', ['-c', 'exec "$0" f*.b', encodeProgram], undefined, folder);
    assert.equal(native.status, 0, native.stderr.toString());
    assert.ok(native.stdout.includes(Buffer.concat([Buffer.from(vimbro.format.headerPrefix), raw, Buffer.from('\r\n')])), 'the name as bytes');
    assert.deepEqual(vimbro.encodeToBytes(raw, bytes), new Uint8Array(native.stdout));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  // Without the envelope the name's bytes stand in the header alone: in the place of another name
  // of their length.
  const expected = nativeText('f?.b', bytes, ['--no-check']);
  expected.set(raw, vimbro.format.headerPrefix.length);
  assert.deepEqual(vimbro.encodeToBytes(raw, bytes, { check: false }), expected);
  assert.throws(() => vimbro.encode(raw, bytes), { code: 'utf8' });
  assert.throws(() => vimbro.encode(raw, bytes, { check: false }), { code: 'utf8' });
});

test('names that cannot stand in a header line are refused, by every entry', () => {
  const longest = 'n'.repeat(vimbro.format.maxNameLength);
  assert.equal(vimbro.encodeToBytes(longest, new Uint8Array(0), { check: false }).length, 41 + longest.length);
  assert.deepEqual(vimbro.encodeToBytes(longest, new Uint8Array(0)), nativeText(longest, new Uint8Array(0)));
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

test('EncoderStream writes the same bytes for every chunking, with and without the envelope', async () => {
  const next = random(11);
  for (const size of [0, 1, 50, 51, 52, 153, 100000, 700000]) {
    const bytes = randomBytes(size, size + 3);
    const expected = nativeText('stream.bin', bytes);
    const classic = nativeText('stream.bin', bytes, ['--no-check']);
    for (const longest of [1, 7, 51, 4096, 300000]) {
      if (longest === 1 && size > 1000) continue;
      const out = await throughStream(new vimbro.EncoderStream('stream.bin'), pieces(bytes, next, longest));
      for (const piece of out) assert.ok(piece instanceof Uint8Array);
      assert.deepEqual(concat(out), expected, `${size} bytes in chunks up to ${longest}`);
      const outClassic = await throughStream(new vimbro.EncoderStream('stream.bin', { check: false }), pieces(bytes, next, longest));
      assert.deepEqual(concat(outClassic), classic, `${size} bytes in chunks up to ${longest}, check: false`);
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

test('repair data: encode(), encodeToBytes() and EncoderStream write what vimbro-encode -r writes', async () => {
  for (const [size, percent] of [[0, 5], [1, 1], [52, 20], [5000, 5], [100000, 100]]) {
    const bytes = randomBytes(size, size + 7);
    const expected = nativeText('photo.jpg', bytes, ['-r', String(percent)]);
    assert.deepEqual(vimbro.encodeToBytes('photo.jpg', bytes, { repair: percent }), expected, `${size} bytes, ${percent} %`);
    assert.equal(vimbro.encode('photo.jpg', bytes, { repair: percent, size }), latin1(expected), `${size} bytes as a string`);
    const chunks = pieces(bytes, random(size + 3), 977);
    const streamed = concat(await throughStream(new vimbro.EncoderStream('photo.jpg', { repair: percent, size: BigInt(size) }), chunks));
    assert.deepEqual(streamed, expected, `${size} bytes through the stream`);
  }
});

test('repair data: the options and sizes it refuses', async () => {
  const refused = (options, pattern) =>
    assert.throws(() => vimbro.encodeToBytes('a', new Uint8Array(3), options), (e) => e.code === 'options' && pattern.test(e.message), JSON.stringify(options, (k, v) => (typeof v === 'bigint' ? String(v) : v)));
  refused({ repair: 101 }, /1 to 100/);
  refused({ repair: 1.5 }, /1 to 100/);
  refused({ repair: -1 }, /1 to 100/);
  refused({ repair: 5, check: false }, /needs the envelope/);
  refused({ size: 3 }, /goes with repair/);
  refused({ repair: 5, size: 4 }, /size 4 given for 3 bytes/);
  assert.throws(() => new vimbro.EncoderStream('a', { repair: 5 }), (e) => e.code === 'options' && /needs size/.test(e.message));
  // The stream keeps to its size: a byte more, or one less at its end, is refused, on both sides.
  for (const size of [2, 4]) {
    const stream = new vimbro.EncoderStream('a', { repair: 5, size });
    const writer = stream.writable.getWriter();
    const sides = await Promise.allSettled([
      (async () => {
        await writer.write(new Uint8Array(3));
        await writer.close();
      })(),
      (async () => {
        for await (const piece of stream.readable) assert.ok(piece.length > 0);
      })(),
    ]);
    for (const side of sides) assert.ok(side.status === 'rejected' && side.reason.code === 'refused', `size ${size}`);
  }
});
