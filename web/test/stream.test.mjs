// 100 MB through EncoderStream and DecoderStream in constant memory: the text is vimbro-encode's,
// the bytes come back, the module's memory does not grow and the process holds no copy of either.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { test } from 'node:test';
import { encodeProgram, vimbro } from './helpers.mjs';

const kTotal = 100 * 1000 * 1000;
const kChunk = 1 << 20;

// The input, made piece by piece from a counter, so that it never exists whole.
function* chunks() {
  let state = 0x9e3779b9;
  for (let at = 0; at < kTotal; at += kChunk) {
    const size = Math.min(kChunk, kTotal - at);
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

function source() {
  const iterator = chunks();
  return new ReadableStream({
    pull(controller) {
      const { value, done } = iterator.next();
      if (done) controller.close();
      else controller.enqueue(value);
    },
  });
}

async function nativeTextHash() {
  const child = spawn(encodeProgram, ['-n', 'big.bin'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const hash = createHash('sha256');
  child.stdout.on('data', (data) => hash.update(data));
  const ended = new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('close', (status) => (status === 0 ? resolve() : reject(new Error(`vimbro-encode: status ${status}`))));
  });
  for (const chunk of chunks()) if (!child.stdin.write(chunk)) await new Promise((resolve) => child.stdin.once('drain', resolve));
  child.stdin.end();
  await ended;
  return hash.digest('hex');
}

test('100 MB through both streams in constant memory', { timeout: 300000 }, async (t) => {
  const inputHash = createHash('sha256');
  for (const chunk of chunks()) inputHash.update(chunk);
  const expectedText = await nativeTextHash();

  const memoryBefore = vimbro.moduleMemory();
  global.gc?.();
  const residentBefore = process.memoryUsage().rss;
  let residentPeak = residentBefore;
  const textHash = createHash('sha256');
  const bytesHash = createHash('sha256');
  let decodedSize = 0;
  const events = [];
  const hashText = new TransformStream({
    transform(piece, controller) {
      textHash.update(piece);
      controller.enqueue(piece);
    },
  });
  const text = source().pipeThrough(new vimbro.EncoderStream('big.bin')).pipeThrough(hashText);
  for await (const event of text.pipeThrough(new vimbro.DecoderStream())) {
    if (event.type === 'bytes') {
      bytesHash.update(event.bytes);
      decodedSize += event.bytes.length;
      residentPeak = Math.max(residentPeak, process.memoryUsage().rss);
    } else {
      events.push(event.type === 'fault' ? event.fault.message : event.type);
    }
  }

  assert.deepEqual(events, ['start', 'end']);
  assert.equal(decodedSize, kTotal);
  assert.equal(bytesHash.digest('hex'), inputHash.digest('hex'), 'the bytes come back');
  assert.equal(textHash.digest('hex'), expectedText, "the text is vimbro-encode's");
  assert.equal(vimbro.moduleMemory(), memoryBefore, 'the module memory did not grow');
  // The text is 137 MB and the bytes 100 MB: holding either would show.
  const growth = (residentPeak - residentBefore) / 1e6;
  t.diagnostic(`resident size grew by ${growth.toFixed(1)} MB`);
  assert.ok(growth < 64, `resident size grew by ${growth.toFixed(1)} MB`);
});
