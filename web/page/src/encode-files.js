// Encodes files into one text, a section per file and CR LF between sections: the bytes that
// vimbro-encode writes for the same files. Each file is read as a stream, so its size is limited
// by the browser's storage for Blobs, not by the page's memory.
import { EncoderStream, VimbroError, encodeToBytes } from 'vimbro';
import { BlobCollector } from './blob-collector.js';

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
 * Encodes files in turn. onProgress(done, total) follows the input bytes read.
 * Resolves to { blob, size }; rejects when a file cannot be read, and then no text is given,
 * since a text cut short must never pass for a whole one.
 */
export async function encodeFiles(files, onProgress) {
  const total = files.reduce((sum, file) => sum + file.size, 0);
  let done = 0;
  const text = new BlobCollector('text/plain');
  for (const [index, file] of files.entries()) {
    if (index > 0) text.add(kBetweenSections);
    const encoded = file.stream()
      .pipeThrough(counter((n) => { done += n; onProgress(done, total); }))
      .pipeThrough(new EncoderStream(file.name));
    const reader = encoded.getReader();
    for (;;) {
      const { value, done: end } = await reader.read();
      if (end) break;
      text.add(value);
    }
  }
  onProgress(total, total);
  const blob = text.blob();
  return { blob, size: blob.size };
}
