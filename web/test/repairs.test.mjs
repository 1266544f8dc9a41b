// What a channel did to a text, as the package tells it: every repair alone and combined, in
// decode()'s sections and DecoderStream's 'end' events, against what vimbro-decode -c says of the
// same text; and a text that needed none says so.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cut, escape, quote, stuff, withByteOrderMark } from './channels.mjs';
import { latin1, nativeCheck, nativeText, packageCheck, pieces, random, randomBytes, throughStream, vimbro } from './helpers.mjs';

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
