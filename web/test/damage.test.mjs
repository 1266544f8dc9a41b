// The package's decoder against the table of damaged texts that every receiver is held to
// (tests/damage/table.txt): each row's text, made by vimbro-encode and damaged as the row says,
// through decode() as a string and as bytes and through DecoderStream in random chunks of both.
// A fault row gives its one fault, at its line, in vimbro-decode's words, and no section for what
// it damaged while every other section comes whole; a row of checks gives every file exact, each
// with its check.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { damage, linesOf, readTable, textOf } from './damage.mjs';
import { encodeProgram, fromLatin1, latin1, nativeCheck, packageCheck, pieces, random, run, throughStream, vimbro } from './helpers.mjs';

const table = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'damage', 'table.txt');

// The files of the table: (7 i + n) mod 256 for i from 0, in a file of n bytes.
const fileBytes = (size) => Uint8Array.from({ length: size }, (_, i) => (7 * i + size) % 256);
const files = { 'damage.bin': 3001, 'damage-1.bin': 100, 'damage-2.bin': 200, 'damage-3.bin': 300 };

// What vimbro-encode writes for the files, named as given, in a folder of their own.
function encoded(folder, names, options = []) {
  const result = run(encodeProgram, [...options, ...names], undefined, folder);
  if (result.status !== 0) throw new Error(`vimbro-encode ${names.join(' ')}: ${result.stderr}`);
  return latin1(new Uint8Array(result.stdout.buffer, result.stdout.byteOffset, result.stdout.length));
}

// The bases as the table's header describes them: their text and their sections, each with its
// file, its lines in the text, its place in its run and whether it stands in an envelope.
function makeBases() {
  const folder = mkdtempSync(path.join(tmpdir(), 'vimbro-damage-'));
  try {
    for (const [name, size] of Object.entries(files)) writeFileSync(path.join(folder, name), fileBytes(size));
    const single = encoded(folder, ['damage.bin']);
    const three = encoded(folder, ['damage-1.bin', 'damage-2.bin', 'damage-3.bin']);
    const alone = encoded(folder, ['damage-1.bin']);
    const classic = encoded(folder, ['--no-check', 'damage-1.bin']);
    const section = (name, from, to, place = 1, of = 1, checked = true) => ({ name, bytes: fileBytes(files[name]), from, to, place, of, checked });
    const bases = {
      single: { text: single, sections: [section('damage.bin', 1, 64)] },
      three: {
        text: three,
        sections: [section('damage-1.bin', 1, 7, 1, 3), section('damage-2.bin', 8, 16, 2, 3), section('damage-3.bin', 17, 27, 3, 3)],
      },
      pair: { text: single + alone, sections: [section('damage.bin', 1, 64), section('damage-1.bin', 65, 71)] },
      // A classic text ends at its end marker: a line end parts it from the next text.
      mixed: {
        text: `${classic}\r\n${single}`,
        sections: [section('damage-1.bin', 1, 5, 1, 1, false), section('damage.bin', 6, 69)],
      },
      // Its repair data follows the trailer, to line 81.
      repaired: { text: encoded(folder, ['damage.bin'], ['-r', '20']), sections: [section('damage.bin', 1, 64)], lines: 81 },
    };
    // Each section stands at the lines the header gives: prelude, header, begin ... end marker,
    // trailer (or header to end marker, without the envelope), and nothing else is in the text.
    for (const [base, { text, sections, lines: count }] of Object.entries(bases)) {
      const lines = linesOf(text);
      assert.equal(lines.length, count ?? sections.at(-1).to, `${base}: its lines`);
      for (const s of sections) {
        const head = s.checked ? [lines[s.from - 1].text, lines[s.from].text] : [null, lines[s.from - 1].text];
        if (s.checked) assert.match(head[0], /^\+\+\+ZQText: .* section \d+\/\d+( repair \d+)? ~[0-9a-f]{8}$/, `${base}: the prelude of ${s.name}`);
        assert.equal(head[1], `+++ZQFile: ${s.name}`, `${base}: the header of ${s.name}`);
        const end = s.checked ? lines[s.to - 2].text : lines[s.to - 1].text;
        assert.equal(end, '+++ZQEnd+++', `${base}: the end marker of ${s.name}`);
        if (s.checked)
          assert.match(lines[s.to - 1].text, new RegExp(`^\\+\\+\\+ZQCheck: size ${s.bytes.length} `), `${base}: the trailer of ${s.name}`);
      }
    }
    return bases;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A stream's events as decode() gives its result: the sections that ended, and the faults. The
// bytes of a section that a fault ends are dropped, as the package's README says to.
async function throughDecoderStream(chunks) {
  const sections = [];
  const faults = [];
  let open = null;
  for (const event of await throughStream(new vimbro.DecoderStream(), chunks)) {
    if (event.type === 'start') {
      assert.equal(open, null, 'a start inside a section');
      const { type, ...start } = event;
      open = { ...start, parts: [] };
    } else if (event.type === 'bytes') {
      open.parts.push(event.bytes);
    } else if (event.type === 'end') {
      const { parts, ...start } = open;
      const rebuilt = event.rebuilt === undefined ? {} : { rebuilt: event.rebuilt };
      sections.push({ ...start, bytes: Buffer.concat(parts), repairs: event.repairs, check: event.check, checkLine: event.checkLine, ...rebuilt });
      open = null;
    } else if (event.type === 'rebuild') {
      // A section rebuilt from its repair data: its faults are no longer faults.
      if (event.outcome === 'rebuilt')
        for (let i = faults.length - 1; i >= 0; --i) if (faults[i].line >= event.line - 1 && faults[i].line <= event.lastLine) faults.splice(i, 1);
    } else {
      assert.equal(event.type, 'fault');
      faults.push(event.fault);
      open = null;
    }
  }
  return { sections, faults };
}

// The fields of a fault beyond problem, line, detail and message, by problem.
const moreFields = { badCutLine: ['width'], sizeMismatch: ['decodedSize', 'encodedSize'], sectionsMissing: ['firstMissing', 'lastMissing', 'sectionCount'] };

test('every row of the damage table: its one fault or its checks, by decode() and DecoderStream, in the words of vimbro-decode', { timeout: 300000 }, async (t) => {
  const bases = makeBases();
  const rows = readTable(table);
  assert.ok(rows.length >= 40, `${rows.length} rows`);
  const next = random(2024);
  const problems = new Set();
  for (const { row, base, damage: steps, expect } of rows) {
    const what = `row ${row}: ${base} ${steps || '(undamaged)'}`;
    const { text: baseText, sections } = bases[base];
    assert.ok(sections, `${what}: a base the table's header describes`);
    const { lines, damaged } = damage(linesOf(baseText), steps);
    const bytes = fromLatin1(textOf(lines));
    const string = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
    assert.deepEqual(new TextEncoder().encode(string), bytes, `${what}: the string holds the text exactly`);
    // The origin of the text's line n (from 1) in the base.
    const origin = (n) => lines[n - 1]?.origin;

    const fault = expect.match(/^([a-zA-Z]+) (\d+)$/);
    let wanted;
    if (fault) {
      // The section the damage fell on; all others come whole.
      const hit = sections.filter((s) => [...damaged].some((line) => line >= s.from && line <= s.to));
      assert.equal(hit.length, 1, `${what}: the damage falls on one section`);
      wanted = { survivors: sections.filter((s) => s !== hit[0]), checks: null, problem: fault[1], line: Number(fault[2]), hit: hit[0] };
      problems.add(fault[1]);
    } else {
      const checks = expect.split(' ');
      assert.equal(checks.length, sections.length, `${what}: a check for each section`);
      assert.ok(checks.every((c) => c === 'checked' || c === 'unchecked'), `${what}: ${expect}`);
      wanted = { survivors: sections, checks };
    }

    const native = nativeCheck(bytes);
    const results = [
      ['decode() of the string', vimbro.decode(string)],
      ['decode() of the bytes', vimbro.decode(bytes)],
      ['DecoderStream, bytes in chunks of 1 to 7', await throughDecoderStream(pieces(bytes, next, 7))],
      ['DecoderStream, bytes in chunks of 1 to 500', await throughDecoderStream(pieces(bytes, next, 500))],
      ['DecoderStream, strings in chunks of 1 to 90', await throughDecoderStream(pieces(string, next, 90))],
    ];
    for (const [how, { sections: got, faults }] of results) {
      const where = `${what}, ${how}`;
      assert.deepEqual(
        got.map((s) => [s.name, s.bytes.length]),
        wanted.survivors.map((s) => [s.name, s.bytes.length]),
        `${where}: the sections`,
      );
      got.forEach((s, i) => {
        const w = wanted.survivors[i];
        assert.ok(Buffer.compare(s.bytes, w.bytes) === 0, `${where}: the bytes of ${w.name}`);
        assert.equal(origin(s.line), w.checked ? w.from + 1 : w.from, `${where}: the line of the header of ${w.name}`);
        const check = wanted.checks ? wanted.checks[i] : w.checked ? 'checked' : 'unchecked';
        assert.equal(s.check, check, `${where}: the check of ${w.name}`);
        // A section rebuilt from its repair data was not checked by its trailer, but by the repair data's check value.
        if (s.rebuilt !== undefined) assert.equal(s.checkLine, 0, `${where}: no trailer's line for rebuilt ${w.name}`);
        else if (check === 'checked') assert.equal(origin(s.checkLine), w.to, `${where}: the line of the trailer of ${w.name}`);
        else assert.equal(s.checkLine, 0, `${where}: no line of a trailer for ${w.name}`);
      });
      if (!fault) {
        assert.deepEqual(faults, [], `${where}: no fault`);
        continue;
      }
      assert.equal(faults.length, 1, `${where}: one fault, not ${JSON.stringify(faults.map((f) => f.message))}`);
      const [f] = faults;
      assert.equal(f.problem, wanted.problem, `${where}: the problem (${f.message})`);
      assert.equal(f.line, wanted.line, `${where}: the line of the fault`);
      assert.deepEqual(Object.keys(f).sort(), ['detail', 'line', 'message', 'problem', ...(moreFields[f.problem] ?? [])].sort(), `${where}: the fields`);
      if (f.problem === 'sizeMismatch') {
        assert.equal(f.encodedSize, BigInt(wanted.hit.bytes.length), `${where}: the size encoded`);
        assert.ok(typeof f.decodedSize === 'bigint' && f.decodedSize !== f.encodedSize, `${where}: the size decoded`);
        assert.ok(f.message.includes(`${f.decodedSize} `) && f.message.includes(`${f.encodedSize} `), `${where}: both sizes in ${f.message}`);
      }
      if (f.problem === 'sectionsMissing') {
        const place = BigInt(wanted.hit.place);
        assert.deepEqual([f.firstMissing, f.lastMissing, f.sectionCount], [place, place, BigInt(wanted.hit.of)], `${where}: the sections missing`);
      }
    }
    // vimbro-decode says the same of the same text: the same sections and checks, the same fault
    // in the same words, and its status.
    const [, first] = results[0];
    assert.deepEqual(packageCheck(first), { sections: native.sections, repairs: native.repairs, faults: native.faults }, `${what}: what vimbro-decode -c says`);
    assert.equal(native.status, fault ? 1 : 0, `${what}: vimbro-decode's status`);
    // A quoted or cut text is one: vimbro-decode names what it undid.
    // (A section rebuilt from its repair data is listed in the words of its rebuild.)
    if (/quote|fold/.test(steps) && !fault && first.sections.every((s) => s.rebuilt === undefined))
      assert.ok(native.repairs.length > 0 && native.repairs.every((r) => /quoted|indented|cut/.test(r)), `${what}: repairs ${native.repairs}`);
    // Each way gives the same, every field of every fault included.
    for (const [how, result] of results.slice(1))
      assert.deepEqual(
        { sections: result.sections.map(({ bytes, ...s }) => ({ ...s, bytes: Buffer.from(bytes) })), faults: result.faults },
        { sections: first.sections.map(({ bytes, ...s }) => ({ ...s, bytes: Buffer.from(bytes) })), faults: first.faults },
        `${what}: ${how} gives what decode() of the string gives`,
      );
  }
  // The table holds faults of the envelope: the package names each of them.
  for (const problem of problems) assert.ok(vimbro.format.problems.includes(problem), problem);
  assert.ok(problems.size >= 10, `${problems.size} problems in the table`);
  t.diagnostic(`${rows.length} rows, ${problems.size} problems`);
});
