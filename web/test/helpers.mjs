// What the package's tests share: the package under test, the native programs to compare with,
// seeded random bytes and texts damaged in every way the decoder knows.
//
// VIMBRO_PACKAGE: the package's folder (default build-wasm/package); VIMBRO_ENCODE and
// VIMBRO_DECODE: the native programs (default build/vimbro-encode, build/vimbro-decode);
// VIMBRO_KERNELS_MODULE: the kernels' test module (default build-wasm/web/vimbro-kernels.wasm);
// VIMBRO_FORM: the package's form under test, 'module' (index.js, imported: the default) or
// 'commonjs' (index.cjs, required), so that the same tests hold both to the native programs.
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const fromRoot = (value, fallback) => path.resolve(root, value || fallback);

export const packageDir = fromRoot(process.env.VIMBRO_PACKAGE, 'build-wasm/package');
export const encodeProgram = fromRoot(process.env.VIMBRO_ENCODE, 'build/vimbro-encode');
export const decodeProgram = fromRoot(process.env.VIMBRO_DECODE, 'build/vimbro-decode');
// The texts that real programs made, which the C++ tests read too.
export const channelFixtures = fromRoot(undefined, 'tests/fixtures/channels');
export const kernelsModule = fromRoot(process.env.VIMBRO_KERNELS_MODULE, 'build-wasm/web/vimbro-kernels.wasm');
export const packageForm = process.env.VIMBRO_FORM || 'module';
if (packageForm !== 'module' && packageForm !== 'commonjs') throw new Error(`VIMBRO_FORM is 'module' or 'commonjs', not '${packageForm}'`);
const entry = path.join(packageDir, packageForm === 'module' ? 'index.js' : 'index.cjs');
for (const file of [entry, encodeProgram, decodeProgram])
  if (!existsSync(file)) throw new Error(`${file} is missing: build it, or say where it is (see helpers.mjs)`);

export const vimbro = packageForm === 'module' ? await import(pathToFileURL(entry).href) : createRequire(import.meta.url)(entry);
await vimbro.ready();

// Runs a program with input on its standard input; fails on a signal or a timeout. Under the C
// locale, where the programs write names escaped, as the package's printable() does.
export function run(program, args, input, cwd = undefined) {
  const env = { ...process.env, LC_ALL: 'C' };
  const result = spawnSync(program, args, { input, cwd, env, maxBuffer: 1 << 30, timeout: 60000 });
  if (result.error) throw result.error;
  if (result.signal) throw new Error(`${program} ended by ${result.signal}`);
  return result;
}

// What vimbro-encode writes for bytes under name, with options (['--no-check']) before the name.
export function nativeText(name, bytes, options = []) {
  const result = run(encodeProgram, [...options, '-n', name], bytes);
  if (result.status !== 0) throw new Error(`vimbro-encode: ${result.stderr}`);
  return new Uint8Array(result.stdout.buffer, result.stdout.byteOffset, result.stdout.length);
}

// The words of vimbro-decode -c for what the envelope checked of a section (Section.check).
export const checkWords = {
  checked: 'checked',
  unchecked: 'not checked',
  unknown: 'check of a kind this version does not know',
};

// What vimbro-decode -c says of a text: one line per good section ("NAME: N bytes, CHECK", "1
// byte"), with the repairs it names after it in parentheses apart, and one per fault ("LINE:
// message", or the message alone for line 0), in the order of its output.
export function nativeCheck(text) {
  const result = run(decodeProgram, ['-c', '-'], text);
  const prefix = 'vimbro-decode: -';
  const faults = result.stderr
    .toString('latin1')
    .split('\n')
    .filter((line) => line.startsWith(prefix))
    .map((line) => line.slice(prefix.length).replace(/^:/, ''));
  const checks = Object.values(checkWords).join('|');
  const listed = result.stdout
    .toString('latin1')
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      // A section rebuilt from its repair data is listed whole, in the words of its rebuild.
      if (/, checked; (rebuilt |lines put back)/.test(line)) return [line, line, ''];
      const parts = line.match(new RegExp(`^(.*, (?:${checks}))(?: \\((.*)\\))?$`));
      if (!parts) throw new Error(`vimbro-decode -c listed ${JSON.stringify(line)}, which says no check`);
      return parts;
    });
  return { sections: listed.map((parts) => parts[1]), repairs: listed.map((parts) => parts[2] ?? ''), faults, status: result.status };
}

// The bytes vimbro-decode makes of a text that holds one section; fails on any fault.
export function nativeDecoded(text) {
  const result = run(decodeProgram, ['-o', '-', '-'], text);
  if (result.status !== 0) throw new Error(`vimbro-decode: status ${result.status}: ${result.stderr}`);
  return new Uint8Array(result.stdout.buffer, result.stdout.byteOffset, result.stdout.length);
}

// A count as the tools write it: digits in groups of three, parted by commas ("3,001").
export const grouped = (count) => count.toLocaleString('en');

// What nativeCheck() gives, from the package's decode(): each section as -c lists it before its
// repairs, and the repairs' words apart ('' for none).
export function packageCheck(decoded) {
  return {
    sections: decoded.sections.map((s) =>
      s.rebuilt !== undefined
        ? `${vimbro.printable(s.nameBytes)}: ${s.rebuilt}`
        : `${vimbro.printable(s.nameBytes)}: ${grouped(s.bytes.length)} ${s.bytes.length === 1 ? 'byte' : 'bytes'}, ${checkWords[s.check]}`,
    ),
    repairs: decoded.sections.map((s) => (s.rebuilt !== undefined ? '' : s.repairs.message)),
    // A section that its repair data could not rebuild: why, after its faults, as vimbro-decode says.
    faults: [
      ...decoded.faults.map((f) => (f.line === 0 ? ` ${f.message}` : `${f.line}: ${f.message}`)),
      ...(decoded.rebuilds ?? []).filter((r) => r.outcome !== 'rebuilt').map((r) => `${r.line}: ${r.name}: ${r.message}`),
    ],
  };
}

// A small seeded generator (xorshift32), so that every run tests the same bytes.
export function random(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state;
  };
}

export function randomBytes(size, seed) {
  const next = random(seed);
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; ++i) bytes[i] = next() & 0xff;
  return bytes;
}

export const latin1 = (bytes) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('latin1');
export const fromLatin1 = (text) => new Uint8Array(Buffer.from(text, 'latin1'));

// Cuts bytes or a string into pieces of 1 to longest units.
export function pieces(whole, next, longest) {
  const parts = [];
  for (let at = 0; at < whole.length; ) {
    const size = Math.min(1 + (next() % longest), whole.length - at);
    parts.push(whole.slice(at, at + size));
    at += size;
  }
  return parts;
}

// Everything a stream gives for these chunks.
export async function throughStream(stream, chunks) {
  const writer = stream.writable.getWriter();
  const reading = (async () => {
    const out = [];
    for await (const piece of stream.readable) out.push(piece);
    return out;
  })();
  for (const chunk of chunks) await writer.write(chunk);
  await writer.close();
  return reading;
}

export function concat(parts) {
  const size = parts.reduce((sum, p) => sum + p.length, 0);
  const all = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

// Input of any length made piece by piece from a counter, so that it never exists whole: pieces of
// 1 MiB, the same for every run.
export function* counterChunks(total) {
  const chunk = 1 << 20;
  let state = 0x9e3779b9;
  for (let at = 0; at < total; at += chunk) {
    const size = Math.min(chunk, total - at);
    const words = new Uint32Array(Math.ceil(size / 4));
    for (let i = 0; i < words.length; ++i) {
      state ^= state << 13;
      state ^= state >>> 17;
      state ^= state << 5;
      words[i] = state;
    }
    yield new Uint8Array(words.buffer, 0, size);
  }
}

// A stream of the chunks an iterator gives, one per pull.
export function streamOf(iterator) {
  return new ReadableStream({
    pull(controller) {
      const { value, done } = iterator.next();
      if (done) controller.close();
      else controller.enqueue(value);
    },
  });
}

export function sha256(chunks) {
  const hash = createHash('sha256');
  for (const chunk of chunks) hash.update(chunk);
  return hash.digest('hex');
}

// The SHA-256 of what vimbro-encode writes for the chunks under name, fed through a pipe.
export async function nativeTextHash(name, chunks) {
  const child = spawn(encodeProgram, ['-n', name], { stdio: ['pipe', 'pipe', 'inherit'] });
  const hash = createHash('sha256');
  child.stdout.on('data', (data) => hash.update(data));
  const ended = new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('close', (status) => (status === 0 ? resolve() : reject(new Error(`vimbro-encode: status ${status}`))));
  });
  for (const chunk of chunks) if (!child.stdin.write(chunk)) await new Promise((resolve) => child.stdin.once('drain', resolve));
  child.stdin.end();
  await ended;
  return hash.digest('hex');
}
