// Decodes a text given as a stream of bytes into its sections: each that passed every check with
// its bytes as a Blob, each damaged one with the fault that abandoned it, and the faults that
// belong to no section (such as a text without any).
import { DecoderStream } from 'vimbro';
import { BlobCollector, BlobStorageError } from './blob-collector.js';

/**
 * stream: a ReadableStream of Uint8Array; total: its length in bytes, for onProgress(done, total).
 * Resolves to { sections: [{ name, nameBytes, localName, line, size, check | null, repairs | null,
 * blob | null, fault | null, storageError | null }], faults: [fault] }: a section has its blob
 * when it passed every check and the browser kept its bytes, else its fault or the storage's
 * error; check (the package's: 'checked', 'unchecked' or 'unknown', what its envelope checked)
 * and repairs (what a channel did to its text) once it passed every check; rebuilt (what was
 * rebuilt) for a section rebuilt from its repair data, which replaces what was found of it (the
 * damaged section, the faults of its lines). notRebuilt: [{ line, message }] for each section
 * with repair data that could not be rebuilt, whose faults stay.
 */
export async function decodeStream(stream, total, onProgress) {
  let done = 0;
  const counted = stream.pipeThrough(new TransformStream({
    transform(chunk, controller) {
      done += chunk.length;
      onProgress(done, total);
      controller.enqueue(chunk);
    },
  }));
  const reader = counted.pipeThrough(new DecoderStream()).getReader();
  const sections = [];
  const faults = [];
  const notRebuilt = [];
  let open = null; // the section being read, with its collector
  for (;;) {
    const { value: event, done: end } = await reader.read();
    if (end) break;
    switch (event.type) {
      case 'start':
        open = { name: event.name, nameBytes: event.nameBytes, localName: event.localName, line: event.line,
                 size: 0, check: null, repairs: null, blob: null, fault: null, storageError: null,
                 collector: new BlobCollector() };
        sections.push(open);
        break;
      case 'bytes':
        open.collector.add(event.bytes);
        open.size += event.bytes.length;
        break;
      case 'end':
        open.check = event.check;
        open.repairs = event.repairs;
        if (event.rebuilt !== undefined) open.rebuilt = event.rebuilt;
        try {
          open.blob = await open.collector.blob();
        } catch (error) {
          if (!(error instanceof BlobStorageError)) throw error;
          // Decoded and checked, but the browser could not keep the bytes.
          open.storageError = error.message;
        }
        open.collector = null;
        open = null;
        break;
      case 'fault':
        // A fault abandons the open section: its bytes so far are not offered as the file.
        if (open) {
          open.fault = event.fault;
          open.collector = null;
          open = null;
        } else {
          faults.push(event.fault);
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
      default:
        throw new Error(`unknown decoder event ${event.type}`);
    }
  }
  onProgress(total, total);
  for (const section of sections) delete section.collector;
  // Rebuilt sections come when their repair data ends: in the order of the text.
  sections.sort((a, b) => a.line - b.line);
  return { sections, faults, notRebuilt };
}
