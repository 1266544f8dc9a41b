// The package as npm installs it, in a fresh folder, under both of its forms: require('vimbro')
// (index.cjs, the CommonJS module linked from the ES modules) and import ... from 'vimbro'
// (index.js), each in a process of the Node that runs the tests (18 and 20 in CI). Both must give
// the same exports and the same texts, files and errors as the package under test, and come from
// the file package.json's exports give to their condition.
//
// VIMBRO_TARBALL: the tarball of npm pack, installed with npm (offline: the package has no
// dependencies); without it the package's folder (VIMBRO_PACKAGE) is copied into node_modules.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { packageDir, randomBytes, vimbro } from './helpers.mjs';

// What each consumer prints: the exports, a text and what decoding it gives, a stream's round
// trip, an error's code and class, and the file that Node loaded for 'vimbro'.
const consumerBody = `
const bytes = new Uint8Array(Buffer.from(process.argv[2], 'hex'));
async function main() {
  await vimbro.ready();
  const text = vimbro.encode('forms/é.bin', bytes, { repair: 10 });
  const decoded = vimbro.decode([text, vimbro.encode('x.bin', new DataView(bytes.buffer), { check: false })]);
  let streamed = '';
  const events = vimbro.encodeToBytes('s.bin', bytes);
  const reader = new Blob([events]).stream().pipeThrough(new vimbro.DecoderStream()).getReader();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    streamed += value.type + (value.bytes ? Buffer.from(value.bytes).toString('hex') : '') + ' ';
  }
  const piped = [];
  const encoded = new Blob([bytes]).stream().pipeThrough(new vimbro.EncoderStream('p.bin')).getReader();
  for (;;) {
    const { value, done } = await encoded.read();
    if (done) break;
    piped.push(Buffer.from(value).toString('latin1'));
  }
  let error = null;
  try {
    vimbro.encode('', bytes);
  } catch (thrown) {
    error = { code: thrown.code, isVimbroError: thrown instanceof vimbro.VimbroError, isError: thrown instanceof Error, name: thrown.name };
  }
  console.log(JSON.stringify({
    loaded: path.basename(loaded),
    exports: Object.keys(vimbro).sort(),
    text,
    sections: decoded.sections.map((s) => [s.name, s.text, s.check, Buffer.from(s.bytes).toString('hex')]),
    faults: decoded.faults.length,
    streamed,
    piped: piped.join(''),
    error,
    version: vimbro.format.version,
  }));
}
main().catch((error) => { console.error(error); process.exit(1); });
`;
const consumers = {
  'require.cjs': `const path = require('node:path');
const vimbro = require('vimbro');
const loaded = require.resolve('vimbro');
if (require('vimbro/package.json').name !== 'vimbro') throw new Error('vimbro/package.json');
${consumerBody}`,
  'import.mjs': `import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as vimbro from 'vimbro';
import { encode } from 'vimbro';
if (encode !== vimbro.encode) throw new Error('the named import is not the namespace export');
// An ES module's namespace (a CommonJS module imported would have a default export besides).
if (Object.prototype.toString.call(vimbro) !== '[object Module]') throw new Error('not a module namespace');
const loaded = fileURLToPath(import.meta.resolve('vimbro'));
${consumerBody}`,
};

// A fresh folder with the package installed, as npm installs it where it can.
function install() {
  const folder = mkdtempSync(path.join(tmpdir(), 'vimbro-forms-'));
  writeFileSync(path.join(folder, 'package.json'), '{ "private": true }\n');
  if (process.env.VIMBRO_TARBALL) {
    const env = { ...process.env, npm_config_cache: path.join(folder, '.npm-cache'), npm_config_update_notifier: 'false' };
    const result = spawnSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', path.resolve(process.env.VIMBRO_TARBALL)],
      { cwd: folder, env, encoding: 'utf8', timeout: 60000 });
    assert.equal(result.status, 0, `npm install: ${result.error ?? ''}${result.stderr}`);
  } else {
    mkdirSync(path.join(folder, 'node_modules'));
    cpSync(packageDir, path.join(folder, 'node_modules', 'vimbro'), { recursive: true });
  }
  for (const [name, source] of Object.entries(consumers)) writeFileSync(path.join(folder, name), source);
  return folder;
}

test('require() and import of the installed package, on this Node, give the package as the tests know it', { timeout: 120000 }, () => {
  const folder = install();
  try {
    const bytes = randomBytes(5000, 90);
    const ran = {};
    for (const name of Object.keys(consumers)) {
      const result = spawnSync(process.execPath, [name, Buffer.from(bytes).toString('hex')], { cwd: folder, encoding: 'utf8', timeout: 60000 });
      assert.equal(result.status, 0, `${name} on Node ${process.version}: ${result.stderr}`);
      ran[name] = JSON.parse(result.stdout);
    }
    const commonjs = ran['require.cjs'];
    const esm = ran['import.mjs'];
    // Each form from its own file.
    assert.equal(commonjs.loaded, 'index.cjs');
    assert.equal(esm.loaded, 'index.js');
    // The same package under both: the exports of index.js, the texts and what they decode to.
    const expected = {
      exports: Object.keys(vimbro).sort(),
      text: vimbro.encode('forms/é.bin', bytes, { repair: 10 }),
      sections: [['forms/é.bin', 0, 'checked', Buffer.from(bytes).toString('hex')], ['x.bin', 1, 'unchecked', Buffer.from(bytes).toString('hex')]],
      faults: 0,
      streamed: `start bytes${Buffer.from(bytes).toString('hex')} end `,
      piped: Buffer.from(vimbro.encodeToBytes('p.bin', bytes)).toString('latin1'),
      error: { code: 'name', isVimbroError: true, isError: true, name: 'VimbroError' },
      version: vimbro.format.version,
    };
    for (const [form, got] of [['require', commonjs], ['import', esm]]) {
      const { loaded, ...rest } = got;
      assert.deepEqual(rest, expected, `${form} on Node ${process.version}`);
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
