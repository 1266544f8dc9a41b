// Files sent in parts (vimbro-encode --part-size), joined by every receiver of the package against
// vimbro-decode -c: decode() of the texts in any order, as one text or several, DecoderStream in
// any chunking, DecoderStreams that share a PartsJoiner; parts doubled, missing, rebuilt from
// their parity, damaged, of two files at once or of another file of the same name.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import {
  concat, decodeProgram, encodeProgram, fromLatin1, latin1, nativeText, packageCheck, random, randomBytes, run, throughStream,
  vimbro,
} from './helpers.mjs';

const folder = mkdtempSync(path.join(tmpdir(), 'vimbro-parts-'));
process.on('exit', () => rmSync(folder, { recursive: true, force: true }));
let made = 0;

// The texts of the parts that vimbro-encode writes for bytes under name, in the order of their
// numbers.
function partTexts(name, bytes, partSize, percent = 0) {
  const dir = path.join(folder, `made-${++made}`);
  const out = path.join(dir, 'out');
  run('mkdir', ['-p', out]);
  writeFileSync(path.join(dir, name), bytes);
  const args = [`--part-size=${partSize}`, ...(percent > 0 ? ['-r', String(percent)] : []), '-o', 'out', name];
  const result = run(encodeProgram, args, undefined, dir);
  if (result.status !== 0) throw new Error(`vimbro-encode: ${result.stderr}`);
  const names = readdirSync(out).sort();
  return names.map((file) => new Uint8Array(readFileSync(path.join(out, file))));
}

const shuffled = (list, seed) => {
  const next = random(seed);
  const copy = [...list];
  for (let i = copy.length - 1; i > 0; --i) {
    const j = next() % (i + 1);
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
};

// A text's lines (the last one empty: the text ends in a line end) and back; a part's text without
// its second section (its parity).
const linesOf = (text) => latin1(text).split('\r\n');
const textOf = (lines) => fromLatin1(lines.join('\r\n'));
const withoutParity = (text) => {
  const lines = linesOf(text);
  const second = lines.findIndex((line, i) => i > 0 && line.startsWith('+++ZQText:'));
  return textOf([...lines.slice(0, second), '']);
};

// What vimbro-decode -c says of the texts, each a file of its own (g01.vim, ...), in that order:
// each file joined or not, by name, in the words after its name, and every other line it tells
// ("g02.vim:5: ...").
function nativeJoin(texts) {
  const dir = mkdtempSync(path.join(folder, 'native-'));
  const names = texts.map((text, i) => {
    const name = `g${String(i + 1).padStart(2, '0')}.vim`;
    writeFileSync(path.join(dir, name), text);
    return name;
  });
  const result = run(decodeProgram, ['-c', ...names], undefined, dir);
  const joined = [];
  for (const line of result.stdout.toString('latin1').split('\n')) {
    const found = line.match(/^([^:]+): [\d,]+ bytes?, checked, ([\d,]+ (?:of [\d,]+ )?parts joined.*)$/);
    if (found) joined.push({ name: found[1], message: found[2] });
  }
  const told = [];
  for (const line of result.stderr.toString('latin1').split('\n').filter(Boolean)) {
    const where = line.match(/^vimbro-decode: (g\d+\.vim:\d+: .*)$/);
    const file = line.match(/^vimbro-decode: ([^:]+): (.*)$/);
    if (where) told.push(where[1]);
    else if (file) joined.push({ name: file[1], message: file[2] });
    else throw new Error(`vimbro-decode said ${JSON.stringify(line)}`);
  }
  return { joined, told, status: result.status };
}

// A receiver's result, made comparable: the files ordered by what they say (a stream gives them
// as they are joined), each part they refused without its line, and the sections and faults with
// or without their lines (which are those of one text, or of each of several).
const fileSummary = (f) => ({
  name: f.name, localName: f.localName, outcome: f.outcome, parts: f.parts, missing: f.missing, spare: f.spare,
  message: f.message, refused: f.refused.map(({ part, parity, message }) => ({ part, parity, message })), bytes: f.bytes,
});
const fileKey = (f) => `${f.name}\n${f.outcome}\n${f.message}`;
function comparable(result, lines = true) {
  const where = (item) => (lines ? { line: item.line, text: item.text } : {});
  return {
    files: (result.files ?? []).map(fileSummary).sort((a, b) => (fileKey(a) < fileKey(b) ? -1 : fileKey(a) > fileKey(b) ? 1 : 0)),
    sections: result.sections.map((s) => ({ name: s.name, bytes: s.bytes, ...where(s) })),
    faults: result.faults.map((f) => ({ problem: f.problem, message: f.message, ...where(f) })),
  };
}

// decode()'s result from DecoderStreams' events: groups of { events, text } (text: the index of
// the text each stream read, undefined for one text or a PartsJoiner's finish()). A joined file's
// bytes are those of the section just before its 'join'; a fault whose file was joined, in any
// group, is left out.
function fromEvents(groups) {
  const isJoined = (e) => e.type === 'join' && (e.outcome === 'whole' || e.outcome === 'rebuilt');
  const isRebuilt = (e) => e.type === 'join' && e.outcome === 'rebuilt';
  const answered = new Set(groups.flatMap((g) => g.events).filter(isRebuilt).map((e) => e.id));
  const result = { sections: [], faults: [], files: [] };
  // (The files of all groups: a 'refused' may come in a later one than its file's 'join'.)
  for (const { events, text } of groups) {
    // (A fault that the package says came from another text, told with its file, keeps its text.)
    const tagged = (item) => (text === undefined ? item : { text, ...item });
    let open = null;
    let joined = null;
    for (const event of events) {
      if (event.type === 'start') {
        open = { start: event, chunks: [] };
      } else if (event.type === 'bytes') {
        open.chunks.push(event.bytes);
      } else if (event.type === 'end') {
        const { type, ...start } = open.start;
        const bytes = concat(open.chunks);
        open = null;
        if (event.joined === undefined) {
          result.sections.push(tagged({ ...start, bytes }));
          continue;
        }
        assert.equal(start.line, 0, 'a joined file stands at no line');
        assert.deepEqual([event.check, event.checkLine, event.line], ['checked', 0, 0]);
        joined = { bytes, words: event.joined, name: start.name };
      } else if (event.type === 'fault') {
        assert.ok(event.partOf === null || Number.isInteger(event.partOf), 'partOf is an id or null');
        open = null;
        if (!answered.has(event.partOf)) result.faults.push(tagged(event.fault));
      } else if (event.type === 'join') {
        const { type, id, ...file } = event;
        assert.equal(joined !== null, isJoined(event), `${file.name}: its section comes just before its 'join' when it was joined`);
        if (joined) {
          assert.deepEqual([joined.words, joined.name], [file.message, file.name]);
          file.bytes = joined.bytes;
        }
        joined = null;
        result.files.push({ ...file, id });
      } else if (event.type === 'refused') {
        // After its file's 'join': one of its files' refused parts.
        const { type, id, name, nameBytes, ...refused } = event;
        const file = result.files.find((f) => f.id === id);
        assert.ok(file, "a 'refused' comes after its file's 'join'");
        assert.deepEqual([name, nameBytes], [file.name, file.nameBytes]);
        file.refused = [...file.refused, refused];
      }
    }
  }
  for (const file of result.files) delete file.id;
  return result;
}

// Text in chunks of 1 to longest bytes, drawn from seed.
function chunked(text, seed, longest) {
  const next = random(seed);
  const chunks = [];
  for (let at = 0; at < text.length; ) {
    const size = Math.min(1 + (next() % longest), text.length - at);
    chunks.push(text.subarray(at, at + size));
    at += size;
  }
  return chunks;
}

// Every receiver on the texts in this order, all giving the same: decode() of them as several
// texts (bytes and strings) and as one, a DecoderStream of the one in chunks of every size, and a
// DecoderStream a text into one PartsJoiner. What decode() gives of the several texts. cut: a
// text lacks sections of its run, which only the faults of each text alone show.
async function everyReceiver(texts, what, { cut = false } = {}) {
  const several = vimbro.decode(texts);
  const whole = concat(texts);
  const one = vimbro.decode(whole);
  const asOne = (result) => ({ ...comparable(result, false), faults: cut ? null : comparable(result, false).faults });
  assert.deepEqual(asOne(one), asOne(several), `${what}: one text and several`);
  assert.deepEqual(comparable(vimbro.decode(texts.map(latin1))), comparable(several), `${what}: several strings`);
  for (const [seed, longest] of [[1, 7], [2, 100], [3, 5000], [4, 1 << 20]]) {
    const events = await throughStream(new vimbro.DecoderStream(), chunked(whole, seed, longest));
    assert.deepEqual(comparable(fromEvents([{ events }])), comparable(one), `${what}: a stream in chunks of up to ${longest} bytes`);
  }
  const joiner = new vimbro.PartsJoiner();
  const groups = [];
  for (const [text, bytes] of texts.entries())
    groups.push({ text, events: await throughStream(new vimbro.DecoderStream({ joiner }), chunked(bytes, text + 10, 3000)) });
  groups.push({ events: joiner.finish() });
  assert.deepEqual(comparable(fromEvents(groups)), comparable(several), `${what}: a stream a text into one PartsJoiner`);
  return several;
}

// The file named in the case as vimbro-decode -c joins it, and the lines it tells beside.
function nativeFile(native, name) {
  const its = native.joined.filter((j) => j.name === name);
  assert.equal(its.length, 1, `vimbro-decode -c names ${name} once: ${JSON.stringify(native)}`);
  return its[0].message;
}

// Which parts the receiver is given (each a part's number, from 1, in the order given; a number
// twice: the part twice) of a file of size bytes in parts of partSize, with percent parity.
const every = (n) => Array.from({ length: n }, (_, i) => i + 1);
// (-1: the last part.)
const numbered = (parts, n) => parts.map((part) => (part === -1 ? n : part));
const without = (...lost) => (n) => every(n).filter((part) => !numbered(lost, n).includes(part));
const cases = [
  { what: 'every part', size: 20000, partSize: 3000, percent: 0, give: every, outcome: 'whole', missing: [] },
  { what: 'every part, one of them twice', size: 20000, partSize: 3000, percent: 0, give: (n) => [...every(n), 2], outcome: 'whole', missing: [] },
  { what: 'one part missing', size: 20000, partSize: 3000, percent: 0, give: without(3), outcome: 'missing', missing: [3] },
  { what: 'two parts missing, the last one of them', size: 20000, partSize: 3000, percent: 0, give: without(2, -1), outcome: 'missing', missing: [2, -1] },
  { what: 'every part with parity', size: 20000, partSize: 3000, percent: 20, give: every, outcome: 'whole', missing: [] },
  { what: 'one part missing, rebuilt from the parity', size: 20000, partSize: 3000, percent: 20, give: without(1), outcome: 'rebuilt', missing: [1] },
  { what: 'two parts missing, rebuilt from the parity', size: 30000, partSize: 2000, percent: 20, give: without(4, 9), outcome: 'rebuilt', missing: [4, 9] },
  { what: 'the last part missing, rebuilt', size: 30000, partSize: 2000, percent: 20, give: without(-1), outcome: 'rebuilt', missing: [-1] },
  { what: 'more missing than the parity rebuilds', size: 30000, partSize: 2000, percent: 20, give: without(2, 3, 5, 7, 11, 13, 17, 19, 23, 29), outcome: 'beyond', missing: [2, 3, 5, 7, 11, 13, 17, 19, 23, 29] },
];

test('parts in any order, doubled, missing or rebuilt: the file or what is missing, as vimbro-decode -c says', { timeout: 600000 }, async () => {
  for (const [index, c] of cases.entries()) {
    const bytes = randomBytes(c.size, 100 + index);
    const texts = partTexts('photo.jpg', bytes, c.partSize, c.percent);
    const n = texts.length;
    assert.ok(n >= (c.partSize === 2000 ? 12 : 7), `${c.what}: ${n} parts`);
    const missing = numbered(c.missing, n);
    const given = c.give(n).map((part) => texts[part - 1]);
    for (const seed of [1, 2, 3]) {
      const order = shuffled(given, seed * 31 + index);
      const what = `${c.what} (order ${seed})`;
      const decoded = await everyReceiver(order, what);
      assert.deepEqual(decoded.sections, [], what);
      assert.deepEqual(decoded.faults, [], what);
      assert.equal(decoded.files.length, 1, what);
      const [file] = decoded.files;
      assert.deepEqual([file.name, file.localName, file.outcome, file.parts, file.missing, file.refused],
        ['photo.jpg', 'photo.jpg', c.outcome, n, missing, []], what);
      if (c.outcome === 'whole' || c.outcome === 'rebuilt') assert.deepEqual(file.bytes, bytes, what);
      else assert.equal(file.bytes, undefined, what);
      // The words, and which parts, as vimbro-decode -c says them.
      const native = nativeJoin(order);
      assert.equal(file.message, nativeFile(native, 'photo.jpg'), what);
      assert.deepEqual(native.told, [], what);
      assert.equal(native.status, c.outcome === 'whole' || c.outcome === 'rebuilt' ? 0 : 1, what);
      if (c.outcome === 'missing') assert.ok(file.message.endsWith(`of ${n} missing`), file.message);
      if (c.percent > 0 && c.outcome !== 'beyond') assert.ok(file.spare >= 0 && file.message.includes('could be lost'), file.message);
    }
  }
});

test('a part without its parity section: joined, with less to spare', { timeout: 120000 }, async () => {
  const bytes = randomBytes(20000, 7);
  const texts = partTexts('photo.jpg', bytes, 3000, 20);
  const all = (await everyReceiver(texts, 'every parity section')).files[0];
  const cut = withoutParity(texts[2]);
  const order = shuffled(texts.map((text, i) => (i === 2 ? cut : text)), 5);
  const decoded = await everyReceiver(order, 'a parity section lost', { cut: true });
  const [file] = decoded.files;
  assert.deepEqual([file.outcome, file.missing], ['whole', []]);
  assert.deepEqual(file.bytes, bytes);
  // (Spare is at least that many: a parity section fewer need not lower it.)
  assert.ok(file.spare <= all.spare, `${file.spare} then ${all.spare} to spare`);
  // The text that lost its second section says so: the file is whole, but that fault is no
  // part's (it came after the part's section ended), and stays.
  const native = nativeJoin(order);
  assert.equal(file.message, nativeFile(native, 'photo.jpg'));
  assert.deepEqual(decoded.faults.map((f) => [f.problem, f.text]), [['sectionsMissing', order.indexOf(cut)]]);
  assert.deepEqual(native.told, decoded.faults.map((f) => `g${String(f.text + 1).padStart(2, '0')}.vim:${f.line}: ${f.message}`));
});

const gName = (text) => `g${String(text + 1).padStart(2, '0')}.vim`;
const told = (decoded) => [
  ...decoded.faults.map((f) => `${gName(f.text)}:${f.line}: ${f.message}`),
  ...(decoded.files ?? []).flatMap((file) => file.refused.map((r) => `${gName(r.text)}:${r.line}: ${r.message}`)),
].sort();

test('the parts of two files interleaved among other sections, and a part of another file of the same name', { timeout: 300000 }, async () => {
  const a = randomBytes(15000, 21);
  const b = randomBytes(12000, 22);
  const aTexts = partTexts('a.bin', a, 2500, 0);
  const bTexts = partTexts('b.bin', b, 2500, 20);
  const note = nativeText('note.txt', randomBytes(300, 23));
  const mixed = [];
  for (let i = 0; i < Math.max(aTexts.length, bTexts.length); ++i) mixed.push(...[aTexts[i], bTexts[i]].filter(Boolean));
  mixed.splice(3, 0, note);
  for (const [seed, order] of [[0, mixed], [1, shuffled(mixed, 41)], [2, shuffled(mixed, 42)]]) {
    const what = `two files, order ${seed}`;
    const decoded = await everyReceiver(order, what);
    assert.deepEqual(decoded.sections.map((s) => [s.name, s.text]), [['note.txt', order.indexOf(note)]], what);
    assert.deepEqual(decoded.faults, [], what);
    // In the order their first parts came.
    const first = (texts) => Math.min(...texts.map((t) => order.indexOf(t)));
    const expected = first(aTexts) < first(bTexts) ? [['a.bin', a], ['b.bin', b]] : [['b.bin', b], ['a.bin', a]];
    assert.deepEqual(decoded.files.map((f) => [f.name, f.bytes]), expected, what);
    assert.deepEqual(decoded.files.map((f) => f.outcome), ['whole', 'whole'], what);
    const native = nativeJoin(order);
    for (const file of decoded.files) assert.equal(file.message, nativeFile(native, file.name), what);
  }

  // Another photo.jpg of the same size: its part 2 has its place, but another file's check value.
  const photo = randomBytes(15000, 24);
  const other = randomBytes(15000, 25);
  const photoTexts = partTexts('photo.jpg', photo, 2500, 0);
  const otherTexts = partTexts('photo.jpg', other, 2500, 0);
  const order = shuffled([...photoTexts, otherTexts[1]], 43);
  const decoded = await everyReceiver(order, 'a part of another photo.jpg');
  const otherFirst = order.indexOf(otherTexts[1]) < Math.min(...photoTexts.map((t) => order.indexOf(t)));
  const outcomes = otherFirst ? ['missing', 'whole'] : ['whole', 'missing'];
  assert.deepEqual(decoded.files.map((f) => [f.name, f.outcome]), outcomes.map((outcome) => ['photo.jpg', outcome]));
  const whole = decoded.files.find((f) => f.outcome === 'whole');
  const lone = decoded.files.find((f) => f.outcome === 'missing');
  assert.deepEqual(whole.bytes, photo);
  const n = photoTexts.length;
  assert.deepEqual(lone.missing, every(n).filter((part) => part !== 2));
  // vimbro-decode names both: joined, and all but part 2 missing.
  const native = nativeJoin(order);
  assert.deepEqual(native.joined.map((j) => j.message).sort(), [whole.message, lone.message].sort());
});

// Damage to one part's text (its lines, the last one empty), and where it leaves the faults.
const digitChanged = (lines) => lines.map((line, i) => (i === 4 ? (line[0] === '0' ? '1' : '0') + line.slice(1) : line));
const headerLost = (lines) => lines.filter((line, i) => i !== 1);
const strayBegin = (lines) => [...lines.slice(0, -1), '+++ZQBegin+++', ''];
const faultCases = [
  // answered: the fault is left out; native: vimbro-decode tells the same lines.
  { what: 'a digit changed', percent: 0, damage: digitChanged, lose: [], outcome: 'missing', answered: false, native: true },
  { what: 'a digit changed, rebuilt', percent: 20, damage: digitChanged, lose: [], outcome: 'rebuilt', answered: true, native: true },
  { what: 'a header lost', percent: 0, damage: headerLost, lose: [], outcome: 'missing', answered: false, native: true },
  { what: 'a header lost, rebuilt', percent: 20, damage: headerLost, lose: [], outcome: 'rebuilt', answered: true, native: true },
  // A file whose parts all came whole keeps the faults: they concern a copy of a part.
  { what: 'a part doubled, one copy damaged', percent: 0, damage: digitChanged, copy: true, lose: [], outcome: 'whole', answered: false, native: true },
  // After the part's section ended: no part's fault, whatever becomes of the file.
  { what: 'a stray begin line after a part', percent: 0, damage: strayBegin, lose: [], outcome: 'whole', answered: false, native: true },
  { what: 'a stray begin line after a part, another rebuilt', percent: 20, damage: strayBegin, lose: [5], outcome: 'rebuilt', answered: false, native: true },
];

test("the faults of a file's parts are left out when it is rebuilt all the same, and stay when it is not", { timeout: 300000 }, async () => {
  for (const [index, c] of faultCases.entries()) {
    const bytes = randomBytes(18000, 200 + index);
    const texts = partTexts('photo.jpg', bytes, 3000, c.percent);
    const damaged = textOf(c.damage(linesOf(texts[2])));
    const rest = texts.filter((_, i) => i !== 2 && !c.lose.includes(i + 1));
    if (c.copy) rest.push(texts[2]);
    // The damaged part first (its fault before any part of its file), and last.
    for (const order of [[damaged, ...shuffled(rest, index)], [...shuffled(rest, index + 1), damaged]]) {
      const what = `${c.what}, damaged part ${order[0] === damaged ? 'first' : 'last'}`;
      const decoded = await everyReceiver(order, what);
      const [file] = decoded.files;
      assert.equal(file.outcome, c.outcome, what);
      if (c.outcome !== 'missing') assert.deepEqual(file.bytes, bytes, what);
      else assert.deepEqual(file.missing, [3], what);
      const native = nativeJoin(order);
      assert.equal(file.message, nativeFile(native, 'photo.jpg'), what);
      if (c.answered) {
        assert.deepEqual(decoded.faults, [], what);
        // Without joining, the faults are there.
        assert.ok(vimbro.decode(order, { join: false }).faults.length > 0, what);
      } else {
        assert.ok(decoded.faults.length > 0, what);
        assert.ok(decoded.faults.every((f) => f.text === order.indexOf(damaged)), what);
      }
      if (c.native) assert.deepEqual(told(decoded), native.told.sort(), what);
    }
  }
});

test('a copy of a part with other bytes is refused, and said', { timeout: 120000 }, async () => {
  // Two files of one name and size: part 2 of the one under the other's prelude passes every check
  // of its section, but not the file's.
  const photo = randomBytes(15000, 31);
  const texts = partTexts('photo.jpg', photo, 2500, 0);
  const otherTexts = partTexts('photo.jpg', randomBytes(15000, 32), 2500, 0);
  const forged = textOf([linesOf(texts[1])[0], ...linesOf(otherTexts[1]).slice(1)]);
  const refusal = { part: 2, parity: false, message: 'a part of photo.jpg with other bytes than the same part before it; not joined' };
  for (const [order, outcome] of [[[...texts, forged], 'whole'], [[forged, ...shuffled(texts, 3)], 'wrongCheck']]) {
    const decoded = await everyReceiver(order, `the forged part ${outcome === 'whole' ? 'after' : 'before'} the real one`);
    const [file] = decoded.files;
    assert.equal(file.outcome, outcome);
    assert.deepEqual(file.bytes, outcome === 'whole' ? photo : undefined);
    const refused = outcome === 'whole' ? forged : texts[1];
    assert.deepEqual(file.refused, [{ ...refusal, line: 2, text: order.indexOf(refused) }]);
    const native = nativeJoin(order);
    assert.equal(file.message, nativeFile(native, 'photo.jpg'));
    assert.deepEqual(told(decoded), native.told.sort());
    // A stream gives the file out before the forged copy comes: that copy is told after its 'join'.
    const events = (await throughStream(new vimbro.DecoderStream(), [concat(order)])).filter((e) => ['join', 'refused'].includes(e.type));
    assert.deepEqual(events.map((e) => [e.type, e.refused?.length]), outcome === 'whole' ? [['join', 0], ['refused', undefined]] : [['join', 1]]);
  }
});

test('a part that its envelope does not check is refused, and said', { timeout: 60000 }, async () => {
  const texts = partTexts('photo.jpg', randomBytes(9000, 33), 2500, 0);
  // A trailer whose own check holds, of a kind this version does not know (no xxh128 field), after
  // a prelude that announces that kind (a prelude that announces xxh128 makes any other line
  // there a lost trailer).
  const unknown = '+++ZQCheck: size 3 blake3 0123 name 00000000 ~d1e08d70';
  const announcing = (line) => {
    const fields = line.slice(0, line.lastIndexOf(' ~')).replace(' check xxh128 ', ' check blake3 ');
    // The line's own check: the low 32 bits of XXH3-64 of it, as xxhsum -H3 gives them.
    const xxh3 = execFileSync('xxhsum', ['-H3'], { input: fields }).toString().trim().split(' ').pop();
    return `${fields} ~${xxh3.slice(-8)}`;
  };
  const unchecked = textOf(
    linesOf(texts[1]).map((line) =>
      line.startsWith('+++ZQCheck:') ? unknown : line.startsWith('+++ZQText:') && line.includes(' part 2/') ? announcing(line) : line,
    ),
  );
  const order = [texts[0], unchecked, ...texts.slice(2)];
  const decoded = await everyReceiver(order, 'a part unchecked');
  const [file] = decoded.files;
  assert.deepEqual([file.outcome, file.missing, file.bytes], ['missing', [2], undefined]);
  assert.deepEqual(file.refused, [{ line: 2, text: 1, part: 2, parity: false, message: 'a part that its envelope does not check; not joined' }]);
  const native = nativeJoin(order);
  assert.equal(file.message, nativeFile(native, 'photo.jpg'));
  assert.deepEqual(told(decoded), native.told.sort());
});

test('join false: the pieces as the sections their headers name, as vimbro-decode --no-join lists them', { timeout: 120000 }, async () => {
  const bytes = randomBytes(20000, 51);
  const texts = partTexts('photo.jpg', bytes, 3000, 20);
  const whole = concat(texts);
  const decoded = vimbro.decode(whole, { join: false });
  assert.equal(decoded.files, undefined);
  const native = run(decodeProgram, ['--no-join', '-c', '-'], whole);
  assert.equal(native.status, 0);
  assert.deepEqual(packageCheck(decoded).sections, native.stdout.toString('latin1').split('\n').filter(Boolean));
  // The pieces, catenated as `cat photo.jpg.[0-9][0-9][0-9]` would, are the file.
  const pieces = decoded.sections.filter((s) => /\.\d{3}$/.test(s.name));
  assert.equal(pieces.length, texts.length);
  assert.deepEqual(concat(pieces.map((s) => s.bytes)), bytes);
  assert.deepEqual(vimbro.decode(texts, { join: false }).sections.map((s) => s.name), decoded.sections.map((s) => s.name));
  const events = await throughStream(new vimbro.DecoderStream({ join: false }), chunked(whole, 9, 4000));
  assert.deepEqual(comparable(fromEvents([{ events }])), comparable(decoded));
  assert.ok(!events.some((e) => e.type === 'join'));
});

test('a stream gives a file out as soon as its last part and parity came, and checks the copies after it', { timeout: 120000 }, async () => {
  const bytes = randomBytes(12000, 61);
  const texts = partTexts('photo.jpg', bytes, 3000, 20);
  const note = nativeText('note.txt', randomBytes(100, 62));
  const order = shuffled(texts, 4);
  const events = await throughStream(new vimbro.DecoderStream(), chunked(concat([...order, note, order[0]]), 5, 9000));
  const types = events.filter((e) => e.type !== 'bytes').map((e) => (e.type === 'start' ? `start ${e.name}` : e.type));
  assert.deepEqual(types, ['start photo.jpg', 'end', 'join', 'start note.txt', 'end']);
  // With a parity section missing, the file waits for the end of the stream.
  const cut = order.map((text, i) => (i === 0 ? withoutParity(text) : text));
  const late = await throughStream(new vimbro.DecoderStream(), chunked(concat([...cut, note]), 6, 9000));
  const lateTypes = late.filter((e) => e.type !== 'bytes' && e.type !== 'fault').map((e) => (e.type === 'start' ? `start ${e.name}` : e.type));
  assert.deepEqual(lateTypes, ['start note.txt', 'end', 'start photo.jpg', 'end', 'join']);
  assert.equal(late.at(-1).outcome, 'whole');
});

test('decoder options and PartsJoiner misuse are refused, nothing joined wrongly', { timeout: 60000 }, async () => {
  const texts = partTexts('photo.jpg', randomBytes(6000, 71), 3000, 0);
  assert.ok(texts.length >= 2);
  // A stream that must refuse: its writes and its reading both fail.
  const refusedStream = async (options, chunks) => {
    const stream = new vimbro.DecoderStream(options);
    const writer = stream.writable.getWriter();
    const reading = (async () => {
      for await (const event of stream.readable) void event;
    })();
    await Promise.all([
      assert.rejects(reading, { code: 'refused' }),
      assert.rejects((async () => {
        for (const chunk of chunks) await writer.write(chunk);
        await writer.close();
      })(), { code: 'refused' }),
    ]);
  };
  for (const options of [null, 'join', [], { join: 1 }, { joim: false }, { joiner: new vimbro.PartsJoiner() }])
    assert.throws(() => vimbro.decode(texts, options), { code: 'options' }, JSON.stringify(options));
  const joiner = new vimbro.PartsJoiner();
  for (const options of [{ joiner: {} }, { join: false, joiner }, { join: 'no' }])
    assert.throws(() => new vimbro.DecoderStream(options), { code: 'options' });
  assert.throws(() => vimbro.decode([texts[0], 5]), { code: 'type' });
  // Two streams into one joiner at once: the second refuses; once the first ended, it reads.
  const first = new vimbro.DecoderStream({ joiner });
  const firstWriter = first.writable.getWriter();
  const firstRead = (async () => {
    const out = [];
    for await (const event of first.readable) out.push(event);
    return out;
  })();
  await firstWriter.write(texts[0].subarray(0, 100));
  await refusedStream({ joiner }, [texts[1]]);
  await firstWriter.write(texts[0].subarray(100));
  await firstWriter.close();
  assert.deepEqual(await firstRead, []);
  const second = await throughStream(new vimbro.DecoderStream({ joiner }), texts.slice(1));
  assert.deepEqual(second.filter((e) => e.type === 'join').map((e) => e.outcome), ['whole']);
  assert.deepEqual(joiner.finish(), []);
  await refusedStream({ joiner }, [texts[0]]);
  assert.throws(() => joiner.finish(), { code: 'refused' });
});

test("the files being joined are freed from the module's memory, whichever way their receiver ends", { timeout: 300000 }, async () => {
  assert.equal(typeof globalThis.gc, 'function', 'this test forces collections: run node --test with --expose-gc');
  // (Node 18 runs the finalizers of what a collection found a task or two later, and a receiver
  // left behind holds its decoder and its files until then: collected twice.)
  const collect = async () => {
    for (let round = 0; round < 2; ++round) {
      globalThis.gc();
      for (let i = 0; i < 2; ++i) await new Promise((resolve) => setTimeout(resolve, 0));
    }
  };
  // A file of 200 KB, held with its parity: a hundred of them left behind would show.
  const times = 100;
  {
    const texts = partTexts('big.bin', randomBytes(200000, 81), 60000, 10);
    const whole = concat(texts);
    const half = whole.subarray(0, Math.floor(whole.length / 2));
    const failing = async (options) => {
      const stream = new vimbro.DecoderStream(options);
      const writer = stream.writable.getWriter();
      const reading = (async () => {
        for await (const event of stream.readable) void event;
      })();
      await writer.write(half);
      await Promise.all([assert.rejects(writer.write(7), { code: 'type' }), assert.rejects(reading, { code: 'type' })]);
    };
    const ways = [
      ['decode()', async () => assert.equal(vimbro.decode(texts).files[0].outcome, 'whole')],
      ['a stream to its end', async () => assert.equal((await throughStream(new vimbro.DecoderStream(), [whole])).at(-1).outcome, 'whole')],
      ['a stream that ends halfway', async () => assert.equal((await throughStream(new vimbro.DecoderStream(), [half])).at(-1).outcome, 'beyond')],
      ['a stream that fails halfway', async () => failing()],
      ['a PartsJoiner finished', async () => {
        const joiner = new vimbro.PartsJoiner();
        await throughStream(new vimbro.DecoderStream({ joiner }), [half]);
        assert.equal(joiner.finish().at(-1).outcome, 'beyond');
      }],
      ['a PartsJoiner never finished', async () => {
        const joiner = new vimbro.PartsJoiner();
        await throughStream(new vimbro.DecoderStream({ joiner }), [half]);
        await failing({ joiner });
      }],
    ];
    for (const [how, way] of ways) {
      const rounds = async () => {
        for (let i = 0; i < times; ++i) {
          await way();
          if (i % 10 === 9) await collect();
        }
      };
      await rounds();
      const before = vimbro.moduleMemory();
      await rounds();
      assert.equal(vimbro.moduleMemory(), before, `${times} times ${how} (${texts.length} parts): the module's memory did not grow`);
    }
  }
});
