// Collects a stream's chunks into a Blob without keeping them in the page's own memory: every
// few megabytes the chunks gathered so far become a Blob of their own (which the browser may keep
// on disk), and the result is a Blob of those Blobs, so even a text of gigabytes is held once.
const kFoldBytes = 16 * 1024 * 1024;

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

  blob() {
    this.fold();
    return new Blob(this.blobs, { type: this.type });
  }
}
