// The codes of VimbroError, which callers compare with: the list in errors.js, the union
// VimbroErrorCode of index.d.ts and README.md's table name the same codes, and they are exactly
// the codes that the package's modules throw, so that no call gives a code that the types reject
// and no code is declared that nothing gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { packageDir, vimbro } from './helpers.mjs';

const { errorCodes } = await import(pathToFileURL(path.join(packageDir, 'errors.js')).href);
const read = (name) => readFileSync(path.join(packageDir, name), 'utf8');

test("VimbroErrorCode in index.d.ts and index.d.cts is errors.js's list of codes, and README's table names them", () => {
  assert.ok(Object.isFrozen(errorCodes) && errorCodes.length >= 13, `${errorCodes.length} codes`);
  assert.equal(new Set(errorCodes).size, errorCodes.length);
  for (const declarations of ['index.d.ts', 'index.d.cts']) {
    const union = read(declarations).match(/export type VimbroErrorCode =([^;]*);/)[1];
    assert.deepEqual([...union.matchAll(/'([a-z0-9-]+)'/g)].map((m) => m[1]), [...errorCodes], declarations);
    assert.match(read(declarations), /\n {2}code: VimbroErrorCode;\n/, `${declarations}: VimbroError.code is a VimbroErrorCode`);
  }
  const readme = read('README.md');
  const table = readme.slice(readme.indexOf('| code | what it means |'));
  const rows = [...table.matchAll(/^ *\| `'([a-z0-9-]+)'` \|/gm)].map((m) => m[1]);
  assert.deepEqual(rows, [...errorCodes], "README.md's table of codes");
});

test('the codes that the modules throw are those of the list, each thrown somewhere', () => {
  const thrown = new Set();
  const sources = readdirSync(packageDir).filter((name) => name.endsWith('.js') && name !== 'module.js' && name !== 'format.js');
  assert.ok(sources.includes('errors.js') && sources.includes('decode.js'), sources.join());
  for (const name of sources) {
    const source = read(name);
    // new VimbroError('code', ...), and decodeInto()'s refusals, which make one of their code.
    for (const m of source.matchAll(/VimbroError\(\s*'([^']*)'|refuseInto\(\s*into,\s*written,\s*'([^']*)'/g)) thrown.add(m[1] ?? m[2]);
    // Any other construction names its code in a variable: only refuseInto() may.
    for (const m of source.matchAll(/VimbroError\(\s*([^'\s)][^,)]*)/g)) assert.equal(`${name}: ${m[1]}`, 'decode-into.js: code');
  }
  assert.deepEqual([...thrown].sort(), [...errorCodes].sort());
});

test('a VimbroError that a call throws has a code of the list', () => {
  const calls = [
    ['name', () => vimbro.encode('', new Uint8Array(1))],
    ['utf8', () => vimbro.encode(new Uint8Array([0xff]), new Uint8Array(1))],
    ['type', () => vimbro.encode('a', 3)],
    ['options', () => vimbro.decode('', { joins: true })],
    ['buffer', () => vimbro.encodeInto('a', new Uint8Array(1), new Uint8Array(1))],
    ['fault', () => vimbro.decodeInto('no text', new Uint8Array(1))],
    ['sections', () => vimbro.decodeInto(vimbro.encode('a', new Uint8Array(1)) + vimbro.encode('b', new Uint8Array(1)), new Uint8Array(2))],
  ];
  for (const [code, call] of calls) {
    assert.throws(call, (error) => error instanceof vimbro.VimbroError && error.code === code && errorCodes.includes(error.code), code);
  }
});
