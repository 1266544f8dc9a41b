// 100 MB through EncoderStream and DecoderStream in constant memory: the text is vimbro-encode's,
// the bytes come back, the module's memory does not grow and the process holds no copy of either.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { test } from 'node:test';
import { counterChunks, nativeTextHash, sha256, streamOf, vimbro } from './helpers.mjs';

const kTotal = 100 * 1000 * 1000;
const chunks = () => counterChunks(kTotal);

test('100 MB through both streams in constant memory', { timeout: 300000 }, async (t) => {
  const inputHash = sha256(chunks());
  const expectedText = await nativeTextHash('big.bin', chunks());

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
  const text = streamOf(chunks()).pipeThrough(new vimbro.EncoderStream('big.bin')).pipeThrough(hashText);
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
  assert.equal(bytesHash.digest('hex'), inputHash, 'the bytes come back');
  assert.equal(textHash.digest('hex'), expectedText, "the text is vimbro-encode's");
  assert.equal(vimbro.moduleMemory(), memoryBefore, 'the module memory did not grow');
  // The text is 137 MB and the bytes 100 MB: holding either would show.
  const growth = (residentPeak - residentBefore) / 1e6;
  t.diagnostic(`resident size grew by ${growth.toFixed(1)} MB`);
  assert.ok(growth < 64, `resident size grew by ${growth.toFixed(1)} MB`);
});
