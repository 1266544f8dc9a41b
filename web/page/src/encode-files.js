// Encodes files into one text, a section per file and CR LF between sections: the bytes that
// vimbro-encode writes for the same files. Each file is read as a stream, and the text goes to a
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

// About how long the text of files will be (within a line or so a file): enough to choose where
// to keep it before it is made.
export function estimatedTextSize(files) {
  const perLine = (format.lineDigits + 2) / format.lineBytes;
  return files.reduce((sum, file) => sum + Math.ceil(file.size * perLine) + file.name.length * 3 + 64, 0);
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
 * Encodes files in turn into sink (add(bytes), and drain() where writing takes time).
 * onProgress(done, total) follows the input bytes read. Rejects when a file cannot be read: the
 * caller then gives no text, since a text cut short must never pass for a whole one.
 */
export async function encodeFiles(files, sink, onProgress) {
  const total = files.reduce((sum, file) => sum + file.size, 0);
  let done = 0;
  for (const [index, file] of files.entries()) {
    if (index > 0) sink.add(kBetweenSections);
    const encoded = file.stream()
      .pipeThrough(counter((n) => { done += n; onProgress(done, total); }))
      .pipeThrough(new EncoderStream(file.name));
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
