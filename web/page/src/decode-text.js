// Decodes a text given as a stream of bytes into its sections: each that passed every check with
// its bytes as a Blob, each damaged one with the fault that abandoned it, and the faults that
// belong to no section (such as a text without any).
import { DecoderStream, decode } from 'vimbro';
import { BlobCollector, BlobStorageError } from './blob-collector.js';

/**
 * stream: a ReadableStream of Uint8Array; total: its length in bytes, for onProgress(done, total).
 * Resolves to { sections: [{ name, nameBytes, localName, line, size, check | null, repairs | null,
 * blob | null, fault | null, storageError | null }], faults: [fault] }: a section has its blob
 * when it passed every check and the browser kept its bytes, else its fault or the storage's
 * error; check (the package's: 'checked', 'unchecked' or 'unknown', what its envelope checked)
 * and repairs (what a channel did to its text) once it passed every check. repairable: a fault
 * came in a section that announced repair data, which rebuildSections() may rebuild.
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
  let repairable = false;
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
        repairable ||= event.repairable;
        // A fault abandons the open section: its bytes so far are not offered as the file.
        if (open) {
          open.fault = event.fault;
          open.collector = null;
          open = null;
        } else {
          faults.push(event.fault);
        }
        break;
      default:
        throw new Error(`unknown decoder event ${event.type}`);
    }
  }
  onProgress(total, total);
  for (const section of sections) delete section.collector;
  return { sections, faults, repairable };
}

/**
 * The result of decodeStream() for a text with repair data that had faults, mended from the
 * whole text (bytes): each section that its repair data rebuilds replaces what was found of it
 * (a damaged section, faults of its lines) with the section, its blob and rebuilt (what was
 * rebuilt, in vimbro-decode's words); one that it cannot rebuild keeps its faults, and
 * notRebuilt says why ([{ line, message }]).
 */
export function rebuildSections(result, bytes) {
  const { sections: rebuilt, rebuilds = [] } = decode(bytes);
  let { sections, faults } = result;
  const notRebuilt = [];
  for (const rebuild of rebuilds) {
    const within = (line) => line >= rebuild.line - 1 && line <= rebuild.lastLine;
    if (rebuild.outcome !== 'rebuilt') {
      notRebuilt.push({ line: rebuild.line, message: `${rebuild.name}: ${rebuild.message}` });
      continue;
    }
    const section = rebuilt.find((s) => s.rebuilt !== undefined && s.line === rebuild.line);
    sections = sections.filter((s) => !(s.fault && (within(s.line) || within(s.fault.line))));
    faults = faults.filter((f) => !within(f.line));
    const mended = { name: section.name, nameBytes: section.nameBytes, localName: section.localName, line: section.line,
                     size: section.bytes.length, check: section.check, repairs: section.repairs,
                     blob: new Blob([section.bytes]), fault: null, storageError: null, rebuilt: section.rebuilt };
    const at = sections.findIndex((s) => s.line > mended.line);
    sections.splice(at === -1 ? sections.length : at, 0, mended);
  }
  return { sections, faults, notRebuilt };
}
