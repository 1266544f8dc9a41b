// Decodes a text given as a stream of bytes into its sections: each that passed every check with
// its bytes as a Blob, each damaged one with the fault that abandoned it, and the faults that
// belong to no section (such as a text without any); and the files sent in parts that the run's
// texts carry, joined into one file each across all of them. What a rebuild answers, when a
// joined file is whole and which faults a part's file answers is the package's receiver's to say:
// its events come already decided, and are only gathered here.
import { DecoderStream } from 'vimbro';
import { BlobCollector, BlobStorageError } from './blob-collector.js';

/**
 * stream: a ReadableStream of Uint8Array; total: its length in bytes, for onProgress(done, total);
 * joiner: the PartsJoiner that the parts of files in all the run's texts go to.
 * Resolves to { sections: [{ name, nameBytes, localName, line, size, check | null, repairs | null,
 * blob | null, fault | null, storageError | null }], faults: [fault], notRebuilt, files, joins }: a
 * section has its blob when it passed every check and the browser kept its bytes, else its fault
 * or the storage's error; check (the package's: 'checked', 'unchecked' or 'unknown', what its
 * envelope checked) and repairs (what a channel did to its text) once it passed every check;
 * rebuilt (what was rebuilt) for a section rebuilt from its repair data, in its place (its faults
 * were answered, and never came). notRebuilt: [{ line, message }] for each section with repair
 * data that could not be rebuilt, whose faults came before. A fault of another text's part, told
 * with its file, has text: the index of that text among the joiner's. files: the files whose last
 * part this text brought, joined, as sections with joined (what was joined); joins and refused:
 * the package's 'join' events of this text, each with gaveFile (its file came just before it),
 * and its 'refused' events (a part refused after its file's 'join').
 */
export async function decodeStream(stream, total, onProgress, joiner) {
  let done = 0;
  const counted = stream.pipeThrough(new TransformStream({
    transform(chunk, controller) {
      done += chunk.length;
      onProgress(done, total);
      controller.enqueue(chunk);
    },
  }));
  const reader = counted.pipeThrough(new DecoderStream({ joiner })).getReader();
  const taker = eventTaker();
  for (;;) {
    const { value: event, done: end } = await reader.read();
    if (end) break;
    await taker.take(event);
  }
  onProgress(total, total);
  return taker.result();
}

/**
 * The files that joiner still held once the run's texts ended, as decodeStream() gives them: those
 * rebuilt from their parity among files, and every file's join.
 */
export async function finishJoins(joiner) {
  const taker = eventTaker();
  for (const event of joiner.finish()) await taker.take(event);
  return taker.result();
}

// What a DecoderStream's events make, one at a time.
function eventTaker() {
  const sections = [];
  const faults = [];
  const notRebuilt = [];
  const files = [];
  const joins = [];
  const refused = [];
  let open = null; // the section being read, with its collector
  // The section that ended last, when it was a file rebuilt or joined: its 'rebuild' or 'join'
  // follows it.
  let given = null;
  async function take(event) {
    const last = given;
    given = null;
    switch (event.type) {
      case 'start':
        open = { name: event.name, nameBytes: event.nameBytes, localName: event.localName, line: event.line,
                 size: 0, check: null, repairs: null, blob: null, fault: null, storageError: null,
                 collector: new BlobCollector() };
        break;
      case 'bytes':
        open.collector.add(event.bytes);
        open.size += event.bytes.length;
        break;
      case 'end':
        open.check = event.check;
        open.repairs = event.repairs;
        if (event.rebuilt !== undefined) open.rebuilt = event.rebuilt;
        if (event.joined !== undefined) open.joined = event.joined;
        try {
          open.blob = await open.collector.blob();
        } catch (error) {
          if (!(error instanceof BlobStorageError)) throw error;
          // Decoded and checked, but the browser could not keep the bytes.
          open.storageError = error.message;
        }
        delete open.collector;
        (open.joined === undefined ? sections : files).push(open);
        if (open.joined !== undefined || open.rebuilt !== undefined) given = open;
        open = null;
        break;
      case 'fault':
        // A fault abandons the open section: its bytes so far are not offered as the file.
        if (open) {
          delete open.collector;
          sections.push({ ...open, fault: event.fault });
          open = null;
        } else {
          faults.push(event.fault);
        }
        break;
      case 'rebuild':
        // Rebuilt: the section came just before, in its place; else why not, after its faults.
        if (last?.rebuilt === undefined) notRebuilt.push({ line: event.line, message: `${event.name}: ${event.message}` });
        break;
      case 'join':
        joins.push({ ...event, gaveFile: last?.joined !== undefined });
        break;
      case 'refused':
        refused.push(event);
        break;
      default:
        throw new Error(`unknown decoder event ${event.type}`);
    }
  }
  function result() {
    return { sections, faults, notRebuilt, files, joins, refused };
  }
  return { take, result };
}
