// encodeInto() and decodeInto(): the text and bytes of encode() and decode(), and of the C++
// programs, written into a caller's buffer; refused, with nothing taken for a file, for a buffer
// too small, a text of other than one section or a text with a fault. And DecoderStream's
// repairer, which is told the repairable lines only when they change, fed in chunks around the
// stream's internal buffer (816 KiB of text at a time).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fromLatin1, latin1, nativeDecoded, nativeText, randomBytes, throughStream, vimbro } from './helpers.mjs';

const kPiece = 16384 * vimbro.format.lineBytes;

// Sizes around a line, a group of lines and the package's pieces of input.
const sizes = [0, 1, 2, 50, 51, 52, 3000, kPiece - 1, kPiece, kPiece + 1, 2 * kPiece + 7];
const optionSets = [undefined, { check: false }, { section: 2, sections: 3 }, { repair: 10 }];

test('encodeInto() writes the text of encode() and of vimbro-encode', { timeout: 120000 }, () => {
  for (const size of sizes) {
    for (const options of optionSets) {
      const bytes = randomBytes(size, size + 1);
      const expected = vimbro.encodeToBytes('into.bin', bytes, options);
      // The buffer is larger than the text: the bytes after it stay as they were.
      const out = new Uint8Array(expected.length + 10).fill(0xaa);
      const result = vimbro.encodeInto('into.bin', bytes, out, options);
      const what = `${size} bytes, ${JSON.stringify(options)}`;
      assert.deepEqual(result, { read: size, written: expected.length }, what);
      assert.equal(vimbro.encodedSize('into.bin', size, options), expected.length, what);
      assert.deepEqual(out.subarray(0, result.written), expected, what);
      assert.ok(out.subarray(result.written).every((b) => b === 0xaa), what);
      if (options === undefined) assert.deepEqual(out.subarray(0, result.written), nativeText('into.bin', bytes), what);
      if (options?.check === false) assert.deepEqual(out.subarray(0, result.written), nativeText('into.bin', bytes, ['--no-check']), what);
    }
  }
});

test('decodeInto() writes the bytes of decode() and of vimbro-decode, from strings and bytes', { timeout: 120000 }, () => {
  for (const size of sizes) {
    const bytes = randomBytes(size, size + 7);
    for (const text of [nativeText('back.bin', bytes), nativeText('back.bin', bytes, ['--no-check'])]) {
      const [section] = vimbro.decode(text).sections;
      assert.deepEqual(nativeDecoded(text), bytes);
      for (const form of [text, latin1(text)]) {
        const out = new Uint8Array(size + 3).fill(0x55);
        const result = vimbro.decodeInto(form, out);
        const { bytes: _, ...fields } = section;
        assert.deepEqual(result, { ...fields, written: size }, `${size} bytes`);
        assert.deepEqual(out.subarray(0, size), bytes, `${size} bytes`);
        assert.deepEqual(out.subarray(size), new Uint8Array(3).fill(0x55), 'the bytes after them stay');
      }
    }
  }
});

// Each refusal: its code, the field that says why, and the buffer afterwards.
test('a buffer too small is refused: encodeInto() writes nothing, decodeInto() leaves no bytes', () => {
  const bytes = randomBytes(5000, 3);
  const text = vimbro.encodeToBytes('small.bin', bytes);
  for (const room of [0, 1, text.length - 1]) {
    const out = new Uint8Array(room).fill(0x77);
    assert.throws(() => vimbro.encodeInto('small.bin', bytes, out), (e) => e.code === 'buffer' && e.encodedSize === text.length);
    assert.ok(out.every((b) => b === 0x77), 'nothing written');
  }
  for (const room of [0, 1, 4999]) {
    const out = new Uint8Array(room).fill(0x77);
    assert.throws(() => vimbro.decodeInto(text, out), (e) => e.code === 'buffer' && e.decodedSize === 5000);
    assert.ok(out.every((b) => b === 0 || b === 0x77), 'what was written is zero again');
  }
  // Into the memory of its own input: refused before anything is written.
  const shared = new Uint8Array(20000);
  shared.set(bytes);
  assert.throws(() => vimbro.encodeInto('small.bin', shared.subarray(0, 5000), shared.subarray(4000)), (e) => e.code === 'buffer');
  assert.deepEqual(shared.subarray(0, 5000), bytes);
  assert.deepEqual(vimbro.encodeInto('small.bin', shared.subarray(0, 5000), shared.subarray(5000)).written, text.length);
});

test('decodeInto() refuses a text of other than one section, and one with a fault', () => {
  const one = nativeText('a.bin', randomBytes(3000, 4));
  const other = nativeText('b.bin', randomBytes(2000, 5));
  const both = new Uint8Array([...one, ...other]);
  // No section at all is the fault noSection.
  const noSection = fromLatin1('no section here\n');
  // A digit changed, the text cut, a line lost: every one a fault that gives no bytes.
  const lines = latin1(one).split('\n');
  const changed = latin1(one).replace(/\n(.)/, (_, d) => `\n${d === '0' ? '1' : '0'}`);
  const damaged = [
    changed,
    latin1(one).slice(0, latin1(one).length / 2),
    [...lines.slice(0, 5), ...lines.slice(6)].join('\n'),
    // A good section and a damaged one.
    latin1(one) + latin1(other).slice(0, 500),
  ];
  const cases = [
    { text: both, code: 'sections', field: ['sections', 2] },
    { text: noSection, code: 'fault' },
    ...damaged.map((text) => ({ text, code: 'fault' })),
  ];
  for (const { text, code, field } of cases) {
    const expected = vimbro.decode(text);
    const out = new Uint8Array(10000).fill(0x33);
    assert.throws(() => vimbro.decodeInto(text, out), (e) => {
      assert.equal(e.code, code);
      if (field) assert.equal(e[field[0]], field[1]);
      if (code === 'fault') assert.deepEqual(e.faults, expected.faults);
      return true;
    });
    // No byte of the text: what was written is zero again, the rest untouched.
    assert.ok(out.every((b) => b === 0 || b === 0x33));
    assert.ok(out.subarray(3000).every((b) => b === 0x33));
  }
});

test('encodeInto() and decodeInto() refuse what is not a buffer', () => {
  for (const out of [null, [], 'text', new Uint16Array(100), new ArrayBuffer(100)]) {
    assert.throws(() => vimbro.encodeInto('x', new Uint8Array(1), out), (e) => e.code === 'type');
    assert.throws(() => vimbro.decodeInto(vimbro.encode('x', new Uint8Array(1)), out), (e) => e.code === 'type');
  }
  assert.throws(() => vimbro.encodeInto('', new Uint8Array(1), new Uint8Array(1000)), (e) => e.code === 'name');
  assert.throws(() => vimbro.encodedSize('', 1), (e) => e.code === 'name');
  assert.throws(() => vimbro.encodedSize('x', -1), (e) => e.code === 'type');
  assert.throws(() => vimbro.encodeInto('x', new Uint8Array(1), new Uint8Array(1000), { chek: true }), (e) => e.code === 'options');
});

// What a DecoderStream gives that counts, for the text in chunks of chunkSize: each section that
// ended with its bytes joined (their pieces fall where the chunks do), and every other event; the
// bytes of a section that a fault ended, which are to be dropped, left out with it.
async function streamEvents(text, chunkSize) {
  const chunks = [];
  for (let at = 0; at < text.length; at += chunkSize) chunks.push(text.subarray(at, at + chunkSize));
  const events = await throughStream(new vimbro.DecoderStream(), chunks);
  const counted = [];
  // A section rebuilt from its repair data comes whole while the next section is open.
  const open = [];
  for (const event of events) {
    if (event.type === 'start') open.push({ ...event, bytes: [] });
    else if (event.type === 'bytes') open.at(-1).bytes.push(event.bytes);
    else if (event.type === 'end') {
      const section = open.pop();
      counted.push({ ...section, bytes: new Uint8Array(section.bytes.flatMap((b) => [...b])), end: event });
    } else {
      if (event.type === 'fault') open.pop();
      counted.push(event);
    }
  }
  return counted;
}

// The text with the first digit of its line index (from 0) changed.
function damageLine(text, index) {
  const lines = latin1(text).split('\n');
  lines[index] = (lines[index][0] === '0' ? '1' : '0') + lines[index].slice(1);
  return fromLatin1(lines.join('\n'));
}

test('sections with repair data damaged, in chunks around the internal buffer, rebuild as from one chunk', { timeout: 120000 }, async () => {
  // Two sections with repair data, each with a line changed: the second's fault comes after the
  // repairer was told of the first's, in another chunk.
  const first = damageLine(vimbro.encodeToBytes('one.bin', randomBytes(300000, 8), { repair: 10 }), 10);
  const second = damageLine(vimbro.encodeToBytes('two.bin', randomBytes(900000, 9), { repair: 10 }), 9000);
  const text = new Uint8Array([...first, ...second]);
  const whole = await streamEvents(text, text.length);
  const rebuilds = whole.filter((e) => e.type === 'rebuild');
  assert.deepEqual(rebuilds.map((e) => [e.name, e.outcome]), [['one.bin', 'rebuilt'], ['two.bin', 'rebuilt']]);
  // The sections rebuilt are those decode() rebuilds.
  const decoded = vimbro.decode(text);
  const sections = whole.filter((e) => e.end);
  assert.deepEqual(sections.map((e) => e.bytes), decoded.sections.map((s) => s.bytes));
  assert.deepEqual(decoded.sections.map((s) => s.bytes), [randomBytes(300000, 8), randomBytes(900000, 9)]);
  for (const size of [65536, kPiece - 1, kPiece, kPiece + 1, first.length]) assert.deepEqual(await streamEvents(text, size), whole, `chunks of ${size}`);
});
