// What the decoder and the receiver report, read out of the module into the package's objects: a
// fault with its words and numbers, a section's repairs, the fields of a section's start, and the
// reports of a rebuild and of a join. decodeInto()'s decoder (decode-into.js) and the receiver
// (receiving.js) share them: kind names the C functions' prefix, 'decoder' or 'receiver'.
import { VimbroError } from './errors.js';
import { io, kRepairsFrame, kRepairsWords, kWide, problemName } from './core.js';
import { utf8Lenient } from './bytes.js';
import { localNameIn } from './names.js';

// vimbro_check, in its order: what the envelope let the decoder check of a section that ended.
export const kChecks = ['unchecked', 'checked', 'unknown'];
// The problems whose fault has numbers beyond its detail (vimbro_problem).
const kBadCutLine = 13;
const kSizeMismatch = 14;
const kSectionsMissing = 18;

// The C library's words from write(out, capacity), which gives their length and writes them only
// when they fit: into the words buffer, made larger when they do not. null when the module had no
// room for them.
function words(c, write) {
  const b = io(c);
  let length = write(b.words, b.wordsSize);
  if (length >= b.wordsSize) {
    c.free(b.words);
    b.wordsSize = length + 1;
    b.words = c.malloc(b.wordsSize);
    length = write(b.words, b.wordsSize);
  }
  if (length >= b.wordsSize) return null;
  return utf8Lenient.decode(c.bytes.subarray(b.words, b.words + length));
}

// The words of the fault the decoder (or the receiver: kind) handed out last, with every number
// it holds.
function faultWords(c, handle, kind) {
  const text = words(c, (out, capacity) => c.exports[`vimbro_${kind}_describe`](handle, out, capacity));
  // Every fault has words: none means that the module had no room for them.
  if (!text) throw new VimbroError('memory', 'no room for the words of a fault in the WebAssembly module');
  return text;
}

// The repairs of the decoder's (or the receiver's) current section, with their words as
// vimbro-decode -c lists them.
export function repairsOf(c, handle, kind) {
  const at = io(c).repairs;
  const message = words(c, (out, capacity) => c.exports[`vimbro_${kind}_repairs`](handle, at, out, capacity)) ?? '';
  const field = (index) => c.word(at + kRepairsWords + 4 * index);
  return {
    // Of ">", blanks and tabs alone.
    frame: String.fromCharCode(...c.bytes.subarray(at + kRepairsFrame, at + kRepairsFrame + field(0))),
    cutWidth: field(1),
    byteOrderMark: field(2) !== 0,
    spaceStuffing: field(3) !== 0,
    characterReferences: field(4) !== 0,
    message,
  };
}

// The fault the decoder (or the receiver: kind) handed out last, whose vimbro_fault is at address
// at: its problem, line and detail, its words, and the numbers that its problem has.
export function faultOf(c, handle, at, kind) {
  const index = c.word(at);
  const problem = problemName(index);
  if (problem === undefined) throw new VimbroError('internal', `the decoder reported a problem ${index} that the module does not name`);
  const fault = { problem, line: c.word(at + 4), detail: c.word(at + 8), message: faultWords(c, handle, kind) };
  const wide = c.scratch + kWide;
  if (index === kBadCutLine) {
    fault.width = c.exports[`vimbro_${kind}_fault_width`](handle);
  } else if (index === kSizeMismatch) {
    c.exports[`vimbro_${kind}_fault_sizes`](handle, wide, wide + 8);
    fault.decodedSize = c.word64(wide);
    fault.encodedSize = c.word64(wide + 8);
  } else if (index === kSectionsMissing) {
    c.exports[`vimbro_${kind}_fault_sections`](handle, wide, wide + 8, wide + 16);
    fault.firstMissing = c.word64(wide);
    fault.lastMissing = c.word64(wide + 8);
    fault.sectionCount = c.word64(wide + 16);
  }
  return fault;
}

// The fields of a section's start ('start' events, and decode()'s sections).
export function sectionStart(c, nameBytes, line) {
  return { name: utf8Lenient.decode(nameBytes), nameBytes, localName: localNameIn(c, nameBytes), line };
}

// The repairs of a section that needed none: a rebuilt one's (its lines were read as they came).
export function noRepairs() {
  return { frame: '', cutWidth: 0, byteOrderMark: false, spaceStuffing: false, characterReferences: false, message: '' };
}

// A join's report for decode() and the 'join' event.
export function joinReport(c, file, id, refused) {
  return {
    name: utf8Lenient.decode(file.nameBytes), nameBytes: file.nameBytes, localName: localNameIn(c, file.nameBytes),
    outcome: file.joinOutcome, parts: file.parts, missing: file.missing, spare: file.spare, message: file.message,
    refused,
  };
}

// A rebuild's report for decode() and the 'rebuild' event.
export function rebuildReport(file) {
  return { name: utf8Lenient.decode(file.nameBytes), line: file.line, lastLine: file.lastLine, outcome: file.repairOutcome, message: file.message };
}
