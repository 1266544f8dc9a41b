// Repair data in the package against vimbro-decode: a text with lines lost, doubled, changed, its
// header or trailer damaged, is rebuilt to the same bytes with the same words as -c gives, and one
// damaged beyond the amount is refused by both, with the same faults and no bytes.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { decodeProgram, nativeText, randomBytes, run, vimbro } from './helpers.mjs';

const lines = (text) => Buffer.from(text).toString('latin1').split('\r\n');
const joined = (parts) => new Uint8Array(Buffer.from(parts.join('\r\n'), 'latin1'));

// Each damage of the text's lines (the last one is empty: the text ends in a line end), on a copy
// (Node 18 has no toSpliced() and with()).
const spliced = (l, at, count, ...added) => {
  const copy = [...l];
  copy.splice(at, count, ...added);
  return copy;
};
const replaced = (l, at, line) => spliced(l, at, 1, line);
const damages = {
  'a line lost': (l) => spliced(l, 40, 1),
  'a line doubled': (l) => spliced(l, 60, 0, l[60]),
  'a digit changed': (l) => replaced(l, 80, (l[80][5] === '0' ? '1' : '0') + l[80].slice(1)),
  'lines lost, doubled and swapped': (l) => {
    const d = spliced(spliced(l, 30, 2), 90, 0, l[92]);
    return replaced(replaced(d, 120, d[121]), 121, d[120]);
  },
  'the header cut': (l) => replaced(l, 1, l[1].slice(0, 14)),
  'the trailer changed': (l) => {
    const at = l.findIndex((line) => line.startsWith('+++ZQCheck:'));
    return replaced(l, at, l[at].replace('size ', 'size 1'));
  },
  'a burst beyond the amount': (l) => spliced(l, 20, 150),
};

test('the package rebuilds what vimbro-decode rebuilds, with the same words, and refuses the rest', () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'vimbro-rebuild-'));
  try {
    const bytes = randomBytes(20000, 77);
    const text = nativeText('photo.jpg', bytes, ['-r', '20']);
    for (const [what, damage] of Object.entries(damages)) {
      const damaged = joined(damage(lines(text)));
      writeFileSync(path.join(folder, 'damaged.vim'), damaged);
      const native = run(decodeProgram, ['-c', 'damaged.vim'], undefined, folder);
      const decoded = vimbro.decode(damaged);
      const fromString = vimbro.decode(Buffer.from(damaged).toString('latin1'));
      assert.deepEqual(fromString.rebuilds, decoded.rebuilds, `${what}: from a string`);
      if (native.status === 0) {
        assert.equal(decoded.faults.length, 0, what);
        assert.equal(decoded.sections.length, 1, what);
        assert.deepEqual(decoded.sections[0].bytes, bytes, what);
        assert.equal(decoded.sections[0].name, 'photo.jpg', what);
        assert.equal(`photo.jpg: ${decoded.sections[0].rebuilt}\n`, native.stdout.toString(), what);
        assert.equal(decoded.rebuilds[0].outcome, 'rebuilt', what);
      } else {
        assert.equal(what, 'a burst beyond the amount');
        assert.equal(decoded.sections.length, 0, what);
        assert.equal(decoded.rebuilds[0].outcome, 'beyond', what);
        // vimbro-decode tells the faults, then why the repair data cannot help: the same words.
        const told = native.stderr.toString().trim().split('\n');
        assert.deepEqual(
          decoded.faults.map((f) => `vimbro-decode: damaged.vim:${f.line}: ${f.message}`),
          told.slice(0, -1),
          what,
        );
        assert.equal(told.at(-1), `vimbro-decode: damaged.vim:2: photo.jpg: ${decoded.rebuilds[0].message}`, what);
      }
    }
    // Undamaged, nothing is rebuilt.
    const whole = vimbro.decode(text);
    assert.equal(whole.rebuilds, undefined);
    assert.deepEqual(whole.sections[0].bytes, bytes);
    assert.equal(whole.sections[0].rebuilt, undefined);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('DecoderStream rebuilds as it reads, in any chunking, what decode() rebuilds', async () => {
  const bytes = randomBytes(20000, 78);
  const text = nativeText('photo.jpg', bytes, ['-r', '20']);
  const damaged = joined(damages['lines lost, doubled and swapped'](lines(text)));
  const ruined = joined(damages['a burst beyond the amount'](lines(text)));
  for (const [input, within] of [[damaged, true], [ruined, false]]) {
    const whole = vimbro.decode(input);
    for (const chunk of [1, 70, 997, 65536]) {
      const stream = new vimbro.DecoderStream();
      const writer = stream.writable.getWriter();
      const events = [];
      const reading = (async () => {
        for await (const event of stream.readable) events.push(event);
      })();
      for (let at = 0; at < input.length; at += chunk) await writer.write(input.subarray(at, at + chunk));
      await writer.close();
      await reading;
      const rebuilds = events.filter((e) => e.type === 'rebuild').map(({ type, ...rest }) => rest);
      assert.deepEqual(rebuilds, whole.rebuilds, `${chunk}-byte chunks`);
      const ends = events.filter((e) => e.type === 'end');
      assert.equal(ends.length, within ? 1 : 0, `${chunk}-byte chunks`);
      // The faults of a section with repair data wait for its rebuild: told when it fails, never
      // when it answers them.
      assert.equal(events.some((e) => e.type === 'fault'), !within, `${chunk}-byte chunks`);
      assert.ok(!events.some((e) => e.type === 'fault' && e.repairable), 'a fault told is answered by nothing');
      if (!within) continue;
      assert.equal(ends[0].rebuilt, whole.sections[0].rebuilt);
      // The rebuilt section's bytes: those after its start, the last one.
      const start = events.findLastIndex((e) => e.type === 'start');
      const got = Buffer.concat(events.slice(start).filter((e) => e.type === 'bytes').map((e) => Buffer.from(e.bytes)));
      assert.ok(got.equals(Buffer.from(bytes)), `${chunk}-byte chunks`);
    }
  }
});
