// 100 MB through EncoderStream and DecoderStream in constant memory: the text is vimbro-encode's,
// the bytes come back, the module's memory does not grow and the process holds no copy of either;
// and what a stream hands on, taken by the next stream or sink at once, leaves its work whole.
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

// A stream's output goes to the next one at once: enqueue() answers a pipe's pending read inside
// it, and so runs the next stream's transform, or the sink's write, before the first one's call
// has returned. That work in the module must not disturb the call still under way.
test("what a stream hands on is taken at once, and the next stream's work does not disturb its own", { timeout: 120000 }, async () => {
  const total = 5 * 1000 * 1000;
  const inputHash = sha256(counterChunks(total));
  const expectedText = await nativeTextHash('piped.bin', counterChunks(total));
  // Into a DecoderStream, whose text goes through the module as the encoder's input does.
  const bytesHash = createHash('sha256');
  const kinds = [];
  const text = streamOf(counterChunks(total)).pipeThrough(new vimbro.EncoderStream('piped.bin'));
  for await (const event of text.pipeThrough(new vimbro.DecoderStream())) {
    if (event.type === 'bytes') bytesHash.update(event.bytes);
    else kinds.push(event.type);
  }
  assert.deepEqual(kinds, ['start', 'end']);
  assert.equal(bytesHash.digest('hex'), inputHash, 'the bytes come back');
  // Into a sink that calls the package in its write: encode() and decode() of other texts.
  const other = vimbro.encodeToBytes('other.bin', new Uint8Array(100000));
  const textHash = createHash('sha256');
  const sink = new WritableStream({
    write(piece) {
      textHash.update(piece);
      assert.equal(vimbro.decode(other).sections[0].bytes.length, 100000);
      vimbro.encodeToBytes('x', new Uint8Array(300000));
    },
  });
  await streamOf(counterChunks(total)).pipeThrough(new vimbro.EncoderStream('piped.bin')).pipeTo(sink);
  assert.equal(textHash.digest('hex'), expectedText, "the text is vimbro-encode's");
});
