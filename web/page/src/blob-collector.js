// Collects a stream's chunks into a Blob without keeping them in the page's own memory: every
// few megabytes the chunks gathered so far become a Blob of their own (which the browser keeps
// in its storage for Blobs), and the result is a Blob of those Blobs, so the bytes are held once.
const kFoldBytes = 16 * 1024 * 1024;

// The browser's storage for Blobs has a limit (in Chromium about 500 MB when it keeps them in
// memory): a Blob beyond it is made all the same, but cannot be read. Such a Blob is never given
// out as a text or a file.
export class BlobStorageError extends Error {}

export class BlobCollector {
  constructor(type = 'application/octet-stream') {
    this.type = type;
    this.blobs = [];
    this.pending = [];
    this.pendingBytes = 0;
    this.size = 0;
  }

  add(bytes) {
    if (bytes.length === 0) return;
    this.pending.push(bytes);
    this.pendingBytes += bytes.length;
    this.size += bytes.length;
    if (this.pendingBytes >= kFoldBytes) this.fold();
  }

  fold() {
    if (this.pending.length === 0) return;
    this.blobs.push(new Blob(this.pending));
    this.pending = [];
    this.pendingBytes = 0;
  }

  // The Blob of every byte added, once each of its parts has been read back (its last byte).
  async blob() {
    this.fold();
    const blob = new Blob(this.blobs, { type: this.type });
    if (blob.size !== this.size) throw new BlobStorageError(`the browser kept ${blob.size} of ${this.size} bytes`);
    try {
      await Promise.all(this.blobs.map((part) => part.slice(part.size - 1).arrayBuffer()));
    } catch (error) {
      throw new BlobStorageError(`the browser could not keep ${this.size} bytes (${error.message})`);
    }
    return blob;
  }
}

// The same calls, writing to a file chosen by the user (a FileSystemWritableFileStream) instead:
// nothing is held at all. The browser writes beside the file and puts it in place only at
// close(); abort() leaves the file as it was.
export class FileCollector {
  constructor(writable) {
    this.writable = writable;
    this.size = 0;
    this.writes = Promise.resolve();
  }

  add(bytes) {
    if (bytes.length === 0) return;
    this.size += bytes.length;
    this.writes = this.writes.then(() => this.writable.write(bytes));
  }

  // Waits for the writes so far, so that reading never runs far ahead of the disk.
  drain() {
    return this.writes;
  }

  async close() {
    await this.writes;
    await this.writable.close();
  }

  async abort() {
    await this.writes.catch(() => {});
    await this.writable.abort();
  }
}
