// The offline page in Chromium, against the native programs: what it encodes is what
// vimbro-encode writes (in its envelope, or the classic text of --no-check), what it decodes is
// what went in, its sections, their checks and its faults are vimbro-decode -c's, and it reaches
// nothing outside itself. Run with `node --test test/` (see harness.mjs for its
// environment).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { createReadStream, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cut, escape, quote } from '../../test/channels.mjs';
import {
  decodeTool, downloadOf, encodeTool, launch, nativeEncode, openPage, pageUrl, runAndWait, scratch, screenshot,
} from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Every page of a test asked for nothing but itself and logged no error.
function assertSelfContained({ requests, errors }) {
  assert.deepEqual(errors, []);
  const foreign = requests.filter((url) => url !== pageUrl && !url.startsWith('data:') && !url.startsWith('blob:'));
  assert.deepEqual(foreign, [], 'the page requested more than itself');
  assert.ok(requests.includes(pageUrl));
}

// The page's text for files chosen in its encoder, through its save button.
async function encodeInPage(page, files) {
  const run = await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', files));
  assert.doesNotMatch(run.text, /could not|nothing was/, run.text);
  const saved = await downloadOf(page, () => page.click('#encode-save'));
  return { ...run, saved };
}

// What vimbro-decode says of a text saved under the name "pasted text": its messages without the
// program's name, one a line, and its exit status; under the C locale, where it writes names
// escaped, as the page does.
function nativeFaults(dir, text) {
  writeFileSync(path.join(dir, 'pasted text'), text);
  const env = { ...process.env, LC_ALL: 'C' };
  const result = spawnSync(decodeTool, ['-c', 'pasted text'], { cwd: dir, env, encoding: 'latin1' });
  const lines = result.stderr.split('\n').filter(Boolean).map((line) => line.replace(/^vimbro-decode: /, ''));
  return { lines, status: result.status, checked: result.stdout };
}

// What the page lists of the sections it decoded, as the lines of vimbro-decode -c ("NAME: N
// bytes, CHECK (REPAIRS)"), read from the words it shows: the header name, the size (exact, after
// the size in KiB or MiB), what the envelope checked and what was repaired.
function pageListing(page) {
  return page.locator('#decode-sections li.good').evaluateAll((items) => items.map((item) => {
    const header = [...item.querySelectorAll('.detail')].map((p) => p.textContent).find((t) => t.startsWith('header name: '));
    const name = header ? header.slice('header name: '.length) : item.querySelector('h3').textContent;
    const state = item.querySelector('.state').textContent;
    const [, size, check] = state.match(/^(?:.* \()?([\d,]+ bytes?)\)?, (.*)\.$/) ?? [, `?${state}`, '?'];
    const repairs = item.querySelector('.repairs')?.textContent.match(/^Changed on its way and repaired: (.*)\.$/)?.[1];
    return `${name}: ${size}, ${check}${repairs ? ` (${repairs})` : ''}\n`;
  }).join(''));
}

async function decodePasted(page, text) {
  await page.fill('#decode-text', text);
  return runAndWait(page, 'decode-status', () => page.click('#decode-button'));
}

const sha256 = (file) => new Promise((resolve, reject) => {
  const hash = createHash('sha256');
  createReadStream(file).on('data', (d) => hash.update(d)).on('end', () => resolve(hash.digest('hex'))).on('error', reject);
});

describe('encoding in the page', () => {
  test('a file chosen through the page gives exactly the text of vimbro-encode, and with the classic box that of --no-check', { timeout: 120_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    // The text the page saved and shows is vimbro-encode's for name, in its envelope or classic.
    const assertText = async (saved, name, classic) => {
      const what = `${name}${classic ? ', classic' : ''}`;
      const expected = nativeEncode(dir, [name], classic ? ['--no-check'] : []);
      assert.equal(expected.includes('+++ZQCheck: '), !classic, `${what}: vimbro-encode wrote another form`);
      assert.ok(saved.bytes.equals(expected), `${what}: the saved text differs from vimbro-encode's`);
      assert.equal(saved.name, `${name}.vim`);
      // The text shown is the same, with the text area's LF line ends.
      assert.equal(await page.inputValue('#encode-text'), expected.toString('utf8').replaceAll('\r\n', '\n'), what);
      assert.match(await page.textContent('#encode-size'), classic ? /bytes?\)? of classic text, without check lines\.$/
        : /bytes?\)? of text, each section with its check lines\.$/, what);
    };
    try {
      assert.equal(await page.isChecked('#encode-classic'), false, 'the envelope is not the default');
      // The sizes around a line's 51 bytes and a group's 3, and names the header carries as given.
      const cases = [0, 1, 2, 3, 4, 50, 51, 52, 53, 101, 102, 103, 1000, 70_000].map((n) => [`size-${n}.bin`, n]);
      cases.push(['Übersicht des Jahres.txt', 500], ['-leading dash', 7], ['quote\'s $(x) `y`.dat', 8]);
      // Each file is chosen in the form the box gives, then the box is changed, which makes its text
      // again in the other form; so half the files are chosen with the classic box ticked.
      let classic = false;
      for (const [name, size] of cases) {
        writeFileSync(path.join(dir, name), randomBytes(size));
        const { saved } = await encodeInPage(page, [path.join(dir, name)]);
        await assertText(saved, name, classic);
        classic = !classic;
        const remade = await runAndWait(page, 'encode-status', () => page.setChecked('#encode-classic', classic), 10_000);
        assert.match(remade.text, new RegExp(`^Encoded .* of ${classic ? 'classic text' : 'text'} in `), name);
        await assertText(await downloadOf(page, () => page.click('#encode-save')), name, classic);
      }
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('repair data: the text of each amount is what vimbro-encode -r writes, and the classic text offers none', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      writeFileSync(path.join(dir, 'photo.jpg'), randomBytes(20_000));
      assert.equal(await page.inputValue('#encode-repair'), '0', 'no repair data by default');
      await encodeInPage(page, [path.join(dir, 'photo.jpg')]);
      for (const percent of ['5', '20', '2']) {
        // Choosing an amount makes the text again, with that much repair data.
        const remade = await runAndWait(page, 'encode-status', () => page.selectOption('#encode-repair', percent), 10_000);
        assert.match(remade.text, new RegExp(`^Encoded .* of text with ${percent} % repair data in `), percent);
        const saved = await downloadOf(page, () => page.click('#encode-save'));
        assert.ok(saved.bytes.equals(nativeEncode(dir, ['photo.jpg'], ['-r', percent])), `${percent} %: not vimbro-encode's text`);
      }
      // The classic text has no envelope, so no repair data: the list is not offered then.
      const classic = await runAndWait(page, 'encode-status', () => page.setChecked('#encode-classic', true), 10_000);
      assert.match(classic.text, /of classic text in /);
      assert.equal(await page.isDisabled('#encode-repair'), true);
      const saved = await downloadOf(page, () => page.click('#encode-save'));
      assert.ok(saved.bytes.equals(nativeEncode(dir, ['photo.jpg'], ['--no-check'])));
      await runAndWait(page, 'encode-status', () => page.setChecked('#encode-classic', false), 10_000);
      assert.equal(await page.isDisabled('#encode-repair'), false);
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('files dropped on the encoder and a text dropped on the decoder are taken as chosen ones', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    // A drop as the browser makes it from a file manager or another window.
    const drop = async (selector, files, text) => {
      const dataTransfer = await page.evaluateHandle(([entries, plain]) => {
        const data = new DataTransfer();
        for (const [name, base64] of entries)
          data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
        if (plain !== null) data.setData('text/plain', plain);
        return data;
      }, [files.map(([name, bytes]) => [name, bytes.toString('base64')]), text]);
      await page.dispatchEvent(selector, 'drop', { dataTransfer });
    };
    try {
      const files = [['dropped one.bin', randomBytes(77)], ['dropped-two.txt', randomBytes(5)]];
      for (const [name, bytes] of files) writeFileSync(path.join(dir, name), bytes);
      await runAndWait(page, 'encode-status', () => drop('#encode', files, null));
      const saved = await downloadOf(page, () => page.click('#encode-save'));
      const expected = nativeEncode(dir, files.map(([name]) => name));
      assert.ok(saved.bytes.equals(expected), 'the dropped files give another text');

      await runAndWait(page, 'decode-status', () => drop('#decode', [], `a mail\n${expected.toString('latin1')}\nthe end\n`));
      assert.equal(await page.inputValue('#decode-text'), `a mail\n${expected.toString('latin1')}\nthe end\n`.replaceAll('\r\n', '\n'));
      const links = page.locator('#decode-sections a[download]');
      assert.equal(await links.count(), 2);
      assert.equal(await pageListing(page), files.map(([name, bytes]) => `${name}: ${bytes.length.toLocaleString('en')} bytes, checked\n`).join(''));
      for (const [index, [name, bytes]] of files.entries()) {
        const back = await downloadOf(page, () => links.nth(index).click());
        assert.equal(back.name, name);
        assert.ok(back.bytes.equals(bytes), name);
      }
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('a text too large for the page is written into a chosen file as it is made, in the form the box gives', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      // The browser's file chooser stands in for the user: it hands the page a file whose
      // writes the test can read.
      await page.evaluate(() => {
        window.showSaveFilePicker = async ({ suggestedName }) => {
          window.saved = { chunks: [], closed: false, aborted: false, name: suggestedName };
          return {
            name: suggestedName,
            createWritable: async () => ({
              write: async (chunk) => { window.saved.chunks.push(new Uint8Array(chunk)); },
              close: async () => { window.saved.closed = true; },
              abort: async () => { window.saved.aborted = true; },
            }),
          };
        };
        // As if these few kilobytes were more than the page keeps in memory.
        document.body.dataset.memoryTextBytes = '1000';
      });
      writeFileSync(path.join(dir, 'large.iso'), randomBytes(20_000));
      const asked = await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', path.join(dir, 'large.iso')));
      assert.match(asked.text, /Choose where to save it/);
      assert.equal(await page.isVisible('#encode-result'), false);
      const run = await runAndWait(page, 'encode-status', () => page.click('#encode-to-file'));
      assert.match(run.text, /^Encoded large\.iso, .* of text in large\.iso\.vim in /);
      assert.equal(await page.textContent('#encode-chosen'), 'The text in large.iso.vim holds large.iso.');
      const written = () => page.evaluate(() => ({
        name: window.saved.name, closed: window.saved.closed, aborted: window.saved.aborted,
        text: window.saved.chunks.map((c) => String.fromCharCode(...c)).join(''),
      }));
      const saved = await written();
      assert.deepEqual([saved.name, saved.closed, saved.aborted], ['large.iso.vim', true, false]);
      assert.equal(saved.text, nativeEncode(dir, ['large.iso']).toString('latin1'));

      // Chosen again, and the classic box ticked while the page waits for the file: it asks again,
      // for the classic text, and writes that.
      await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', path.join(dir, 'large.iso')));
      const classic = await runAndWait(page, 'encode-status', () => page.setChecked('#encode-classic', true), 10_000);
      assert.match(classic.text, /^The classic text of large\.iso will be about .* Choose where to save it/);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'encode-classic', 'the box lost the focus');
      const classicRun = await runAndWait(page, 'encode-status', () => page.click('#encode-to-file'));
      assert.match(classicRun.text, /^Encoded large\.iso, .* of classic text in large\.iso\.vim in /);
      const classicSaved = await written();
      assert.deepEqual([classicSaved.closed, classicSaved.aborted], [true, false]);
      assert.equal(classicSaved.text, nativeEncode(dir, ['large.iso'], ['--no-check']).toString('latin1'));
      assert.notEqual(classicSaved.text, saved.text);
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('several files give the one text of vimbro-encode FILE..., each section with its place (classic: CR LF between), which copies exactly', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    await opened.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    try {
      const names = ['one.bin', 'two.txt', 'three'];
      names.forEach((name, i) => writeFileSync(path.join(dir, name), randomBytes(100 * i + 33)));
      // Chosen in the envelope, then made again as the classic text by the box.
      for (const classic of [false, true]) {
        const what = classic ? 'classic' : 'in the envelope';
        if (classic) await runAndWait(page, 'encode-status', () => page.setChecked('#encode-classic', true), 10_000);
        else await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', names.map((name) => path.join(dir, name))));
        const saved = await downloadOf(page, () => page.click('#encode-save'));
        const expected = nativeEncode(dir, names, classic ? ['--no-check'] : []);
        // Each section in its place, or the classic sections with a CR LF between them.
        if (classic) assert.ok(expected.includes('+++ZQEnd+++\r\n+++ZQFile: two.txt\r\n'));
        else assert.ok(expected.includes('+++ZQText: check xxh128 section 2/3 '));
        assert.ok(saved.bytes.equals(expected), `${what}: the text of several files differs from vimbro-encode's`);
        assert.equal(saved.name, 'one.bin+2.vim', 'named after the first file and how many follow');
        assert.equal(await page.textContent('#encode-chosen'), 'The text holds 3 files: one.bin, two.txt and three.');
        // vimbro-decode finds the three sections in it, and checks them.
        const back = nativeFaults(dir, saved.bytes);
        assert.equal(back.status, 0, back.lines.join('\n'));
        assert.equal(back.checked, names.map((name, i) => `${name}: ${100 * i + 33} bytes, ${classic ? 'not checked' : 'checked'}\n`).join(''));

        await page.click('#encode-copy');
        await page.waitForFunction(() => /^Copied|could not/.test(document.getElementById('encode-status').textContent));
        assert.match(await page.textContent('#encode-status'), /^Copied/);
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        assert.equal(copied, expected.toString('utf8'), `${what}: the copied text is not the text, CR LF included`);
      }
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });
});

describe('decoding in the page', () => {
  test('a text with repair data that lost and doubled lines is rebuilt as vimbro-decode rebuilds it; beyond its amount, the same faults and why', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      writeFileSync(path.join(dir, 'photo.jpg'), randomBytes(20_000));
      const lines = nativeEncode(dir, ['photo.jpg'], ['-r', '20']).toString('latin1').split('\r\n');
      // Line 41 lost, line 91 doubled.
      const damaged = [...lines.slice(0, 40), ...lines.slice(41, 91), lines[90], ...lines.slice(91)].join('\r\n');
      const native = nativeFaults(dir, damaged);
      assert.equal(native.status, 0, native.lines.join('\n'));
      await decodePasted(page, damaged);
      assert.deepEqual(await page.locator('#decode-sections li.good .rebuilt').allTextContents(),
                       [`Damaged on its way and rebuilt: ${native.checked.trim().replace(/^photo\.jpg: /, '')}.`]);
      assert.equal(await page.locator('#decode-sections .fault').count(), 0);
      const saved = await downloadOf(page, () => page.click('#decode-sections a[download]'));
      assert.ok(saved.bytes.equals(readFileSync(path.join(dir, 'photo.jpg'))), 'the rebuilt file differs');
      // 150 lines lost: more than the repair data rebuilds.
      const ruined = [...lines.slice(0, 20), ...lines.slice(170)].join('\r\n');
      const nativeRuined = nativeFaults(dir, ruined);
      assert.equal(nativeRuined.status, 1);
      await decodePasted(page, ruined);
      assert.deepEqual(await page.locator('#decode-sections .fault').allTextContents(), nativeRuined.lines);
      assert.equal(await page.locator('#decode-sections a[download]').count(), 0);
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('a pasted text of three sections, one damaged, gives the two others and the fault', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      const files = [['first.bin', 1000], ['second.bin', 2000], ['../up/third.txt', 1500]];
      const originals = files.map(([, size]) => randomBytes(size));
      const texts = files.map(([name], i) => {
        writeFileSync(path.join(dir, 'in'), originals[i]);
        return spawnSync(process.env.VIMBRO_ENCODE, ['-n', name, 'in'], { cwd: dir }).stdout.toString('latin1');
      });
      // The second section's fourth body line (after its prelude, header and begin line) gets a
      // character outside "0" to "o" in column 7.
      const lines = texts[1].split('\r\n');
      assert.match(lines[0], /^\+\+\+ZQText: /);
      lines[6] = `${lines[6].slice(0, 6)}~${lines[6].slice(7)}`;
      texts[1] = lines.join('\r\n');
      const text = `From: someone\r\nSubject: three files\r\n\r\n${texts[0]}\r\nbetween the sections\r\n${texts[1]}\r\n\r\n${texts[2]}\r\n-- \r\nsignature\r\n`;

      const native = nativeFaults(dir, text);
      assert.equal(native.status, 1);
      assert.equal(native.lines.length, 1, native.lines.join('\n'));
      assert.match(native.lines[0], /^pasted text:\d+: character outside "0" to "o" in column 7$/);

      const run = await decodePasted(page, text);
      assert.match(run.text, /^2 sections decoded, 2 checked, 1 section damaged\./);
      assert.deepEqual(await page.locator('#decode-sections .fault').allTextContents(), native.lines);
      assert.equal(await pageListing(page), native.checked);
      const items = page.locator('#decode-sections li');
      assert.equal(await items.count(), 3);
      assert.match(await items.nth(1).textContent(), /second\.bin.*Damaged/);
      assert.equal(await items.nth(1).locator('a').count(), 0, 'a damaged section offers no file');

      // The two good ones download under their reduced names, with their bytes.
      const saves = page.locator('#decode-sections a[download]');
      assert.equal(await saves.count(), 2);
      for (const [index, [item, name]] of [[0, 'first.bin'], [2, 'third.txt']].map(([i, n]) => [i, [items.nth(i), n]])) {
        assert.ok((await item.textContent()).includes(`${originals[index].length.toLocaleString('en')} bytes`));
        const saved = await downloadOf(page, () => item.locator('a').click());
        assert.equal(saved.name, name);
        assert.ok(saved.bytes.equals(originals[index]), `${name}: the decoded bytes differ`);
      }
      await screenshot(page, 'decoded-light');
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('every kind of damage, of the section and of its envelope, is reported as vimbro-decode -c reports it, with no file for it', { timeout: 120_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      writeFileSync(path.join(dir, 'in'), randomBytes(200));
      for (const name of ['p1', 'p2', 'p3']) writeFileSync(path.join(dir, name), randomBytes(60));
      const encodeAs = (args) => spawnSync(process.env.VIMBRO_ENCODE, args, { cwd: dir }).stdout.toString('latin1');
      // 200 bytes in the envelope: 0 the prelude, 1 the header, 2 the begin line, 3 to 5 full body
      // lines, 6 the last body line (15 groups and a tail group of 3 digits), 7 the end marker, 8
      // the trailer, and the empty rest after its CR LF.
      const good = encodeAs(['-n', 'x.bin', 'in']);
      const lines = good.split('\r\n');
      assert.deepEqual([lines.length, lines[0].slice(0, 11), lines[7], lines[8].slice(0, 12), lines[6].length],
                       [10, '+++ZQText: ', '+++ZQEnd+++', '+++ZQCheck: ', 63]);
      // The classic text of the same: no envelope, nothing after its end marker.
      const classicLines = encodeAs(['--no-check', '-n', 'x.bin', 'in']).split('\r\n');
      // A run of three sections, one string each.
      const run = encodeAs(['p1', 'p2', 'p3']).split(/(?=\+\+\+ZQText: )/);
      assert.equal(run.length, 3);
      const join = (l) => l.join('\r\n');
      const otherDigit = (c) => (c === '0' ? '1' : '0');
      const changed = (line, at, c) => `${line.slice(0, at)}${c}${line.slice(at + 1)}`;
      // Each damage, and the words of the fault that vimbro-decode gives for it.
      const cases = [
        ['no section at all', 'just some words\r\n', /: no encoded section found$/],
        // 67 digits may read as a last body line (16 groups and a tail group), whose tail group the
        // random bytes decide.
        ['a line one character short', join([...lines.slice(0, 3), lines[3].slice(1), ...lines.slice(4)]),
          /:4: (body line of 67 characters|tail group that no encoder writes$)/],
        ['a classic text cut before its end marker', join(classicLines.slice(0, -1)), /: input ends before the end marker$/],
        ['a text cut after an end marker', join([...lines.slice(0, 8), '']), /:8: no check line after the end marker/],
        ['a header without its begin line', join([...lines.slice(0, 2), ...lines.slice(3)]), /:2: header without its begin line$/],
        ['a last line no encoder writes', join([...lines.slice(0, 6), `${lines[6]}00`, ...lines.slice(7)]), /:7: last body line of 65 characters/],
        ['a tail group with bits its bytes lack', join([...lines.slice(0, 6), `${lines[6].slice(0, -3)}o00`, ...lines.slice(7)]),
          /:7: tail group that no encoder writes$/],
        ['a header inside a section', join([...lines.slice(0, 4), lines[1], ...lines.slice(2)]), /:5: header line before the end marker/],
        ['a good section after a cut classic one', `${join(classicLines.slice(0, -1))}\r\n${good}`, /:7: envelope line before the end marker/],
        ['a body line lost', join([...lines.slice(0, 4), ...lines.slice(5)]), /:8: 149 bytes decoded, 200 encoded: a body line was lost/],
        ['a digit changed', join([...lines.slice(0, 3), changed(lines[3], 9, otherDigit(lines[3][9])), ...lines.slice(4)]),
          /:9: the bytes decoded are not the bytes encoded \(the check value differs\)/],
        ['two body lines swapped', join([...lines.slice(0, 3), lines[4], lines[3], ...lines.slice(5)]), /:9: the bytes decoded are not the bytes encoded/],
        ['the name changed', join([lines[0], '+++ZQFile: y.bin', ...lines.slice(2)]), /:9: the header name is not the one encoded/],
        ['the prelude damaged', join([changed(lines[0], 20, 'X'), ...lines.slice(1)]), /:1: envelope line damaged on the way/],
        ['the trailer damaged', join([...lines.slice(0, 8), changed(lines[8], 30, otherDigit(lines[8][30])), ...lines.slice(9)]),
          /:9: envelope line damaged on the way/],
        ['the header damaged', join([lines[0], lines[1].slice(1), ...lines.slice(2)]), /:3: begin line without a header line above it/],
        ['the end marker lost', join([...lines.slice(0, 7), ...lines.slice(8)]), /:8: envelope line before the end marker/],
        ['a check line without its section', `words\r\n${lines[8]}\r\n`, /:2: check line without the end of a section above it$/],
        ['a prelude without its section', `${lines[0]}\r\nwords\r\n`, /:1: envelope line that announces a section, without/],
        ['a section of a run lost in the middle', run[0] + run[2], /:8: section 2 of 3 missing/],
        ['the last section of a run lost', run[0] + run[1], /:14: section 3 of 3 missing/],
      ];
      for (const [what, text, words] of cases) {
        const native = nativeFaults(dir, text);
        assert.equal(native.status, 1, `${what}: vimbro-decode finds no fault`);
        assert.ok(native.lines.some((line) => words.test(line)), `${what}: vimbro-decode says ${native.lines}`);
        const decoded = await decodePasted(page, text);
        assert.match(decoded.text, /damaged|fault/, what);
        const shown = await page.locator('#decode-sections .fault').allTextContents();
        assert.deepEqual(shown, native.lines, what);
        // The sections that passed are vimbro-decode's, with their checks, and only they are offered.
        assert.equal(await pageListing(page), native.checked, what);
        const goodOnes = native.checked.split('\n').filter(Boolean).length;
        assert.equal(await page.locator('#decode-sections a[download]').count(), goodOnes, what);
        assert.equal(await page.locator('#decode-sections li.damaged a').count(), 0, `${what}: a damaged section offers a file`);
      }
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('each decoded section says what its envelope checked, in the words of vimbro-decode -c', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      const files = [['checked.bin', randomBytes(100)], ['classic.bin', randomBytes(2000)], ['later.bin', randomBytes(3)]];
      for (const [name, bytes] of files) writeFileSync(path.join(dir, name), bytes);
      // A trailer whose own check holds, of a kind this version does not know (no xxh128 field),
      // after a classic section.
      const later = `${nativeEncode(dir, ['later.bin'], ['--no-check']).toString('latin1')}\r\n` +
        '+++ZQCheck: size 3 blake3 0123 name 00000000 ~d1e08d70\r\n';
      const text = `${nativeEncode(dir, ['checked.bin']).toString('latin1')}between\r\n` +
        `${nativeEncode(dir, ['classic.bin'], ['--no-check']).toString('latin1')}\r\n${later}`;
      const native = nativeFaults(dir, text);
      assert.equal(native.status, 0, native.lines.join('\n'));
      assert.equal(native.checked, 'checked.bin: 100 bytes, checked\nclassic.bin: 2,000 bytes, not checked\n' +
                   'later.bin: 3 bytes, check of a kind this version does not know\n');
      const run = await decodePasted(page, text);
      assert.match(run.text, /^3 sections decoded, 1 checked, 1 not checked, 1 with a check of a kind this version does not know\. Read /);
      assert.equal(await page.getAttribute('#decode-status', 'class'), 'status', 'said as an error');
      assert.equal(await pageListing(page), native.checked);
      const items = page.locator('#decode-sections li');
      assert.deepEqual(await items.locator('.state').allTextContents(),
                       ['100 bytes, checked.', '2.0 KiB (2,000 bytes), not checked.', '3 bytes, check of a kind this version does not know.']);
      // The two that nothing checked look and read apart, and say why.
      assert.deepEqual(await items.evaluateAll((list) => list.map((item) => item.className)),
                       ['entry good', 'entry good unchecked', 'entry good unchecked']);
      assert.match(await items.nth(1).locator('.detail').textContent(), /^A classic section, without check lines/);
      assert.match(await items.nth(2).locator('.detail').textContent(), /^Its check line is of a kind this version does not know/);
      for (const [index, [name, bytes]] of files.entries()) {
        const saved = await downloadOf(page, () => items.nth(index).locator('a').click());
        assert.equal(saved.name, name);
        assert.ok(saved.bytes.equals(bytes), name);
      }
      await screenshot(page, 'decoded-checks');
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });
});

describe('files sent in parts in the page', () => {
  // The texts of the parts of dir/name that vimbro-encode --part-size writes, by their names.
  const partsOf = (dir, name, options) => {
    const out = path.join(dir, `${name}.parts${options.join('')}`);
    mkdirSync(out);
    execFileSync(encodeTool, [...options, '-o', out, name], { cwd: dir });
    return readdirSync(out).sort().map((file) => [file, readFileSync(path.join(out, file))]);
  };
  // What vimbro-decode -c says of the files, read in this order: its lines on standard output and
  // on standard error (without the program's name), and its exit status.
  const nativeOf = (dir, files) => {
    const names = files.map(([name], i) => {
      writeFileSync(path.join(dir, `in-${i}-${name}`), files[i][1]);
      return `in-${i}-${name}`;
    });
    const result = spawnSync(decodeTool, ['-c', ...names], { cwd: dir, env: { ...process.env, LC_ALL: 'C' }, encoding: 'latin1' });
    return { listed: result.stdout.split('\n').filter(Boolean), told: result.stderr.split('\n').filter(Boolean)
      .map((line) => line.replace(/^vimbro-decode: /, '')), status: result.status };
  };
  // Files dropped together, as the browser drops them from a file manager.
  const drop = async (page, files) => {
    const dataTransfer = await page.evaluateHandle((entries) => {
      const data = new DataTransfer();
      for (const [name, base64] of entries) data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
      return data;
    }, files.map(([name, bytes]) => [name, bytes.toString('base64')]));
    return runAndWait(page, 'decode-status', () => page.dispatchEvent('#decode', 'drop', { dataTransfer }));
  };
  const shuffled = (list) => {
    const copy = [...list];
    for (let i = copy.length - 1; i > 0; --i) {
      const j = randomBytes(1)[0] % (i + 1);
      [copy[i], copy[j]] = [copy[j], copy[i]];
    }
    return copy;
  };

  test('the parts dropped in any order give the one file; all but one, which part is missing, as vimbro-decode -c says', { timeout: 120_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      const original = randomBytes(20_000);
      writeFileSync(path.join(dir, 'photo.jpg'), original);
      const parts = partsOf(dir, 'photo.jpg', ['--part-size=3000']);
      assert.ok(parts.length >= 7, `${parts.length} parts`);
      const order = shuffled(parts);
      const native = nativeOf(dir, order);
      assert.equal(native.status, 0, native.told.join('\n'));
      const joined = native.listed.at(-1).match(/^photo\.jpg: 20,000 bytes, checked, (\d+ parts joined)$/);
      assert.ok(joined, native.listed.at(-1));
      const run = await drop(page, order);
      assert.match(run.text, /^1 section decoded \(1 joined from parts\), 1 checked\. Read /);
      assert.equal(await page.getAttribute('#decode-status', 'class'), 'status', 'said as an error');
      assert.equal(await pageListing(page), 'photo.jpg: 20,000 bytes, checked\n');
      assert.deepEqual(await page.locator('#decode-sections li.good .joined').allTextContents(), [`Joined from its parts: ${joined[1]}.`]);
      assert.equal(await page.locator('#decode-sections .fault').count(), 0);
      const saved = await downloadOf(page, () => page.click('#decode-sections a[download]'));
      assert.equal(saved.name, 'photo.jpg');
      assert.ok(saved.bytes.equals(original), 'the joined file differs');

      // All but one: no file, and which part is missing, in vimbro-decode's words.
      const lost = order.findIndex(([name]) => name === 'photo.jpg.003.vim');
      const fewer = order.filter((_, i) => i !== lost);
      const nativeFewer = nativeOf(dir, fewer);
      assert.equal(nativeFewer.status, 1);
      assert.deepEqual(nativeFewer.told, [`photo.jpg: part 3 of ${parts.length} missing`]);
      const missing = await drop(page, fewer);
      assert.match(missing.text, /^0 sections decoded, 1 file in parts not joined\. Read /);
      assert.equal(await page.getAttribute('#decode-status', 'class'), 'status error');
      assert.deepEqual(await page.locator('#decode-sections .fault').allTextContents(), nativeFewer.told);
      assert.equal(await page.locator('#decode-sections a[download]').count(), 0);
      await screenshot(page, 'decoded-parts-missing');
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('parts pasted one after another, one of them lost, are rebuilt from their parity; a damaged one is answered', { timeout: 120_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      const original = randomBytes(20_000);
      writeFileSync(path.join(dir, 'photo.jpg'), original);
      const parts = partsOf(dir, 'photo.jpg', ['--part-size=3000', '-r', '20']);
      // Part 2 lost, a digit of part 5's body changed: both rebuilt from the parity.
      const damaged = parts.map(([name, bytes]) => {
        if (name !== 'photo.jpg.005.vim') return [name, bytes];
        const lines = bytes.toString('latin1').split('\r\n');
        lines[4] = (lines[4][0] === '0' ? '1' : '0') + lines[4].slice(1);
        return [name, Buffer.from(lines.join('\r\n'), 'latin1')];
      });
      const order = shuffled(damaged.filter(([name]) => name !== 'photo.jpg.002.vim'));
      const native = nativeOf(dir, order);
      assert.equal(native.status, 0, native.told.join('\n'));
      const rebuilt = native.listed.at(-1).match(/^photo\.jpg: 20,000 bytes, checked, (.* rebuilt from the parity.*)$/);
      assert.ok(rebuilt, native.listed.at(-1));
      const text = Buffer.concat(order.map(([, bytes]) => bytes)).toString('latin1');
      const run = await decodePasted(page, text);
      assert.match(run.text, /^1 section decoded \(1 joined from parts\), 1 checked\. Read /);
      assert.deepEqual(await page.locator('#decode-sections li.good .joined').allTextContents(), [`Joined from its parts: ${rebuilt[1]}.`]);
      assert.equal(await page.locator('#decode-sections .fault').count(), 0, 'the damaged part was answered by the parity');
      const saved = await downloadOf(page, () => page.click('#decode-sections a[download]'));
      assert.ok(saved.bytes.equals(original), 'the rebuilt file differs');
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });
});

// Tab until the element matching selector has the focus; fails after a few tries.
async function tabTo(page, selector) {
  for (let i = 0; i < 16; i++) {
    if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return;
    await page.keyboard.press('Tab');
  }
  assert.fail(`Tab never reaches ${selector}`);
}

// The browser's file chooser that pressing key opens, or a failure after a few seconds.
// Playwright takes over the page's file choosers once a listener is there; one that stays from the
// first call on, and a call into the page, make sure that it has before the first key.
const watched = new WeakSet();
async function chooserOf(page, key) {
  if (!watched.has(page)) {
    page.on('filechooser', () => {});
    await page.evaluate(() => 0);
    watched.add(page);
  }
  const opened = page.waitForEvent('filechooser', { timeout: 5_000 })
    .catch(() => assert.fail(`${JSON.stringify(key)} on the focused element opens no file chooser`));
  await page.keyboard.press(key);
  return opened;
}

// Where the focus is, and the live region that describes it: its text, and whether screen
// readers are told of its changes.
function focusAndItsStatus(page) {
  return page.evaluate(() => {
    const focused = document.activeElement;
    const described = (focused.getAttribute('aria-describedby') || '').split(/\s+/).filter(Boolean)
      .map((id) => document.getElementById(id));
    const live = described.find((e) => e?.getAttribute('aria-live') === 'polite' && e.getAttribute('role') === 'status');
    return { focused: focused.id || focused.tagName, live: live ? live.textContent : null };
  });
}

describe('what the page tells a new user', () => {
  test('the file choosers are buttons that Enter and Space open, beside what the text holds', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      const files = [['hello.txt', Buffer.from('Hello, text-only world!\nThis file has 3 lines\nand ends here.\n')],
        ['notes.txt', randomBytes(120)]];
      for (const [name, bytes] of files) writeFileSync(path.join(dir, name), bytes);
      // Enter on the encoder's chooser, which is a visible button.
      await tabTo(page, '#encode .drop button');
      assert.ok(await page.locator('#encode-choose').isVisible(), 'the chooser is not visible');
      assert.match(await page.locator('#encode-choose').textContent(), /^Choose files/);
      assert.equal(await page.textContent('#encode-chosen'), 'No file chosen.');
      const chooser = await chooserOf(page, 'Enter');
      assert.equal(chooser.isMultiple(), true);
      await runAndWait(page, 'encode-status', () => chooser.setFiles(files.map(([name]) => path.join(dir, name))));
      assert.equal(await page.textContent('#encode-chosen'), 'The text holds hello.txt and notes.txt.');
      await tabTo(page, '#encode-save');
      const saved = await downloadOf(page, () => page.keyboard.press('Enter'));
      assert.equal(saved.name, 'hello.txt+1.vim');
      const both = nativeEncode(dir, ['hello.txt', 'notes.txt']);
      assert.ok(saved.bytes.equals(both), 'the saved text differs from vimbro-encode\'s');
      // Space on it as well, for one file.
      await tabTo(page, '#encode-choose');
      const again = await chooserOf(page, ' ');
      await runAndWait(page, 'encode-status', () => again.setFiles(path.join(dir, 'notes.txt')));
      assert.equal(await page.textContent('#encode-chosen'), 'The text holds notes.txt.');
      const one = await downloadOf(page, () => page.click('#encode-save'));
      assert.equal(one.name, 'notes.txt.vim');

      // The decoder's chooser, by Space and by Enter.
      writeFileSync(path.join(dir, 'hello.txt+1.vim'), saved.bytes);
      for (const key of [' ', 'Enter']) {
        await tabTo(page, '#decode .drop button:not(#decode-button)');
        const decodeChooser = await chooserOf(page, key);
        const run = await runAndWait(page, 'decode-status', () => decodeChooser.setFiles(path.join(dir, 'hello.txt+1.vim')));
        assert.match(run.text, /^2 sections decoded, 2 checked\./);
        assert.equal(await page.textContent('#decode-chosen'), 'Decoded hello.txt+1.vim.');
        assert.equal((await focusAndItsStatus(page)).focused, 'decode-sections');
        assert.equal(await page.locator('#decode-sections a[download]').count(), 2);
      }
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('after each run the focus is on its result, which its live status describes', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      writeFileSync(path.join(dir, 'keys.bin'), randomBytes(300));
      // Encoding, started by keyboard: the text has the focus.
      await tabTo(page, '#encode-choose');
      const chooser = await chooserOf(page, 'Enter');
      await runAndWait(page, 'encode-status', () => chooser.setFiles(path.join(dir, 'keys.bin')));
      const text = nativeEncode(dir, ['keys.bin']);
      const encoded = await focusAndItsStatus(page);
      assert.equal(encoded.focused, 'encode-text');
      assert.match(encoded.live ?? '', new RegExp(`^Encoded keys\\.bin, 300 bytes, into ${text.length} bytes of text in `));
      // "Decode the text": the list of sections has it.
      await page.focus('#decode-text');
      await page.keyboard.insertText(text.toString('latin1'));
      await tabTo(page, '#decode-button');
      await runAndWait(page, 'decode-status', () => page.keyboard.press('Enter'));
      const decoded = await focusAndItsStatus(page);
      assert.equal(decoded.focused, 'decode-sections');
      // The text area's value has LF where the text has CR LF.
      const lines = text.toString('latin1').split('\r\n').length;
      assert.match(decoded.live ?? '', new RegExp(`^1 section decoded, 1 checked\\. Read ${text.length - lines + 1} bytes of text in `));
      // From there Tab goes on to its file.
      await tabTo(page, '#decode-sections a[download]');
      // Chosen with the mouse, or dropped: the same.
      await page.mouse.click(5, 5);
      await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', path.join(dir, 'keys.bin')));
      assert.equal((await focusAndItsStatus(page)).focused, 'encode-text');
      // A run that ends while the user works elsewhere leaves the focus there.
      await page.focus('#decode-text');
      await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', path.join(dir, 'keys.bin')));
      assert.equal((await focusAndItsStatus(page)).focused, 'decode-text');
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('an empty box says that there is nothing to decode, and no fault', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      writeFileSync(path.join(dir, 'x.bin'), randomBytes(10));
      // A list from before goes, as its text is no longer there.
      await decodePasted(page, nativeEncode(dir, ['x.bin']).toString('latin1'));
      assert.equal(await page.locator('#decode-sections li').count(), 1);
      for (const text of ['', ' \n\t\n  ']) {
        const run = await decodePasted(page, text);
        assert.match(run.text, /^There is nothing to decode: the box is empty\./, JSON.stringify(text));
        assert.equal(await page.getAttribute('#decode-status', 'class'), 'status', 'said as an error');
        assert.equal(await page.locator('#decode-sections li').count(), 0);
        assert.equal((await focusAndItsStatus(page)).focused, 'decode-text');
      }
      // Words around no section are still vimbro-decode's fault.
      const words = await decodePasted(page, 'just words\n');
      assert.match(words.text, /^0 sections decoded, 1 other fault\./);
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('a quoted or cut text says what was repaired and what was checked, in the words of vimbro-decode -c', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      writeFileSync(path.join(dir, 'hello.txt'), 'Hello, text-only world!\nThis file has 3 lines\nand ends here.\n');
      // Its first byte begins the body with ">", which a web page writes as "&gt;".
      writeFileSync(path.join(dir, 'angle.bin'), Buffer.concat([Buffer.from('8'), randomBytes(80)]));
      const text = nativeEncode(dir, ['hello.txt']).toString('latin1');
      const angle = nativeEncode(dir, ['angle.bin']).toString('latin1');
      const classic = nativeEncode(dir, ['hello.txt'], ['--no-check']).toString('latin1');
      const cases = [
        ['untouched', 'hello.txt', text],
        ['classic, untouched', 'hello.txt', classic],
        ['classic, quoted', 'hello.txt', quote(classic, '> ')],
        ['quoted', 'hello.txt', quote(text, '> ')],
        ['cut at 60', 'hello.txt', cut(text, 60)],
        ['cut at 60, then quoted', 'hello.txt', quote(cut(text, 60), '> ')],
        ['indented', 'hello.txt', quote(text, '    ')],
        ['written as references', 'angle.bin', escape(angle)],
      ];
      const shown = [];
      for (const [what, file, changed] of cases) {
        const native = nativeFaults(dir, `a reply\n${changed}\nthe end\n`);
        assert.equal(native.status, 0, `${what}: ${native.lines}`);
        const [, name, size, check, words] = native.checked.match(/^(.*): (\d+) bytes, (checked|not checked)(?: \((.*)\))?\n$/);
        assert.equal(check, what.startsWith('classic') ? 'not checked' : 'checked', what);
        const run = await decodePasted(page, `a reply\n${changed}\nthe end\n`);
        const item = page.locator('#decode-sections li');
        assert.equal(await item.count(), 1, what);
        assert.equal(await item.locator('h3').textContent(), name);
        assert.equal(await item.locator('.state').textContent(), `${size} bytes, ${check}.`, what);
        const repairs = await item.locator('.repairs').allTextContents();
        assert.deepEqual(repairs, words === undefined ? [] : [`Changed on its way and repaired: ${words}.`], what);
        assert.equal(await pageListing(page), native.checked, what);
        assert.ok(run.text.startsWith(`1 section decoded${words === undefined ? '' : ' (1 repaired)'}, 1 ${check}. `), `${what}: ${run.text}`);
        const back = await downloadOf(page, () => item.locator('a').click());
        assert.ok(back.bytes.equals(readFileSync(path.join(dir, file))), what);
        shown.push(words);
        if (what === 'cut at 60, then quoted') await screenshot(page, 'decoded-repaired');
      }
      // The README's example, word for word.
      assert.equal(shown[cases.findIndex(([what]) => what === 'cut at 60, then quoted')], 'quoted with "> ", lines cut at 60');
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('a text too large to copy says so beside the button, and saving says what was done', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    try {
      writeFileSync(path.join(dir, 'big.bin'), randomBytes(20_000));
      for (const [colorScheme, width] of [['light', 1100], ['dark', 320]]) {
        const opened = await openPage(browser, { colorScheme, width, height: 800 });
        const { page } = opened;
        assert.equal(await page.getAttribute('body', 'data-copy-text-bytes'), String(256 * 1024 * 1024));
        // As if these 27 kilobytes of text were more than the clipboard takes.
        await page.evaluate(() => { document.body.dataset.copyTextBytes = '1000'; });
        await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', path.join(dir, 'big.bin')));
        assert.equal(await page.isDisabled('#encode-copy'), true);
        const note = page.locator('#encode-copy-note');
        assert.ok(await note.isVisible(), 'the greyed button has no word beside it');
        assert.equal(await note.textContent(), 'Too large to copy: the clipboard takes up to 1,000 bytes here. Save the text instead.');
        const [button, words] = [await page.locator('#encode-copy').boundingBox(), await note.boundingBox()];
        assert.ok(words.y < button.y + button.height + 16, `the words are not beside the button: ${JSON.stringify([button, words])}`);
        await screenshot(page, `too-large-to-copy-${colorScheme}-${width}px`);
        const saved = await downloadOf(page, () => page.click('#encode-save'));
        assert.equal(saved.name, 'big.bin.vim');
        // What the page did, as the end of a download cannot be seen.
        const said = await page.textContent('#encode-status');
        assert.match(said, new RegExp(`^Offered big\\.bin\\.vim for saving: [\\d.]+ KiB \\(${saved.bytes.length.toLocaleString('en')} bytes\\) of text\\.$`));
        // A text the clipboard takes has no such words.
        await page.evaluate(() => { document.body.dataset.copyTextBytes = String(256 * 1024 * 1024); });
        await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', path.join(dir, 'big.bin')));
        assert.equal(await page.isDisabled('#encode-copy'), false);
        assert.equal(await note.isVisible(), false);
        assertSelfContained(opened);
        await opened.context.close();
      }
    } finally {
      cleanup();
    }
  });
});

describe('the page itself', () => {
  test('its policy forbids every network access', { timeout: 30_000 }, async () => {
    const opened = await openPage(browser);
    try {
      const policy = await opened.page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
      const directives = new Map(policy.split(';').map((d) => d.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
      assert.deepEqual(directives.get('default-src'), ["'none'"]);
      assert.deepEqual(directives.get('form-action'), ["'none'"]);
      // Only addresses that hold their own bytes; every other directive falls back to 'none'.
      for (const [name, values] of directives)
        for (const value of values)
          assert.ok(!/^(https?|wss?|file|ftp):|^\*|'self'|\.[a-z]/i.test(value), `${name} allows ${value}`);
      // A script of the page's own asks for the network every way it can; each is refused.
      const refused = await opened.page.evaluate(async () => {
        const violations = [];
        document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
        const outcomes = {};
        outcomes.fetch = await fetch('http://127.0.0.1:9/').then(() => 'loaded', () => 'refused');
        outcomes.image = await new Promise((resolve) => {
          const image = new Image();
          image.onload = () => resolve('loaded');
          image.onerror = () => resolve('refused');
          image.src = 'http://127.0.0.1:9/x.png';
        });
        outcomes.socket = await new Promise((resolve) => {
          try {
            const socket = new WebSocket('ws://127.0.0.1:9/');
            socket.onopen = () => resolve('loaded');
            socket.onerror = () => resolve('refused');
          } catch {
            resolve('refused');
          }
        });
        await new Promise((resolve) => setTimeout(resolve, 200));
        return { outcomes, violations: [...new Set(violations)].sort() };
      });
      assert.deepEqual(refused.outcomes, { fetch: 'refused', image: 'refused', socket: 'refused' });
      assert.deepEqual(refused.violations, ['connect-src', 'img-src']);
    } finally {
      await opened.context.close();
    }
  });

  test('it works by keyboard alone, with a visible focus', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    // Tab until the element matching selector has the focus; fails after a few tries.
    const tabTo = async (selector) => {
      for (let i = 0; i < 12; i++) {
        if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return;
        await page.keyboard.press('Tab');
      }
      assert.fail(`Tab never reaches ${selector}`);
    };
    try {
      writeFileSync(path.join(dir, 'keys.bin'), randomBytes(300));
      await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', path.join(dir, 'keys.bin')));
      await page.focus('#encode-choose');
      await tabTo('#encode-save');
      const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
      assert.equal(outline, 'solid', 'the focused button shows no outline');
      const saved = await downloadOf(page, () => page.keyboard.press('Enter'));
      assert.ok(saved.bytes.equals(nativeEncode(dir, ['keys.bin'])));

      // The classic box, after the chooser, by its plain name and with what the check lines are
      // for beside it: Space ticks it, the text is made again as the classic text, and the focus
      // stays on the box, which shows it; Space again, and the text is in its envelope again.
      const box = page.getByRole('checkbox', { name: 'Classic text without the check lines (byte for byte as the ' +
        'classic program vimbro writes it)', exact: true });
      assert.equal(await box.count(), 1);
      assert.match((await page.textContent('#encode-classic-note')).replace(/\s+/g, ' '), /^The check lines, one before and one after each section, carry its size and check value: a text that lost or changed a line on its way is then refused/);
      assert.equal(await box.getAttribute('aria-describedby'), 'encode-classic-note');
      await page.focus('#encode-choose');
      await tabTo('#encode-classic');
      assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid',
                   'the focused box shows no outline');
      for (const classic of [true, false]) {
        const run = await runAndWait(page, 'encode-status', () => page.keyboard.press(' '), 10_000);
        assert.equal(await box.isChecked(), classic);
        assert.match(run.text, new RegExp(`^Encoded keys\\.bin, 300 bytes, into .* of ${classic ? 'classic text' : 'text'} in `));
        assert.equal(await page.evaluate(() => document.activeElement.id), 'encode-classic', 'the box lost the focus');
        await tabTo('#encode-save');
        const remade = await downloadOf(page, () => page.keyboard.press('Enter'));
        assert.ok(remade.bytes.equals(nativeEncode(dir, ['keys.bin'], classic ? ['--no-check'] : [])), `classic: ${classic}`);
        await page.focus('#encode-classic');
      }

      await page.focus('#decode-text');
      await page.keyboard.insertText(saved.bytes.toString('latin1'));
      await tabTo('#decode-button');
      await runAndWait(page, 'decode-status', () => page.keyboard.press('Enter'));
      await tabTo('#decode-sections a[download]');
      const decoded = await downloadOf(page, () => page.keyboard.press('Enter'));
      assert.equal(decoded.name, 'keys.bin');
      assert.ok(decoded.bytes.equals(readFileSync(path.join(dir, 'keys.bin'))));
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('it reads in light and dark, at 320 px too (screenshots kept)', { timeout: 120_000 }, async () => {
    const { dir, cleanup } = scratch();
    try {
      writeFileSync(path.join(dir, 'photo.jpg'), randomBytes(2000));
      writeFileSync(path.join(dir, 'notes.txt'), 'Notes for the trip.\n');
      writeFileSync(path.join(dir, 'old.txt'), 'Written by an older encoder.\n');
      writeFileSync(path.join(dir, 'map.png'), randomBytes(500));
      const damaged = nativeEncode(dir, ['photo.jpg']).toString('latin1').replace('+++ZQBegin+++\r\n', '+++ZQBegin+++\r\n|');
      // A body line lost: the envelope's fault.
      const short = nativeEncode(dir, ['map.png']).toString('latin1').split('\r\n');
      short.splice(4, 1);
      const text = `Hello,\r\nthe files:\r\n${nativeEncode(dir, ['notes.txt']).toString('latin1')}\r\n` +
        `${nativeEncode(dir, ['old.txt'], ['--no-check']).toString('latin1')}\r\n${damaged}\r\n${short.join('\r\n')}`;
      for (const colorScheme of ['light', 'dark']) {
        for (const width of [1100, 320]) {
          const opened = await openPage(browser, { colorScheme, width, height: 800 });
          const { page } = opened;
          const tag = `${colorScheme}-${width}px`;
          const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
          const [r, g, b] = background.match(/\d+/g).map(Number);
          assert.equal((r + g + b) / 3 > 128, colorScheme === 'light', `${tag}: background ${background}`);
          // What the page hides until it has something to show stays hidden, whatever its style.
          for (const id of ['encode-to-file', 'encode-progress', 'encode-result', 'decode-progress'])
            assert.equal(await page.isVisible(`#${id}`), false, `${tag}: #${id} shows before its time`);
          await screenshot(page, `empty-${tag}`);
          // At 320 px the classic box is ticked, so that both of its looks are seen.
          if (width === 320) await page.setChecked('#encode-classic', true);
          await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', [path.join(dir, 'notes.txt'), path.join(dir, 'photo.jpg')]));
          await screenshot(page, `encoded-${tag}`);
          const decoded = await decodePasted(page, text);
          assert.match(decoded.text, /^2 sections decoded, 1 checked, 1 not checked, 2 sections damaged\./);
          assert.equal(await page.locator('#decode-sections .fault').count(), 2);
          assert.equal(await page.locator('#decode-sections .unchecked').count(), 1);
          await screenshot(page, `decoded-${tag}`);
          // Nothing is wider than the window, so nothing needs scrolling sideways.
          const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
          assert.ok(overflow <= 0, `${tag}: the page is ${overflow} px wider than the window`);
          assertSelfContained(opened);
          await opened.context.close();
        }
      }
    } finally {
      cleanup();
    }
  });

  test('100 MB encoded and decoded in the page (its times are printed)', { timeout: 900_000 }, async (t) => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      const size = 100_000_000;
      const input = path.join(dir, 'large.bin');
      writeFileSync(input, randomBytes(size));
      const run = await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', input));
      // Too large to show: the page gives its size and the buttons, and the focus is on the one
      // that saves it, which its size describes.
      assert.equal(await page.isVisible('#encode-text'), false);
      assert.match(await page.textContent('#encode-size'), /too large to show/);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'encode-save');
      const encoded = { ...run, saved: await downloadOf(page, () => page.click('#encode-save')) };
      await screenshot(page, 'large-encoded');
      const native = spawnSync(process.env.VIMBRO_ENCODE, ['-o', 'large.vim', 'large.bin'], { cwd: dir });
      assert.equal(native.status, 0);
      assert.equal(await sha256(encoded.saved.path), await sha256(path.join(dir, 'large.vim')), 'the 100 MB text differs');

      const decoded = await runAndWait(page, 'decode-status', () => page.setInputFiles('#decode-files', encoded.saved.path), 600_000);
      assert.match(decoded.text, /^1 section decoded, 1 checked\./);
      const back = await downloadOf(page, () => page.click('#decode-sections a[download]'), 300_000);
      assert.equal(back.name, 'large.bin');
      assert.equal(await sha256(back.path), await sha256(input), 'the 100 MB decoded differ');

      const rate = (bytes, ms) => `${(bytes / 1e6 / (ms / 1000)).toFixed(0)} MB/s`;
      const textSize = encoded.saved.bytes.length;
      const report = `page timing: encode ${size} bytes in ${(encoded.elapsedMs / 1000).toFixed(2)} s (${rate(size, encoded.elapsedMs)} of input); ` +
        `decode ${textSize} bytes of text in ${(decoded.elapsedMs / 1000).toFixed(2)} s (${rate(textSize, decoded.elapsedMs)} of text)`;
      t.diagnostic(report);
      console.log(report);
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });
});
