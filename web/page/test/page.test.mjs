// The offline page in Chromium, against the native programs: what it encodes is what
// vimbro-encode writes, what it decodes is what went in, its faults are vimbro-decode's, and it
// reaches nothing outside itself. Run with `node --test test/` (see harness.mjs for its
// environment).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { createReadStream, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cut, escape, quote } from '../../test/channels.mjs';
import {
  decodeTool, downloadOf, launch, nativeEncode, openPage, pageUrl, runAndWait, scratch, screenshot,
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
// program's name, one a line, and its exit status.
function nativeFaults(dir, text) {
  writeFileSync(path.join(dir, 'pasted text'), text);
  const result = spawnSync(decodeTool, ['-c', 'pasted text'], { cwd: dir, encoding: 'latin1' });
  const lines = result.stderr.split('\n').filter(Boolean).map((line) => line.replace(/^vimbro-decode: /, ''));
  return { lines, status: result.status, checked: result.stdout };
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
  test('a file chosen through the page gives exactly the text of vimbro-encode', { timeout: 120_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    try {
      // The sizes around a line's 51 bytes and a group's 3, and names the header carries as given.
      const cases = [0, 1, 2, 3, 4, 50, 51, 52, 53, 101, 102, 103, 1000, 70_000].map((n) => [`size-${n}.bin`, n]);
      cases.push(['Übersicht des Jahres.txt', 500], ['-leading dash', 7], ['quote\'s $(x) `y`.dat', 8]);
      for (const [name, size] of cases) {
        writeFileSync(path.join(dir, name), randomBytes(size));
        const { saved } = await encodeInPage(opened.page, [path.join(dir, name)]);
        const expected = nativeEncode(dir, [name]);
        assert.ok(saved.bytes.equals(expected), `${name}: the saved text differs from vimbro-encode's`);
        assert.equal(saved.name, `${name}.vim`);
        // The text shown is the same, with the text area's LF line ends.
        assert.equal(await opened.page.inputValue('#encode-text'), expected.toString('utf8').replaceAll('\r\n', '\n'), name);
      }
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
      const expected = Buffer.concat([nativeEncode(dir, [files[0][0]]), Buffer.from('\r\n'), nativeEncode(dir, [files[1][0]])]);
      assert.ok(saved.bytes.equals(expected), 'the dropped files give another text');

      await runAndWait(page, 'decode-status', () => drop('#decode', [], `a mail\n${expected.toString('latin1')}\nthe end\n`));
      assert.equal(await page.inputValue('#decode-text'), `a mail\n${expected.toString('latin1')}\nthe end\n`.replaceAll('\r\n', '\n'));
      const links = page.locator('#decode-sections a[download]');
      assert.equal(await links.count(), 2);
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

  test('a text too large for the page is written into a chosen file as it is made', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      // The browser's file chooser stands in for the user: it hands the page a file whose
      // writes the test can read.
      await page.evaluate(() => {
        window.saved = { chunks: [], closed: false, aborted: false };
        window.showSaveFilePicker = async ({ suggestedName }) => {
          window.saved.name = suggestedName;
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
      const saved = await page.evaluate(() => ({
        name: window.saved.name, closed: window.saved.closed, aborted: window.saved.aborted,
        text: window.saved.chunks.map((c) => String.fromCharCode(...c)).join(''),
      }));
      assert.deepEqual([saved.name, saved.closed, saved.aborted], ['large.iso.vim', true, false]);
      assert.equal(saved.text, nativeEncode(dir, ['large.iso']).toString('latin1'));
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });

  test('several files give one text, a section each with CR LF between, which copies exactly', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    await opened.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    try {
      const names = ['one.bin', 'two.txt', 'three'];
      names.forEach((name, i) => writeFileSync(path.join(dir, name), randomBytes(100 * i + 33)));
      const { saved } = await encodeInPage(opened.page, names.map((name) => path.join(dir, name)));
      // vimbro-encode with several files where it takes them; else its texts of each, joined.
      const together = spawnSync(process.env.VIMBRO_ENCODE, ['--', ...names], { cwd: dir });
      const expected = together.status === 0
        ? together.stdout
        : Buffer.concat(names.flatMap((name, i) => [i ? Buffer.from('\r\n') : Buffer.alloc(0), nativeEncode(dir, [name])]));
      assert.ok(saved.bytes.equals(expected), 'the text of several files differs');
      assert.equal(saved.name, 'one.bin+2.vim', 'named after the first file and how many follow');
      assert.equal(await opened.page.textContent('#encode-chosen'), 'The text holds 3 files: one.bin, two.txt and three.');
      // vimbro-decode finds the three sections in it.
      const back = nativeFaults(dir, saved.bytes);
      assert.equal(back.status, 0, back.lines.join('\n'));
      assert.equal(back.checked, names.map((name, i) => `${name}: ${100 * i + 33} bytes\n`).join(''));

      await opened.page.click('#encode-copy');
      await opened.page.waitForFunction(() => /^Copied|could not/.test(document.getElementById('encode-status').textContent));
      assert.match(await opened.page.textContent('#encode-status'), /^Copied/);
      const copied = await opened.page.evaluate(() => navigator.clipboard.readText());
      assert.equal(copied, expected.toString('utf8'), 'the copied text is not the text, CR LF included');
      assertSelfContained(opened);
    } finally {
      await opened.context.close();
      cleanup();
    }
  });
});

describe('decoding in the page', () => {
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
      // The second section's fourth body line gets a character outside "0" to "o" in column 7.
      const lines = texts[1].split('\r\n');
      lines[5] = `${lines[5].slice(0, 6)}~${lines[5].slice(7)}`;
      texts[1] = lines.join('\r\n');
      const text = `From: someone\r\nSubject: three files\r\n\r\n${texts[0]}\r\nbetween the sections\r\n${texts[1]}\r\n\r\n${texts[2]}\r\n-- \r\nsignature\r\n`;

      const native = nativeFaults(dir, text);
      assert.equal(native.status, 1);
      assert.equal(native.lines.length, 1, native.lines.join('\n'));
      assert.match(native.lines[0], /^pasted text:\d+: character outside "0" to "o" in column 7$/);

      const run = await decodePasted(page, text);
      assert.match(run.text, /2 sections decoded, 1 section damaged/);
      assert.deepEqual(await page.locator('#decode-sections .fault').allTextContents(), native.lines);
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

  test('every kind of damage is reported as vimbro-decode reports it', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    try {
      writeFileSync(path.join(dir, 'in'), randomBytes(200));
      const good = spawnSync(process.env.VIMBRO_ENCODE, ['-n', 'x.bin', 'in'], { cwd: dir }).stdout.toString('latin1');
      const lines = good.split('\r\n');
      const join = (l) => l.join('\r\n');
      const cases = [
        ['no section at all', 'just some words\r\n'],
        ['a line one character short', join([...lines.slice(0, 2), lines[2].slice(1), ...lines.slice(3)])],
        ['a cut text', join(lines.slice(0, -1))],
        ['a header without its begin line', join([lines[0], ...lines.slice(2)])],
        // 200 bytes: the last body line holds 15 groups and a tail group of 3 digits.
        ['a last line no encoder writes', join([...lines.slice(0, -2), `${lines.at(-2)}00`, lines.at(-1)])],
        ['a tail group with bits its bytes lack', join([...lines.slice(0, -2), `${lines.at(-2).slice(0, -3)}o00`, lines.at(-1)])],
        ['a header inside a section', join([...lines.slice(0, 3), lines[0], ...lines.slice(1)])],
        ['a good section after a damaged one', `${join(lines.slice(0, -1))}\r\n${good}`],
      ];
      for (const [what, text] of cases) {
        const native = nativeFaults(dir, text);
        assert.equal(native.status, 1, `${what}: vimbro-decode finds no fault`);
        await decodePasted(opened.page, text);
        const shown = await opened.page.locator('#decode-sections .fault').allTextContents();
        assert.deepEqual(shown, native.lines, what);
        const goodOnes = native.checked.split('\n').filter(Boolean).length;
        assert.equal(await opened.page.locator('#decode-sections a[download]').count(), goodOnes, what);
      }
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
      const both = Buffer.concat([nativeEncode(dir, ['hello.txt']), Buffer.from('\r\n'), nativeEncode(dir, ['notes.txt'])]);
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
        assert.match(run.text, /^2 sections decoded\./);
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
      assert.match(decoded.live ?? '', new RegExp(`^1 section decoded\\. Read ${text.length - lines + 1} bytes of text in `));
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

  test('a quoted or cut text says what was repaired, in the words of vimbro-decode -c', { timeout: 60_000 }, async () => {
    const { dir, cleanup } = scratch();
    const opened = await openPage(browser);
    const { page } = opened;
    try {
      writeFileSync(path.join(dir, 'hello.txt'), 'Hello, text-only world!\nThis file has 3 lines\nand ends here.\n');
      // Its first byte begins the body with ">", which a web page writes as "&gt;".
      writeFileSync(path.join(dir, 'angle.bin'), Buffer.concat([Buffer.from('8'), randomBytes(80)]));
      const text = nativeEncode(dir, ['hello.txt']).toString('latin1');
      const angle = nativeEncode(dir, ['angle.bin']).toString('latin1');
      const cases = [
        ['untouched', 'hello.txt', text],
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
        const [, name, size, words] = native.checked.match(/^(.*): (\d+) bytes(?: \((.*)\))?\n$/);
        const run = await decodePasted(page, `a reply\n${changed}\nthe end\n`);
        const item = page.locator('#decode-sections li');
        assert.equal(await item.count(), 1, what);
        assert.equal(await item.locator('h3').textContent(), name);
        assert.match(await item.locator('.state').textContent(), new RegExp(`^${size} bytes, complete\\.$`));
        const repairs = await item.locator('.repairs').allTextContents();
        assert.deepEqual(repairs, words === undefined ? [] : [`Changed on its way and repaired: ${words}.`], what);
        assert.match(run.text, words === undefined ? /^1 section decoded\./ : /^1 section decoded \(1 repaired\)\./, what);
        const back = await downloadOf(page, () => item.locator('a').click());
        assert.ok(back.bytes.equals(readFileSync(path.join(dir, file))), what);
        shown.push(words);
        if (what === 'cut at 60, then quoted') await screenshot(page, 'decoded-repaired');
      }
      // The README's example, word for word.
      assert.equal(shown[3], 'quoted with "> ", lines cut at 60');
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
      const damaged = nativeEncode(dir, ['photo.jpg']).toString('latin1').replace('+++ZQBegin+++\r\n', '+++ZQBegin+++\r\n|');
      const text = `Hello,\r\nthe files:\r\n${nativeEncode(dir, ['notes.txt']).toString('latin1')}\r\n${damaged}\r\n`;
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
          await runAndWait(page, 'encode-status', () => page.setInputFiles('#encode-files', [path.join(dir, 'notes.txt'), path.join(dir, 'photo.jpg')]));
          await screenshot(page, `encoded-${tag}`);
          await decodePasted(page, text);
          assert.equal(await page.locator('#decode-sections .fault').count(), 1);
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
      assert.match(decoded.text, /^1 section decoded\./);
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
