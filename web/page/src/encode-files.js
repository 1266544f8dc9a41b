// Encodes files into one text, a section per file: the bytes that vimbro-encode writes for the
// same files. Each section stands in its envelope and says its place among them (section i of
// n), or, for the classic text, has none, and a CR LF stands between two sections (as
// vimbro-encode --no-check writes them). Each file is read as a stream, and the text goes to a
// collector (blob-collector.js): the browser's storage for Blobs, or a file chosen by the user.
import { EncoderStream, VimbroError, encodeToBytes, format } from 'vimbro';

const kBetweenSections = new Uint8Array([13, 10]);

// Why a file cannot be encoded, or null: its name must stand in a header line.
export function nameProblem(file) {
  try {
    encodeToBytes(file.name, new Uint8Array(0));
    return null;
  } catch (error) {
    if (error instanceof VimbroError) return error.message;
    throw error;
  }
}

// The envelope's two lines and the line end after the end marker, with room for the numbers in
// them.
const kEnvelopeBytes = 200;

// About how long the text of files will be (within a line or so a file), in its envelope or not:
// enough to choose where to keep it before it is made.
export function estimatedTextSize(files, { check, repair = 0 }) {
  // Repair data adds about repair per cent of the lines, and a check line for every 176 of them.
  const perLine = ((format.lineDigits + 2) / format.lineBytes) * (1 + repair / 100 + (repair > 0 ? 0.006 : 0));
  const around = 64 + (check ? kEnvelopeBytes * (repair > 0 ? 2 : 1) : 0);
  return files.reduce((sum, file) => sum + Math.ceil(file.size * perLine) + file.name.length * 3 + around, 0);
}

// Counts the bytes that pass, for the progress bar.
function counter(onBytes) {
  return new TransformStream({
    transform(chunk, controller) {
      onBytes(chunk.length);
      controller.enqueue(chunk);
    },
  });
}

/**
 * Encodes files in turn into sink (add(bytes), and drain() where writing takes time), each in
 * its envelope when check is true (with repair per cent of repair data after it, when repair is
 * more than 0), else as the classic text. onProgress(done, total) follows the
 * input bytes read. Rejects when a file cannot be read: the caller then gives no text, since a
 * text cut short must never pass for a whole one.
 */
export async function encodeFiles(files, sink, onProgress, { check, repair = 0 }) {
  const total = files.reduce((sum, file) => sum + file.size, 0);
  let done = 0;
  for (const [index, file] of files.entries()) {
    // A section in its envelope ends in a line end; a classic one has none after its end marker.
    if (index > 0 && !check) sink.add(kBetweenSections);
    const options = !check ? { check: false }
      : repair > 0 ? { section: index + 1, sections: files.length, repair, size: file.size }
      : { section: index + 1, sections: files.length };
    const encoded = file.stream()
      .pipeThrough(counter((n) => { done += n; onProgress(done, total); }))
      .pipeThrough(new EncoderStream(file.name, options));
    const reader = encoded.getReader();
    for (;;) {
      const { value, done: end } = await reader.read();
      if (end) break;
      sink.add(value);
      if (sink.drain) await sink.drain();
    }
  }
  onProgress(total, total);
}
