// What a channel did to a text, as the package tells it: every repair alone and combined, in
// decode()'s sections and DecoderStream's 'end' events, against what vimbro-decode -c says of the
// same text; a text that needed none says so; a text saved as UTF-16 or UTF-32 decodes, its
// encoding in the words; and the texts that real programs made decode as the programs' do.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { cut, escape, quote, stuff, withByteOrderMark } from './channels.mjs';
import { channelFixtures, concat, latin1, nativeCheck, nativeText, packageCheck, pieces, random, randomBytes, throughStream, vimbro } from './helpers.mjs';

const utf8 = (text) => new TextEncoder().encode(text);
const none = { frame: '', cutWidth: 0, byteOrderMark: false, spaceStuffing: false, characterReferences: false };

// Each channel with the repairs it makes necessary (the words are vimbro-decode's, compared below).
const channels = [
  ['untouched', (t) => t, {}],
  ['quoted with "> "', (t) => quote(t, '> '), { frame: '> ' }],
  ['quoted twice', (t) => quote(quote(t, '> '), '> '), { frame: '> > ' }],
  ['indented by 4 blanks', (t) => quote(t, '    '), { frame: '    ' }],
  ['indented by a tab', (t) => quote(t, '\t'), { frame: '\t' }],
  ['cut at 60', (t) => cut(t, 60), { cutWidth: 60 }],
  ['cut at 34', (t) => cut(t, 34), { cutWidth: 34 }],
  ['cut at 60, then quoted', (t) => quote(cut(t, 60), '> '), { frame: '> ', cutWidth: 60 }],
  ['space-stuffed', (t) => stuff(t), { spaceStuffing: true }],
  ['character references', (t) => escape(t), { characterReferences: true }],
  ['a byte-order mark', (t) => withByteOrderMark(t), { byteOrderMark: true }],
  ['cut at 40, stuffed, escaped, quoted with ">", with a mark',
    (t) => withByteOrderMark(quote(escape(stuff(cut(t, 40))), '>')),
    { frame: '>', cutWidth: 40, spaceStuffing: true, characterReferences: true, byteOrderMark: true }],
];

// 61 bytes (one full body line and a short last one, so that a cut shows) and 500; the first byte
// makes the body begin with ">", which stuffing and references change.
const texts = [61, 500].map((size) => {
  const bytes = randomBytes(size, size);
  bytes[0] = 0x38;
  return { name: `hello-${size}.txt`, bytes, text: latin1(nativeText(`hello-${size}.txt`, bytes)) };
});

test('each repair is in the section, in the words of vimbro-decode -c', () => {
  for (const { name, bytes, text } of texts) {
    assert.ok(text.includes('\r\n>'), 'the fixture has a body line that begins with ">"');
    for (const [what, channel, repairs] of channels) {
      const changed = channel(text);
      const native = nativeCheck(utf8(changed));
      assert.equal(native.status, 0, `${what}: ${native.faults}`);
      const decoded = vimbro.decode(changed);
      // packageCheck() lists a section as "-c" does, its repairs' words apart.
      assert.deepEqual(packageCheck(decoded), { sections: native.sections, repairs: native.repairs, faults: [] }, what);
      const [section] = decoded.sections;
      assert.deepEqual(section.bytes, bytes, what);
      const { message, ...fields } = section.repairs;
      assert.deepEqual(fields, { ...none, ...repairs }, what);
      assert.equal(message === '', what === 'untouched', `${what}: "${message}"`);
      // The same from the text's bytes.
      assert.deepEqual(vimbro.decode(utf8(changed)).sections[0].repairs, section.repairs, what);
    }
  }
  // The words of the README's example, for a text cut at 60 and then quoted.
  const hello = latin1(nativeText('hello.txt', utf8('Hello, text-only world!\nThis file has 3 lines\nand ends here.\n')));
  const [section] = vimbro.decode(quote(cut(hello, 60), '> ')).sections;
  assert.equal(`${section.name}: ${section.bytes.length} bytes (${section.repairs.message})`,
    'hello.txt: 61 bytes (quoted with "> ", lines cut at 60)');
});

test("DecoderStream's 'end' events carry each section's repairs, in every chunking", async () => {
  const next = random(41);
  const inputs = texts.flatMap(({ text }) => channels.map(([what, channel, repairs]) => [what, channel(text), [repairs]]));
  // Sections with other repairs one after another in one mail, each keeping its own (a mark
  // counts only before the first line, so those with one are left out).
  const unmarked = inputs.filter(([, , [repairs]]) => !repairs.byteOrderMark);
  inputs.push(['a mail of them', unmarked.map(([, text]) => text).join('\r\n-- between --\r\n'),
    unmarked.map(([, , [repairs]]) => repairs)]);
  for (const [what, text, expected] of inputs) {
    const { sections } = vimbro.decode(text);
    assert.deepEqual(sections.map(({ repairs: { message, ...fields } }) => fields),
      expected.map((repairs) => ({ ...none, ...repairs })), what);
    for (const longest of [1, 7, 70, 100000]) {
      for (const input of [pieces(text, next, longest), pieces(utf8(text), next, longest)]) {
        const ends = (await throughStream(new vimbro.DecoderStream(), input)).filter((e) => e.type === 'end');
        assert.deepEqual(ends.map((e) => e.repairs), sections.map((s) => s.repairs), `${what}, pieces up to ${longest}`);
      }
    }
  }
});

// A text as a Windows editor, PowerShell or iconv saves it: its characters in UTF-16 or UTF-32,
// with the encoding's byte-order mark first or without it. UTF-16LE as Node writes it.
function saved(text, encoding, mark) {
  const characters = (mark ? '\ufeff' : '') + text;
  if (encoding === 'UTF-16LE') return Buffer.from(characters, 'utf16le');
  const wide = encoding.startsWith('UTF-32');
  const units = [];
  for (const c of characters) {
    const point = c.codePointAt(0);
    if (wide || point <= 0xffff) units.push(point);
    else units.push(0xd800 + ((point - 0x10000) >> 10), 0xdc00 + ((point - 0x10000) & 0x3ff));
  }
  const size = wide ? 4 : 2;
  const little = encoding.endsWith('LE');
  const bytes = new Uint8Array(units.length * size);
  const view = new DataView(bytes.buffer);
  units.forEach((unit, i) => (wide ? view.setUint32(i * size, unit, little) : view.setUint16(i * size, unit, little)));
  return bytes;
}

test('a text saved as UTF-16 or UTF-32 decodes, and its repairs say how it was read, as vimbro-decode -c says', async () => {
  const next = random(29);
  // A name beyond ASCII, with a character that UTF-16 writes as a pair of surrogates.
  const name = 'Grüße-日本-\u{1d11e}.txt';
  const bytes = randomBytes(500, 31);
  const text = new TextDecoder().decode(nativeText(name, bytes));
  for (const encoding of ['UTF-16LE', 'UTF-16BE', 'UTF-32LE', 'UTF-32BE']) {
    for (const mark of [true, false]) {
      const what = `${encoding}${mark ? '' : ' without a mark'}`;
      const input = saved(text, encoding, mark);
      const words = `read as ${encoding}${mark ? '' : ' without a byte-order mark'}`;
      const native = nativeCheck(input);
      assert.equal(native.status, 0, `${what}: ${native.faults}`);
      assert.deepEqual(native.repairs, [words], what);
      const decoded = vimbro.decode(input);
      assert.deepEqual(packageCheck(decoded), { sections: native.sections, repairs: native.repairs, faults: [] }, what);
      const [section] = decoded.sections;
      assert.equal(section.name, name, what);
      assert.deepEqual(section.bytes, bytes, what);
      const { message, ...fields } = section.repairs;
      assert.equal(message, words, what);
      assert.deepEqual(fields, none, `${what}: the encoding is in the words alone`);
      // A stream in every chunking, code units and pairs split among chunks.
      for (const longest of [1, 7, 100000]) {
        const events = await throughStream(new vimbro.DecoderStream(), pieces(input, next, longest));
        assert.deepEqual(events.filter((e) => e.type === 'fault'), [], `${what}, pieces up to ${longest}`);
        const ends = events.filter((e) => e.type === 'end');
        assert.deepEqual(ends.map((e) => e.repairs), [section.repairs], `${what}, pieces up to ${longest}`);
        assert.deepEqual(concat(events.filter((e) => e.type === 'bytes').map((e) => e.bytes)), bytes, `${what}, pieces up to ${longest}`);
      }
    }
  }
});

// The texts that real programs made of one encoded text (tests/fixtures/channels/, whose README
// names them): a raw mail in quoted-printable, a terminal's log, an Emacs reply, pandoc's HTML, a
// tmux pane. The package reads each as vimbro-decode -c does, whole and streamed.
test('the texts that mail programs, terminals, editors and pages made decode as vimbro-decode -c says', async () => {
  const next = random(53);
  for (const file of ['quoted_printable.eml', 'terminal_log.txt', 'emacs_reply.txt', 'pandoc.html', 'tmux_44_columns.txt']) {
    const input = new Uint8Array(readFileSync(`${channelFixtures}/${file}`));
    const native = nativeCheck(input);
    const decoded = vimbro.decode(input);
    assert.deepEqual(packageCheck(decoded), { sections: native.sections, repairs: native.repairs, faults: native.faults }, file);
    for (const longest of [1, 7, 100000]) {
      const events = await throughStream(new vimbro.DecoderStream(), pieces(input, next, longest));
      const ends = events.filter((e) => e.type === 'end');
      assert.deepEqual(ends.map((e) => e.repairs), decoded.sections.map((s) => s.repairs), `${file}, pieces up to ${longest}`);
    }
  }
  // A raw mail with an ASCII name: its quoted-printable undone, the file exact.
  const bytes = randomBytes(700, 57);
  const text = latin1(nativeText('mail.bin', bytes));
  const mail = `Content-Transfer-Encoding: quoted-printable\n\n${text.replaceAll('=', '=3D').replace(/^(.{75})(.+)$/gm, '$1=\n$2')}`;
  const [section] = vimbro.decode(mail).sections;
  assert.deepEqual(section.bytes, bytes);
  assert.equal(section.repairs.message, 'quoted-printable undone');
});
