// The package's decoder against vimbro-decode: every kind of damage with its line and words,
// sections among other text, names and their reduction, the stream in every chunking of strings
// and bytes giving the events of the whole text, what the envelope checked of each section, and
// the problems' names. (The damage that the envelope shows: damage.test.mjs.)
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { damage, linesOf, textOf } from './damage.mjs';
import {
  decodeProgram, fromLatin1, latin1, nativeCheck, nativeText, packageCheck, packageDir, pieces, random, randomBytes, run,
  throughStream, vimbro,
} from './helpers.mjs';

const utf8 = (text) => new TextEncoder().encode(text);
const good = (name, size, seed = size, options = []) => new TextDecoder().decode(nativeText(name, randomBytes(size, seed), options));
const classic = (name, size) => good(name, size, size, ['--no-check']);
const header = (name) => `+++ZQFile: ${name}\r\n+++ZQBegin+++\r\n`;
const line = (digit) => digit.repeat(68);

// A text for every fault the decoder reports from text (kNoBuffer needs a call without room,
// which the package never makes), each with sections around it that must still come through.
const damaged = [
  ['badCharacter', `${header('a')}HF!S\r\n+++ZQEnd+++`],
  ['badLineLength', `${header('a')}${line('H').slice(4)}\r\n${line('H')}\r\nHF\r\n+++ZQEnd+++`],
  ['badLastLine', `${header('a')}HF9S6\r\n+++ZQEnd+++`],
  ['badTail', `${header('a')}HF9S4Q\r\n+++ZQEnd+++`],
  ['noBegin', `+++ZQFile: a\r\nsomething else\r\n${good('after', 10)}`],
  ['cutShort', `${header('a')}${line('0')}\r\n`],
  ['lineTooLong', `${header('a')}${'0'.repeat(vimbro.format.maxLine + 1)}\r\n+++ZQEnd+++`],
  ['noSection', 'Subject: nothing here\r\n\r\nJust words.\r\n'],
  ['noBody', `${header('a')}+++ZQEnd+++`],
  // (Before a section in the envelope, its prelude is the line that shows the damage.)
  ['headerInSection', `${header('a')}${line('H')}\r\n${classic('b', 100)}`],
  ['nameTooLong', `+++ZQFile: ${'n'.repeat(vimbro.format.maxNameLength + 1)}\r\n+++ZQBegin+++\r\n1Q\r\n+++ZQEnd+++`],
];

test('every kind of damage is the fault vimbro-decode reports, with its line and words', () => {
  const seen = new Set();
  for (const [problem, body] of damaged) {
    const decoded = vimbro.decode(body);
    assert.deepEqual(packageCheck(decoded), pick(nativeCheck(utf8(body))), problem);
    const faults = JSON.stringify(decoded.faults.map((f) => [f.problem, f.line]));
    assert.ok(decoded.faults.some((f) => f.problem === problem), `${problem}: ${faults}`);
    for (const f of decoded.faults) seen.add(f.problem);
    // The same from its bytes.
    assert.deepEqual(packageCheck(vimbro.decode(utf8(body))), packageCheck(decoded), problem);
    // Among other sections (what follows it may read as part of the damage, as it does for
    // vimbro-decode); the section before it comes through.
    const among = `intro\n${good('before.bin', 60)}\r\n${body}\r\n-- \r\n${good('after.bin', 61)}`;
    const decodedAmong = vimbro.decode(among);
    assert.deepEqual(packageCheck(decodedAmong), pick(nativeCheck(utf8(among))), `${problem} among others`);
    assert.equal(decodedAmong.sections[0].name, 'before.bin');
  }
  assert.equal(seen.size, damaged.length, 'every kind came up');
});

function pick({ sections, repairs, faults }) {
  return { sections, repairs, faults };
}

test('sections among other text, joined end to end and with every line end, come back whole', () => {
  for (const size of [0, 1, 2, 3, 50, 51, 52, 101, 102, 103, 5000]) {
    const bytes = randomBytes(size, size + 9);
    const one = latin1(nativeText('s.bin', bytes));
    for (const text of [one, `Hi\r\n\r\n${one}\r\n-- \r\nme\r\n`, one + one, one.replaceAll('\r\n', '\n'),
      one.replaceAll('\r\n', '\r'), one.replaceAll('\r\n', ' \t\r\n')]) {
      const decoded = vimbro.decode(text);
      assert.deepEqual(packageCheck(decoded), pick(nativeCheck(utf8(text))), `${size} bytes`);
      assert.deepEqual(decoded.faults, []);
      for (const section of decoded.sections) assert.deepEqual(section.bytes, bytes, `${size} bytes`);
    }
  }
  // The lines of each header and trailer; a classic section has none of the latter.
  const lines = (text) => vimbro.decode(text).sections.map((s) => [s.name, s.line, s.check, s.checkLine]);
  assert.deepEqual(lines(`x\r\n${good('a', 5)}\r\n\r\n${good('b', 7)}`), [['a', 3, 'checked', 7], ['b', 11, 'checked', 15]]);
  assert.deepEqual(lines(`x\r\n${classic('a', 5)}\r\n\r\n${classic('b', 7)}`), [['a', 2, 'unchecked', 0], ['b', 7, 'unchecked', 0]]);
});

test('header names: UTF-8 decoded, raw bytes kept, reduced as vimbro-decode names its files', () => {
  const names = ['plain.txt', 'Übersicht.txt', '../../etc/passwd', '..\\win\\x.bin', 'C:\\DATA\\y', 'C:z', 'dir/',
    '..', '.', 'a\x01b', 'inv\u202efdp.exe', 'ctl\u0085x', ' lead and trail ', '写真.jpg'];
  const work = mkdtempSync(path.join(tmpdir(), 'vimbro-names-'));
  try {
    for (const name of names) {
      const text = nativeText(name, randomBytes(10, 1));
      const [section] = vimbro.decode(text).sections;
      assert.equal(section.name, name.trimEnd());
      assert.deepEqual(section.nameBytes, new TextEncoder().encode(name.trimEnd()));
      assert.equal(vimbro.localName(section.name), section.localName, name);
      // vimbro-decode writes the file under the reduced name, or refuses without -o.
      const folder = mkdtempSync(path.join(work, 'n-'));
      const result = run(decodeProgram, ['-'], text, folder);
      const files = readdirSync(folder);
      if (section.localName === null) {
        assert.notEqual(result.status, 0, name);
        assert.deepEqual(files, [], name);
      } else {
        assert.equal(result.status, 0, `${name}: ${result.stderr}`);
        assert.deepEqual(files, [section.localName], name);
      }
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  // A name of bytes that are not UTF-8: U+FFFD in name, the bytes in nameBytes, no local name.
  const raw = fromLatin1('+++ZQFile: f\xff.b\r\n+++ZQBegin+++\r\n1Q\r\n+++ZQEnd+++');
  const [section] = vimbro.decode(raw).sections;
  assert.equal(section.name, 'f\ufffd.b');
  assert.deepEqual(section.nameBytes, fromLatin1('f\xff.b'));
  assert.equal(section.localName, null);
  assert.equal(vimbro.printable(section.nameBytes), 'f\\xff.b');
});

// The events of a stream as comparable records; bytes events are joined, as their cuts vary.
async function streamRecords(chunks) {
  const records = [];
  for (const event of await throughStream(new vimbro.DecoderStream(), chunks)) {
    if (event.type === 'bytes') {
      assert.ok(event.bytes.length > 0);
      const last = records.at(-1);
      if (last?.type === 'bytes') last.bytes = Buffer.concat([last.bytes, event.bytes]);
      else records.push({ type: 'bytes', bytes: Buffer.from(event.bytes) });
    } else if (event.type === 'start') {
      records.push({ type: 'start', name: event.name, localName: event.localName, line: event.line });
    } else {
      records.push(event);
    }
  }
  return records;
}

test('DecoderStream gives the same events for every chunking of strings and of bytes', async () => {
  const next = random(23);
  const texts = [
    `Subject: x\r\n\r\n${good('one.bin', 5000)}\r\n${good('Übersicht', 300)}\n`,
    ...damaged.map(([, body]) => `${good('before', 52)}\r\n${body}`),
    `${good('ü', 10)}\r\n写真 and 😀 around\r\n${good('😀.bin', 200)}`,
  ];
  for (const text of texts) {
    const expected = await streamRecords([text]);
    const { sections, faults } = vimbro.decode(text);
    // The stream's sections and faults are decode()'s.
    assert.deepEqual(expected.filter((r) => r.type === 'fault').map((r) => r.fault), faults);
    assert.deepEqual(expected.filter((r) => r.type === 'start').map((r) => r.name).filter((n) =>
      sections.some((s) => s.name === n)), sections.map((s) => s.name));
    const bytes = new TextEncoder().encode(text);
    for (const longest of [1, 2, 3, 69, 70, 71, 5000]) {
      if (longest < 3 && text.length > 20000) continue;
      assert.deepEqual(await streamRecords(pieces(text, next, longest)), expected, `strings up to ${longest}`);
      assert.deepEqual(await streamRecords(pieces(bytes, next, longest)), expected, `bytes up to ${longest}`);
      // Strings and bytes mixed (a text in ASCII, where both are the same characters).
      if (/^[\0-\x7f]*$/.test(text)) {
        const mixed = pieces(bytes, next, longest).map((p, i) => (i % 2 ? p : latin1(p)));
        assert.deepEqual(await streamRecords(mixed), expected, `mixed up to ${longest}`);
      }
    }
  }
});

test('a text of a surrogate pair cut between two string chunks keeps its character', async () => {
  const text = `${good('😀.bin', 20)}`;
  const cut = text.indexOf('\ude00');
  const records = await streamRecords([text.slice(0, cut), text.slice(cut)]);
  assert.equal(records[0].name, '😀.bin');
  assert.equal(records.at(-1).type, 'end');
});

test("a section's check: checked with the line of its trailer, not checked without the envelope, unknown for a trailer of a later kind", async () => {
  const bytes = randomBytes(100, 77);
  const checked = latin1(nativeText('c.bin', bytes));
  const unchecked = latin1(nativeText('c.bin', bytes, ['--no-check']));
  // A trailer whose own check holds, of a kind this version does not know (no xxh128 field).
  const unknown = `${unchecked}\r\n+++ZQCheck: size 3 blake3 0123 name 00000000 ~d1e08d70\r\n`;
  for (const [text, check, checkLine] of [[checked, 'checked', 7], [unchecked, 'unchecked', 0], [unknown, 'unknown', 6],
    [`a\r\nb\r\n${checked}`, 'checked', 9], [checked.replaceAll('\r\n', '\n'), 'checked', 7]]) {
    const decoded = vimbro.decode(text);
    assert.deepEqual(decoded.faults, []);
    assert.deepEqual(decoded.sections.map((s) => [s.check, s.checkLine]), [[check, checkLine]], check);
    assert.deepEqual(decoded.sections[0].bytes, bytes);
    assert.deepEqual(packageCheck(decoded), pick(nativeCheck(fromLatin1(text))), check);
    const ends = (await throughStream(new vimbro.DecoderStream(), [text])).filter((e) => e.type === 'end');
    assert.deepEqual(ends.map(({ check: c, checkLine: l }) => [c, l]), [[check, checkLine]], `${check}: the end event`);
  }
});

test("a stream hands out a section's bytes before its end says whether they were checked; a fault in its place means: drop them", async () => {
  const bytes = randomBytes(3001, 78);
  const lines = latin1(nativeText('lost.bin', bytes)).split('\r\n');
  lines.splice(9, 1);
  const text = lines.join('\r\n');
  const events = await throughStream(new vimbro.DecoderStream(), [text]);
  assert.deepEqual([...new Set(events.map((e) => e.type))], ['start', 'bytes', 'fault']);
  const given = events.filter((e) => e.type === 'bytes').reduce((sum, e) => sum + e.bytes.length, 0);
  const { fault } = events.at(-1);
  assert.equal(BigInt(given), fault.decodedSize, 'the bytes decoded were given');
  assert.deepEqual([fault.problem, fault.decodedSize, fault.encodedSize], ['sizeMismatch', 2950n, 3001n]);
  // decode() gives only the sections that ended.
  const decoded = vimbro.decode(text);
  assert.deepEqual(decoded.sections, []);
  assert.deepEqual(decoded.faults, [fault]);
});

test('a body line that does not fit the cut of its section: its width, with the words of vimbro-decode', () => {
  const text = latin1(nativeText('cut.bin', randomBytes(3001, 79)));
  const { lines } = damage(linesOf(text), 'fold 60');
  lines[9].text += '0';
  const damaged = textOf(lines);
  const decoded = vimbro.decode(damaged);
  assert.deepEqual(decoded.faults.map((f) => [f.problem, f.line, f.detail, f.width]), [['badCutLine', 10, 61, 60]]);
  assert.deepEqual(packageCheck(decoded), pick(nativeCheck(fromLatin1(damaged))));
});

test("the problems are the module's, and index.d.ts types every one in their order", () => {
  const { problems } = vimbro.format;
  assert.ok(Object.isFrozen(problems) && problems.length >= 24, `${problems.length} problems`);
  assert.deepEqual(problems.slice(0, 2), ['badCharacter', 'badLineLength']);
  assert.equal(new Set(problems).size, problems.length);
  const types = readFileSync(path.join(packageDir, 'index.d.ts'), 'utf8');
  const union = types.match(/export type Problem =([^;]*);/)[1];
  assert.deepEqual([...union.matchAll(/'([a-zA-Z]+)'/g)].map((m) => m[1]), [...problems]);
  // Every fault that decode.test.mjs makes names one of them.
  for (const [problem] of damaged) assert.ok(problems.includes(problem), problem);
});
