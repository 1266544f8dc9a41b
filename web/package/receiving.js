// The one decoding object: a Reception holds the library's receiver (vimbro_receiver_*, the C++
// vimbro::Receiver) and runs the one loop over its events, which decode(), DecoderStream and
// PartsJoiner all read through. Every rule of receiving (what a rebuild answers, what a copy is,
// when a joined file is whole, which faults belong to a part) is the receiver's; the loop turns
// its events into calls of a sink's functions with the package's objects:
//   start(section, input, repairable)  a section's header: its fields (see sectionStart())
//   bytes(piece)                        bytes of it, a view of the module's memory valid until the
//                                       next call into the module
//   end(end, input)                     it passed every check: line, check, checkLine, repairs
//   held()                              it failed, and its repair data may rebuild it: its bytes
//                                       count for nothing
//   refused(fileName, refused, input)   a part that passed every check but that its join did not take
//   fault(fault, input)                 a fault that nothing answered
//   file(file)                          a file rebuilt or joined, or why not (see fileOf())
// input is the text (from 0) the event came from. A Reception also keeps the refusals of its
// joins (refusals), which its sinks share across calls.
import { VimbroError } from './errors.js';
import { io, kError, kInSize, kOutSize, kSize } from './core.js';
import { textPieces, utf8Lenient, withBytesIn } from './bytes.js';
import { ModuleHandle } from './handles.js';
import { faultOf, kChecks, repairsOf, sectionStart } from './reports.js';

// The values of the C enumerations (vimbro/c.h), each held to it by web/module/exports.cpp.
// vimbro_join_outcome and vimbro_repair_outcome in their order; the values of vimbro_part_taken
// that the package tells apart (a copy, 1, and a store that failed, 4, say nothing of their own);
// the source of a joined file.
const kJoinOutcomes = ['whole', 'rebuilt', 'missing', 'beyond', 'wrongCheck', 'storeFailed'];
const kRebuildOutcomes = ['rebuilt', 'beyond', 'noRepairData', 'wrongCheck', 'storeFailed'];
const kPartConflict = 2;
const kPartMisfit = 3;
const kFileJoined = 1;
// The receiver's events (vimbro_received_kind).
const kReceivedNeedInput = 0;
const kReceivedSectionStart = 1;
const kReceivedBytes = 2;
const kReceivedSectionEnd = 3;
const kReceivedSectionHeld = 4;
const kReceivedPart = 5;
const kReceivedFault = 6;
const kReceivedFile = 7;
const kReceivedInputDone = 8;
const kReceivedFinished = 9;

// A receiver over a store in the module's memory; join false gives the parts as sections. The key
// that tells copies is drawn at random where the engine can (the library's own key elsewhere).
function createReceiver(c, join) {
  const at = io(c).options;
  // vimbro_receive_options: join as a word, a word of padding, the eight 64-bit words of the key.
  c.exports.vimbro_default_receive_options(at);
  c.setWord(at, join ? 1 : 0);
  if (typeof globalThis.crypto?.getRandomValues === 'function')
    globalThis.crypto.getRandomValues(c.bytes.subarray(at + 8, at + 72));
  const handle = c.exports.vimbro_receiver_create(0, at, c.scratch + kError);
  if (handle === 0) throw new VimbroError('memory', 'no room for a receiver in the WebAssembly module');
  return handle;
}

// The receiver's section's header name.
function receiverName(c, handle) {
  const at = c.exports.vimbro_receiver_name(handle, c.scratch + kSize);
  return c.copyOut(at, c.word(c.scratch + kSize));
}

// The file of the receiver's last kFile: what its report says, and, when whole, read(body) that
// hands body its bytes in pieces of at most kOutSize (views of the module's memory, valid until the
// next call into it).
function fileOf(c, handle) {
  const at = io(c).file;
  if (c.exports.vimbro_receiver_file(handle, at) !== 1) throw new VimbroError('memory', 'no room for the report of a file in the WebAssembly module');
  const nameBytes = c.copyOut(c.word(at + 12), c.word(at + 16));
  const file = {
    joined: c.word(at) === kFileJoined,
    whole: c.word(at + 4) !== 0,
    nameBytes,
    size: Number(c.word64(at + 24)),
    line: c.word(at + 32),
    input: c.word(at + 36),
    repairOutcome: kRebuildOutcomes[c.word(at + 40)],
    lastLine: c.word(at + 48),
    joinOutcome: kJoinOutcomes[c.word(at + 52)],
    parts: Number(c.word64(at + 56)),
    spare: Number(c.word64(at + 80)),
    missing: [],
    message: utf8Lenient.decode(c.bytes.subarray(c.word(at + 88), c.word(at + 88) + c.word(at + 92))),
  };
  if ((file.joined ? file.joinOutcome : file.repairOutcome) === undefined)
    throw new VimbroError('internal', 'the receiver reported an outcome that the package does not know');
  const count = Number(c.word64(at + 72));
  if (file.joined && count > 0) {
    const list = c.malloc(8 * count);
    try {
      if (c.exports.vimbro_receiver_file_missing(handle, list, count) !== count)
        throw new VimbroError('internal', 'the receiver named another number of parts missing than its report');
      for (let i = 0; i < count; ++i) file.missing.push(Number(c.word64(list + 8 * i)));
    } finally {
      c.free(list);
    }
  }
  file.read = (body) => {
    const out = io(c).out;
    for (let from = 0; from < file.size; from += kOutSize) {
      const size = Math.min(kOutSize, file.size - from);
      if (c.exports.vimbro_receiver_read_file(handle, BigInt(from), out, size) !== 1)
        throw new VimbroError('internal', 'the receiver could not read a file that it said was whole');
      body(c.bytes.subarray(out, out + size));
    }
  };
  return file;
}

// The place of the receiver's section among the parts of its file.
function partOf(c, handle) {
  const at = io(c).place;
  if (c.exports.vimbro_receiver_part(handle, at) !== 1) return null;
  return { part: Number(c.word64(at)), parity: c.word(at + 16) !== 0, at };
}

// The name of the file of a part (header name and place at address at), as its join names it.
function joinedName(c, header, at) {
  return withBytesIn(c, header, (name) => {
    const length = c.exports.vimbro_joined_name(name, header.length, at, 0, 0);
    if (length === 0) return header;
    const out = c.malloc(length + 1);
    try {
      c.exports.vimbro_joined_name(name, header.length, at, out, length + 1);
      return c.copyOut(out, length);
    } finally {
      c.free(out);
    }
  });
}

// Hands every event of the receiver to on until it needs more text, ends an input or finishes:
// that kind.
function receive(c, handle, on) {
  const b = io(c);
  const e = b.received;
  for (;;) {
    // vimbro_received as words: kind, size, line, input, the fault (problem, line, detail), check,
    // check line, copy_of, may_be_copy, repairable, taken.
    const kind = c.exports.vimbro_receiver_next(handle, b.out, kOutSize, e);
    const line = c.word(e + 8);
    const input = c.word(e + 12);
    switch (kind) {
      case kReceivedNeedInput:
      case kReceivedInputDone:
      case kReceivedFinished:
        return kind;
      case kReceivedSectionStart:
        on.start(sectionStart(c, receiverName(c, handle), line), input, c.word(e + 44) !== 0);
        break;
      case kReceivedBytes:
        on.bytes(c.bytes.subarray(b.out, b.out + c.word(e + 4)));
        break;
      case kReceivedSectionEnd: {
        const check = kChecks[c.word(e + 28)];
        if (check === undefined) throw new VimbroError('internal', 'the receiver reported a check that the package does not know');
        on.end({ line, check, checkLine: c.word(e + 32), repairs: repairsOf(c, handle, 'receiver') }, input);
        break;
      }
      case kReceivedSectionHeld:
        on.held();
        break;
      case kReceivedPart: {
        const place = partOf(c, handle);
        const header = receiverName(c, handle);
        const fileName = place ? joinedName(c, header, place.at) : header;
        const name = utf8Lenient.decode(fileName);
        const taken = c.word(e + 48);
        // The words of vimbro-decode for a part that its join did not take.
        let why = null;
        if (kChecks[c.word(e + 28)] !== 'checked') why = 'a part that its envelope does not check';
        else if (taken === kPartConflict) why = `a part of ${name} with other bytes than the same part before it`;
        else if (taken === kPartMisfit) why = `a part of ${name} whose size does not fit its place`;
        if (why !== null)
          on.refused(fileName, { line, part: place?.part ?? 0, parity: place?.parity ?? false, message: `${why}; not joined` }, input);
        break;
      }
      case kReceivedFault:
        on.fault(faultOf(c, handle, e + 16, 'receiver'), input);
        break;
      case kReceivedFile:
        on.file(fileOf(c, handle));
        break;
      default:
        throw new VimbroError('internal', `unknown event ${kind}`);
    }
  }
}

// Feeds the text's pieces to the receiver, handing on its events; with end, ends the input
// (finish_input, or finish for the last) and goes on to that end.
function receiveText(c, handle, text, on, end = null) {
  const b = io(c);
  const next = textPieces(text);
  for (;;) {
    const size = next(c, b.in, kInSize);
    if (size === 0) break;
    if (c.exports.vimbro_receiver_feed(handle, b.in, size) !== 1) throw new VimbroError('internal', 'the receiver refused text');
    if (receive(c, handle, on) !== kReceivedNeedInput) throw new VimbroError('internal', 'the receiver ended while text came');
  }
  if (end === 'input') {
    c.exports.vimbro_receiver_finish_input(handle);
    if (receive(c, handle, on) !== kReceivedInputDone) throw new VimbroError('internal', 'the receiver did not end the input');
  } else if (end === 'all') {
    c.exports.vimbro_receiver_finish(handle);
    if (receive(c, handle, on) !== kReceivedFinished) throw new VimbroError('internal', 'the receiver did not finish');
  }
}

// The parts that joins refused, by the name of their file, kept until the file's report comes
// (refused: its list), and the files given out by name (for the parts refused after them), with
// the ids of their joins.
class Refusals {
  constructor() {
    this.waiting = new Map();
    this.given = new Map();
    this.ids = 0;
  }

  static key(nameBytes) {
    return String.fromCharCode(...nameBytes);
  }

  // A part refused: the file it was given out with before (and its id), or null (kept).
  refuse(fileName, refused) {
    const key = Refusals.key(fileName);
    const given = this.given.get(key);
    if (given) return given;
    if (!this.waiting.has(key)) this.waiting.set(key, []);
    this.waiting.get(key).push(refused);
    return null;
  }

  // A file's report came: its id and the parts refused before it.
  report(nameBytes) {
    const key = Refusals.key(nameBytes);
    const refused = this.waiting.get(key) ?? [];
    this.waiting.delete(key);
    const given = { id: ++this.ids, refused };
    this.given.set(key, given);
    return given;
  }
}

export class Reception {
  // A receiver that joins the parts of files (join false: gives them as sections), freed by
  // release(), or when the Reception is collected unreleased (a stream dropped as it read).
  constructor(c, join) {
    this.c = c;
    this.receiver = new ModuleHandle(c, createReceiver(c, join), c.exports.vimbro_receiver_destroy);
    this.refusals = new Refusals();
  }

  // Feeds text (a string or bytes) and hands every event to the sink on until the receiver needs
  // more; with end 'input' it ends the input (its next one counts its lines from 1), with 'all'
  // it finishes, handing on what comes of that.
  read(text, on, end = null) {
    receiveText(this.c, this.receiver.handle, text, on, end);
  }

  // Ends the input read now (a stream that failed: what comes of that is dropped with it, and the
  // receiver may have stopped), handing on what comes of that; the receiver's last event.
  endInput(on) {
    this.c.exports.vimbro_receiver_finish_input(this.receiver.handle);
    return receive(this.c, this.receiver.handle, on);
  }

  // Finishes, handing on what comes of that (the files not given out yet).
  finish(on) {
    receiveText(this.c, this.receiver.handle, '', on, 'all');
  }

  release() {
    this.receiver.release();
  }
}
