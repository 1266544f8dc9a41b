// DEVELOPMENT STAND-IN ONLY. A slow plain-JavaScript imitation of the package "vimbro"'s API,
// so that the page can be worked on before the WebAssembly package is built
// (`node web/page/build.mjs --package web/page/dev ...`). It is never shipped, the CMake build
// never uses it, and no test runs against it: the page's tests load the real package.
const enc = new TextEncoder();
const dec = new TextDecoder();

export const format = {
  headerPrefix: '+++ZQFile: ', beginLine: '+++ZQBegin+++', endLine: '+++ZQEnd+++',
  lineDigits: 68, lineBytes: 51, maxLine: 65536, maxNameLength: 65536 - 11, version: 'dev',
};

export class VimbroError extends Error {
  constructor(code, message) { super(message); this.code = code; }
}

export async function ready() {}

const asBytes = (x) => (typeof x === 'string' ? enc.encode(x) : x);

function checkName(name) {
  const b = asBytes(name);
  if (b.length === 0 || b.length > format.maxNameLength || b.some((c) => c === 10 || c === 13 || c === 0) ||
      b.every((c) => c === 32 || c === 9))
    throw new VimbroError('bad-name', 'name cannot stand in a header line');
  return b;
}

function body(bytes, final) {
  // Whole lines and groups only unless final.
  const out = [];
  let i = 0;
  const n = final ? bytes.length : bytes.length - (bytes.length % 51);
  let line = [];
  const flush = () => { out.push(String.fromCharCode(...line) + '\r\n'); line = []; };
  for (; i + 3 <= n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    line.push(48 + (v >> 18), 48 + ((v >> 12) & 63), 48 + ((v >> 6) & 63), 48 + (v & 63));
    if (line.length === 68) flush();
  }
  if (final) {
    if (n - i === 1) line.push(48 + (bytes[i] >> 6), 48 + (bytes[i] & 63));
    if (n - i === 2) {
      const v = (bytes[i] << 8) | bytes[i + 1];
      line.push(48 + (v >> 12), 48 + ((v >> 6) & 63), 48 + (v & 63));
    }
    flush();
  }
  return { text: out.join(''), used: n };
}

export function encodeToBytes(name, bytes) {
  const head = enc.encode(format.headerPrefix);
  const nb = checkName(name);
  const text = body(bytes, true).text;
  return new Uint8Array([...head, ...nb, ...enc.encode('\r\n+++ZQBegin+++\r\n' + text + format.endLine)]);
}
export const encode = (name, bytes) => dec.decode(encodeToBytes(name, bytes));

export class EncoderStream extends TransformStream {
  constructor(name) {
    const nb = checkName(name);
    let pending = new Uint8Array(0);
    super({
      start(c) { c.enqueue(new Uint8Array([...enc.encode(format.headerPrefix), ...nb, ...enc.encode('\r\n+++ZQBegin+++\r\n')])); },
      transform(chunk, c) {
        const all = new Uint8Array(pending.length + chunk.length);
        all.set(pending); all.set(chunk, pending.length);
        const { text, used } = body(all, false);
        pending = all.slice(used);
        if (text) c.enqueue(enc.encode(text));
      },
      flush(c) { c.enqueue(enc.encode(body(pending, true).text + format.endLine)); },
    });
  }
}

export function localName(name) {
  let s = typeof name === 'string' ? name : dec.decode(name);
  s = s.slice(Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1);
  if (/^[A-Za-z]:/.test(s)) s = s.slice(2);
  if (s === '' || s === '.' || s === '..' || /[\x00-\x1f\x7f\u0080-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/.test(s)) return null;
  return s;
}
export function printable(name) {
  return Array.from(asBytes(name), (b) => (b < 32 || b >= 127 ? '\\x' + b.toString(16).padStart(2, '0') : String.fromCharCode(b))).join('');
}

const messages = {
  'bad-character': (d) => `character outside "0" to "o" in column ${d}`,
  'bad-line-length': (d) => `body line of ${d} characters where 68 belong`,
  'bad-last-line': (d) => `last body line of ${d} characters, which no encoder writes`,
  'no-begin': () => 'header without its begin line',
  'cut-short': () => 'input ends before the end marker',
  'no-section': () => 'no encoded section found',
  'header-in-section': () => 'header line before the end marker of the section above it',
};
const fault = (problem, line, detail = 0) => ({ problem, line, detail, message: messages[problem](detail) });

// Line by line: enough to drive the page, not the real decoder's every check.
function* decodeLines(state, lines) {
  for (const raw of lines) {
    state.line++;
    const text = raw.replace(/[ \t]+$/, '');
    if (text.startsWith(format.headerPrefix)) {
      if (state.mode === 'begin' || state.mode === 'body') yield { type: 'fault', fault: fault('header-in-section', state.line) };
      const nameBytes = enc.encode(text.slice(format.headerPrefix.length));
      const name = dec.decode(nameBytes);
      state.mode = 'begin'; state.sections++;
      yield { type: 'start', name, nameBytes, localName: localName(name), line: state.line };
    } else if (state.mode === 'begin') {
      state.mode = text === format.beginLine ? 'body' : 'out';
      if (state.mode === 'out') yield { type: 'fault', fault: fault('no-begin', state.line - 1) };
    } else if (state.mode === 'body') {
      if (text === format.endLine) { state.mode = 'out'; yield { type: 'end', line: state.line }; continue; }
      const bad = [...text].findIndex((ch) => ch < '0' || ch > 'o');
      if (bad >= 0) { state.mode = 'out'; yield { type: 'fault', fault: fault('bad-character', state.line, bad + 1) }; continue; }
      const bytes = [];
      for (let i = 0; i + 4 <= text.length; i += 4) {
        const v = [0, 1, 2, 3].reduce((a, k) => a * 64 + text.charCodeAt(i + k) - 48, 0);
        bytes.push(v >> 16, (v >> 8) & 255, v & 255);
      }
      const t = text.length % 4;
      const tail = text.slice(text.length - t);
      const v = [...tail].reduce((a, ch) => a * 64 + ch.charCodeAt(0) - 48, 0);
      if (t === 2) bytes.push(v);
      if (t === 3) bytes.push(v >> 8, v & 255);
      if (bytes.length) yield { type: 'bytes', bytes: new Uint8Array(bytes) };
    }
  }
}
function* finishLines(state) {
  if (state.mode === 'body' || state.mode === 'begin') yield { type: 'fault', fault: fault('cut-short', state.line) };
  if (state.sections === 0) yield { type: 'fault', fault: fault('no-section', 0) };
}

export class DecoderStream extends TransformStream {
  constructor() {
    const state = { line: 0, mode: 'out', sections: 0, rest: '' };
    super({
      transform(chunk, c) {
        const lines = (state.rest + (typeof chunk === 'string' ? chunk : dec.decode(chunk, { stream: true }))).split(/\r\n|\r|\n/);
        state.rest = lines.pop();
        for (const e of decodeLines(state, lines)) c.enqueue(e);
      },
      flush(c) {
        for (const e of decodeLines(state, state.rest ? [state.rest] : [])) c.enqueue(e);
        for (const e of finishLines(state)) c.enqueue(e);
      },
    });
  }
}

export function decode(text) {
  const state = { line: 0, mode: 'out', sections: 0 };
  const lines = (typeof text === 'string' ? text : dec.decode(text)).split(/\r\n|\r|\n/);
  if (lines[lines.length - 1] === '') lines.pop();
  const sections = [];
  const faults = [];
  let open = null;
  for (const e of [...decodeLines(state, lines), ...finishLines(state)]) {
    if (e.type === 'start') open = { name: e.name, nameBytes: e.nameBytes, localName: e.localName, line: e.line, parts: [] };
    if (e.type === 'bytes') open.parts.push(...e.bytes);
    if (e.type === 'end') { sections.push({ ...open, bytes: new Uint8Array(open.parts) }); open = null; }
    if (e.type === 'fault') { faults.push(e.fault); open = null; }
  }
  return { sections, faults };
}
