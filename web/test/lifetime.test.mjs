// The streams' handles in the module's memory live exactly as long as the streams can use them.
// pipeThrough(new DecoderStream()) keeps no reference to the stream object, so it is collected
// while its two sides still run: a handle freed with it would be used after its free, and taken
// meanwhile by the next stream made, whose text would then show up in this one's. The tests force
// collections between chunks (node --expose-gc), run streams beside one another, stop them
// halfway in every way, and count the module's memory for streams that end, fail or are stopped.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import {
  concat,
  grouped,
  counterChunks,
  nativeCheck,
  nativeDecoded,
  nativeText,
  nativeTextHash,
  packageDir,
  pieces,
  random,
  randomBytes,
  sha256,
  throughStream,
  vimbro,
} from './helpers.mjs';

if (typeof globalThis.gc !== 'function') throw new Error('these tests force collections: run node --test with --expose-gc');

// A full collection, and the turns of the event loop in which the finalizers it queued run.
async function collect() {
  globalThis.gc();
  for (let i = 0; i < 2; ++i) await new Promise((resolve) => setTimeout(resolve, 0));
}

// What comes out of the stream made by make() for the chunks, with no reference kept to the
// stream, as source.pipeThrough(new X()) keeps none; between() is awaited before each chunk.
async function pipeUnheld(chunks, make, between = async () => {}) {
  const iterator = chunks[Symbol.iterator]();
  const source = new ReadableStream({
    async pull(controller) {
      await between();
      const { value, done } = iterator.next();
      if (done) controller.close();
      else controller.enqueue(value);
    },
  });
  const out = [];
  for await (const piece of source.pipeThrough(make())) out.push(piece);
  return out;
}

const encodeUnheld = async (name, chunks, between) => concat(await pipeUnheld(chunks, () => new vimbro.EncoderStream(name), between));

// The decoder's events in short: each section's name and bytes, and the faults' messages.
async function decodeUnheld(chunks, between) {
  const sections = [];
  const faults = [];
  let open = null;
  for (const event of await pipeUnheld(chunks, () => new vimbro.DecoderStream(), between)) {
    if (event.type === 'start') open = { name: event.name, parts: [] };
    else if (event.type === 'bytes') open.parts.push(event.bytes);
    else if (event.type === 'end') sections.push({ name: open.name, bytes: concat(open.parts) });
    else faults.push(`${event.fault.line}: ${event.fault.message}`);
  }
  return { sections, faults };
}

// A file of its own for each use, its text as vimbro-encode writes it, and both checked when a
// stream gave them back.
function sample(name, size, seed) {
  const bytes = randomBytes(size, seed);
  const text = nativeText(name, bytes);
  return {
    name,
    bytes,
    text,
    textPieces: (longest) => pieces(text, random(seed), longest),
    bytePieces: (longest) => pieces(bytes, random(seed + 1), longest),
    checkText(got, what) {
      assert.deepEqual(nativeCheck(got).sections, [`${name}: ${grouped(size)} bytes, checked`], `${what}: vimbro-decode -c lists ${name} alone, checked`);
      assert.ok(Buffer.compare(got, text) === 0, `${what}: the text of ${name} is vimbro-encode's`);
    },
    checkDecoded(got, what) {
      assert.deepEqual(got.faults, [], `${what}: no fault`);
      assert.deepEqual(
        got.sections.map((s) => s.name),
        [name],
        `${what}: one section, ${name}`,
      );
      assert.ok(Buffer.compare(got.sections[0].bytes, bytes) === 0, `${what}: the bytes of ${name} come back`);
    },
  };
}

// Each way of running one file through a stream with no reference kept: what goes in, and what
// checks what came out.
const kinds = [
  {
    kind: 'EncoderStream',
    make: (name) => new vimbro.EncoderStream(name),
    run: (s, between) => encodeUnheld(s.name, s.bytePieces(100000), between),
    check: (s, got, what) => s.checkText(got, what),
  },
  {
    kind: 'DecoderStream',
    make: () => new vimbro.DecoderStream(),
    run: (s, between) => decodeUnheld(s.textPieces(100000), between),
    check: (s, got, what) => s.checkDecoded(got, what),
  },
];

test('a collection between chunks neither frees a running stream nor hands its memory to a stream made meanwhile', { timeout: 120000 }, async () => {
  for (const { kind, make, run, check } of kinds) {
    const long = sample('big.bin', 2000000, 1);
    const short = sample('other.bin', 1000, 2);
    // Streams made and left open, whose handles stay taken: one of them would get the memory of a
    // handle freed too early, and the long stream's text would then go on as other.bin's.
    const open = [];
    let shortRuns = 0;
    const got = await run(long, async () => {
      await collect();
      open.push(make('other.bin'));
      // Another stream is made, runs whole and is freed while the long one waits for its chunk.
      check(short, await run(short), `${kind}: other.bin, made while big.bin runs`);
      ++shortRuns;
    });
    assert.ok(shortRuns > 10, `${kind}: ${shortRuns} streams ran between the chunks`);
    check(long, got, `${kind}: big.bin, collected between its chunks`);
  }
});

test('streams that run beside one another, collected between chunks, each give their own text', { timeout: 120000 }, async () => {
  const files = [1, 2, 3, 4].map((i) => sample(`file${i}.bin`, 700000 + 1000 * i, 10 + i));
  // Encoders and decoders at once, in turn: each new handle may take the memory of one freed.
  const runs = files.map((file, i) => kinds[i % 2]);
  const results = await Promise.all(files.map((file, i) => runs[i].run(file, collect)));
  files.forEach((file, i) => runs[i].check(file, results[i], `${runs[i].kind} beside three others`));
});

// Each way a stream stops halfway: it is given a piece, then stopped. stop(stream, chunks) feeds
// it and stops it, and resolves once it has stopped.
const stops = [
  {
    how: 'its readable side cancelled',
    async stop(stream, chunks) {
      const reader = stream.readable.getReader();
      const writer = stream.writable.getWriter();
      writer.write(chunks[0]).catch(() => {});
      await reader.read();
      await reader.cancel('enough');
      await writer.closed.catch(() => {});
    },
  },
  {
    how: 'its writable side aborted',
    async stop(stream, chunks) {
      const reading = stream.readable.getReader().read();
      const writer = stream.writable.getWriter();
      await writer.write(chunks[0]);
      await reading;
      await writer.abort('enough');
      await writer.closed.catch(() => {});
    },
  },
  {
    how: 'the pipe through it stopped by its signal',
    async stop(stream, chunks) {
      const control = new AbortController();
      // A source without end, so that the pipe is stopped and does not end of itself.
      let handed = 0;
      const source = new ReadableStream({
        pull(controller) {
          controller.enqueue(chunks[handed++ % chunks.length]);
        },
      });
      const reader = source.pipeThrough(stream, { signal: control.signal }).getReader();
      await reader.read();
      control.abort();
      // The pipe writes what it has read before it stops: read on until the stream fails.
      await assert.rejects(async () => {
        while (!(await reader.read()).done);
      });
    },
  },
  {
    how: 'a chunk that is not text or bytes',
    async stop(stream, chunks) {
      const writer = stream.writable.getWriter();
      stream.readable.pipeTo(new WritableStream()).catch(() => {});
      await writer.write(chunks[0]);
      await assert.rejects(writer.write(42), (error) => error.code === 'type');
    },
  },
];

test('a stream stopped halfway in every way leaves the next streams whole', { timeout: 120000 }, async () => {
  const input = sample('stopped.bin', 3000000, 20);
  let round = 0;
  for (const { how, stop } of stops) {
    for (const [kind, make, chunks] of [
      ['EncoderStream', () => new vimbro.EncoderStream('stopped.bin'), input.bytePieces(300000)],
      ['DecoderStream', () => new vimbro.DecoderStream(), input.textPieces(300000)],
    ]) {
      await stop(make(), chunks);
      await collect();
      // The next streams: an encoder whose text vimbro-decode takes back exactly, and a decoder.
      const after = sample('after.bin', 400000 + round, 30 + round++);
      const text = await encodeUnheld(after.name, after.bytePieces(50000), collect);
      after.checkText(text, `after an ${kind} with ${how}`);
      assert.ok(Buffer.compare(nativeDecoded(text), after.bytes) === 0, `after an ${kind} with ${how}: vimbro-decode gives the bytes back`);
      after.checkDecoded(await decodeUnheld(after.textPieces(50000), collect), `a DecoderStream after an ${kind} with ${how}`);
    }
  }
});

test('streams free their memory in the module when they end, fail or are stopped', { timeout: 300000 }, async () => {
  // A decoder's handle holds about 200 KB and an encoder's its name: 300 left behind would show.
  const name = 'n'.repeat(60000);
  const text = nativeText('small.bin', randomBytes(100, 3));
  const makers = [
    ['EncoderStream', () => new vimbro.EncoderStream(name), [randomBytes(100, 4), randomBytes(100, 5)]],
    // The first chunk gives events (the stops read one before they stop), the second ends the text.
    ['DecoderStream', () => new vimbro.DecoderStream(), [text.subarray(0, text.length - 20), text.subarray(text.length - 20)]],
  ];
  const ends = [
    { how: 'ended', collected: false, stop: (stream, chunks) => throughStream(stream, chunks) },
    { how: 'failed on a chunk that is not text or bytes', collected: false, stop: stops[3].stop },
    // Node 18 never tells the transformer of these (Node 20 does): their memory is free by the
    // next collection at the latest.
    ...stops.slice(0, 3).map(({ how, stop }) => ({ how, collected: true, stop })),
  ];
  for (const [kind, make, chunks] of makers) {
    for (const { how, collected, stop } of ends) {
      const rounds = async () => {
        for (let i = 0; i < 300; ++i) {
          await stop(make(), chunks);
          if (collected && i % 10 === 9) await collect();
        }
      };
      await rounds();
      const before = vimbro.moduleMemory();
      await rounds();
      assert.equal(vimbro.moduleMemory(), before, `300 ${kind}s ${how}: the module's memory did not grow`);
    }
  }
});

test('200 MB through both streams with no reference kept to either', { timeout: 300000 }, async () => {
  const total = 200 * 1000 * 1000;
  const inputHash = sha256(counterChunks(total));
  const expectedText = await nativeTextHash('big.bin', counterChunks(total));
  // The chunks come as from a file: now and then after a turn of the event loop, in which the
  // finalizers of what was collected run, and at times after a full collection.
  const chunks = counterChunks(total);
  let handed = 0;
  const source = new ReadableStream({
    async pull(controller) {
      if (++handed % 32 === 0) globalThis.gc();
      if (handed % 8 === 0) await new Promise((resolve) => setTimeout(resolve, 0));
      const { value, done } = chunks.next();
      if (done) controller.close();
      else controller.enqueue(value);
    },
  });
  const hashes = { text: createHash('sha256'), bytes: createHash('sha256') };
  const textHash = new TransformStream({
    transform(piece, controller) {
      hashes.text.update(piece);
      controller.enqueue(piece);
    },
  });
  const events = [];
  let decodedSize = 0;
  const text = source.pipeThrough(new vimbro.EncoderStream('big.bin')).pipeThrough(textHash);
  for await (const event of text.pipeThrough(new vimbro.DecoderStream())) {
    if (event.type === 'bytes') {
      hashes.bytes.update(event.bytes);
      decodedSize += event.bytes.length;
    } else {
      events.push(event.type === 'fault' ? event.fault.message : event.type);
    }
  }
  assert.deepEqual(events, ['start', 'end']);
  assert.equal(decodedSize, total);
  assert.equal(hashes.bytes.digest('hex'), inputHash, 'the bytes come back');
  assert.equal(hashes.text.digest('hex'), expectedText, "the text is vimbro-encode's");
});

test("the package README's example runs as written, collected between chunks", { timeout: 120000 }, async () => {
  const readme = readFileSync(path.join(packageDir, 'README.md'), 'utf8');
  const example = readme.match(/```js\n([\s\S]*?)```/)[1];
  const input = sample('big.iso', 3000000, 40);
  const decoded = sample('streamed.bin', 2000000, 41);
  const photo = randomBytes(5000, 42);
  // What the example takes from its page: bytes, a file to stream, a sink, a text stream.
  let textPieces = 0;
  const sinkParts = [];
  const slowly = (parts, onPiece = () => {}) => {
    const iterator = parts[Symbol.iterator]();
    return new ReadableStream({
      async pull(controller) {
        await collect();
        const { value, done } = iterator.next();
        if (done) return controller.close();
        onPiece();
        controller.enqueue(value);
      },
    });
  };
  globalThis.vimbroExample = {
    bytes: photo,
    file: { stream: () => slowly(input.bytePieces(200000)) },
    sink: new WritableStream({ write: (piece) => void sinkParts.push(piece) }),
    textStream: slowly(decoded.textPieces(200000), () => ++textPieces),
  };
  const folder = mkdtempSync(path.join(tmpdir(), 'vimbro-readme-'));
  try {
    const module = path.join(folder, 'example.mjs');
    const indexUrl = pathToFileURL(path.join(packageDir, 'index.js')).href;
    const source = example.replace("from 'vimbro'", `from '${indexUrl}'`);
    assert.notEqual(source, example, "the example imports from 'vimbro'");
    writeFileSync(module, `const { bytes, file, sink, textStream } = globalThis.vimbroExample;\n${source}`);
    await import(pathToFileURL(module).href);
  } finally {
    rmSync(folder, { recursive: true, force: true });
    delete globalThis.vimbroExample;
  }
  input.checkText(concat(sinkParts), "the README's EncoderStream");
  assert.equal(textPieces, decoded.textPieces(200000).length, "the README's DecoderStream read the whole text");
});
