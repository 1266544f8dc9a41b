// Decodes a text given as a stream of bytes into its sections: each that passed every check with
// its bytes as a Blob, each damaged one with the fault that abandoned it, and the faults that
// belong to no section (such as a text without any); and the files sent in parts that the run's
// texts carry, joined into one file each across all of them.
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
 * rebuilt (what was rebuilt) for a section rebuilt from its repair data, which replaces what was
 * found of it (the damaged section, the faults of its lines). notRebuilt: [{ line, message }] for
 * each section with repair data that could not be rebuilt, whose faults stay. A fault that may
 * concern a part of a file has partOf, its file's join id (see rebuiltOnes()). files: the files
 * whose last part this text brought, joined, as sections with joined (what was joined); joins and
 * refused: the package's 'join' and 'refused' events of this text (a 'refused': a part refused
 * after its file's 'join').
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

/** The ids of the joins that gave their file (whole or rebuilt). */
export function joinedOnes(joins) {
  return new Set(joins.filter((join) => join.outcome === 'whole' || join.outcome === 'rebuilt').map((join) => join.id));
}

/** The ids of the joins whose file was rebuilt from the parity: the faults of their parts are answered. */
export function rebuiltOnes(joins) {
  return new Set(joins.filter((join) => join.outcome === 'rebuilt').map((join) => join.id));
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
  async function take(event) {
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
        open = null;
        break;
      case 'fault':
        // A fault abandons the open section: its bytes so far are not offered as the file.
        if (open) {
          delete open.collector;
          sections.push({ ...open, fault: event.fault });
          open = null;
        } else {
          faults.push({ ...event.fault, partOf: event.partOf });
        }
        break;
      case 'rebuild': {
        if (event.outcome !== 'rebuilt') {
          notRebuilt.push({ line: event.line, message: `${event.name}: ${event.message}` });
          break;
        }
        // The section rebuilt came just before: what was found of it goes.
        const within = (line) => line >= event.line - 1 && line <= event.lastLine;
        for (let i = sections.length - 1; i >= 0; --i) {
          const s = sections[i];
          if (s.fault && (within(s.line) || within(s.fault.line))) sections.splice(i, 1);
        }
        for (let i = faults.length - 1; i >= 0; --i) if (within(faults[i].line)) faults.splice(i, 1);
        break;
      }
      case 'join':
        joins.push(event);
        break;
      case 'refused':
        refused.push(event);
        break;
      default:
        throw new Error(`unknown decoder event ${event.type}`);
    }
  }
  function result() {
    // Rebuilt sections come when their repair data ends: in the order of the text.
    sections.sort((a, b) => a.line - b.line);
    return { sections, faults, notRebuilt, files, joins, refused };
  }
  return { take, result };
}
