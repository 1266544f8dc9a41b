// decodeInto(): a text of exactly one section decoded into the caller's buffer, through the
// library's decoder (vimbro_decoder_*) rather than the receiver. The receiver rebuilds a damaged
// section from its repair data and answers its faults; decodeInto() is to refuse such a text with
// its faults, and join no parts, so it reads the decoder's events as they come.
import { VimbroError } from './errors.js';
import { io, kError, kEvent, kInSize, kOutSize, kSize, withCore } from './core.js';
import { decodable, outBuffer, overlaps, textPieces } from './bytes.js';
import { faultOf, kChecks, repairsOf, sectionStart } from './reports.js';

// The decoder's events (vimbro_event_kind).
const kNeedInput = 0;
const kSectionStart = 1;
const kBytes = 2;
const kSectionEnd = 3;
const kFault = 4;
const kFinished = 5;

function createDecoder(c) {
  const handle = c.exports.vimbro_decoder_create(c.scratch + kError);
  if (handle === 0) throw new VimbroError('memory', 'no room for a decoder in the WebAssembly module');
  return handle;
}

// Text for the module: pieces of a Uint8Array, or of a string in UTF-8. next(address, room)

// Feeds the pieces and hands every event to on until the module needs more text; with last, it
// finishes the text and goes on to the end.
function decodePieces(c, handle, next, on, last) {
  const b = io(c);
  for (;;) {
    const size = next(c, b.in, kInSize);
    if (size === 0) break;
    if (c.exports.vimbro_decoder_feed(handle, b.in, size) !== 1) throw new VimbroError('internal', 'the decoder refused text');
    drain(c, handle, on);
    // The same piece for whoever reads the text beside the decoder (a stream's repairer).
    on.piece?.(b.in, size);
  }
  if (last) {
    c.exports.vimbro_decoder_finish(handle);
    drain(c, handle, on);
    on.finished?.();
  }
}

function drain(c, handle, on) {
  const b = io(c);
  const event = c.scratch + kEvent;
  for (;;) {
    const kind = c.exports.vimbro_decoder_next(handle, b.out, kOutSize, event);
    switch (kind) {
      case kNeedInput:
      case kFinished:
        return;
      case kSectionStart: {
        const at = c.exports.vimbro_decoder_name(handle, c.scratch + kSize);
        const nameBytes = c.copyOut(at, c.word(c.scratch + kSize));
        on.start(nameBytes, c.word(event + 8));
        break;
      }
      case kBytes:
        on.bytes(c.bytes.subarray(b.out, b.out + c.word(event + 4)));
        break;
      case kSectionEnd:
        on.end({ line: c.word(event + 8), ...checkOf(c, handle), repairs: repairsOf(c, handle, 'decoder') });
        break;
      case kFault:
        on.fault(faultOf(c, handle, event + 12, 'decoder'));
        break;
      default:
        throw new VimbroError('internal', `unknown event ${kind}`);
    }
  }
}



// What the envelope checked of the section whose end the decoder handed out last.
function checkOf(c, handle) {
  const check = kChecks[c.exports.vimbro_decoder_check(handle, c.scratch + kSize)];
  if (check === undefined) throw new VimbroError('internal', 'the decoder reported a check that the package does not know');
  return { check, checkLine: c.word(c.scratch + kSize) };
}

// decodeInto()'s refusal: out's bytes that it had written are set to zero, so that no bytes of a
// text it refused are left there to be taken for a file.
function refuseInto(into, written, code, message, fields) {
  into.fill(0, 0, written);
  const error = new VimbroError(code, `${message}: nothing was decoded into the buffer`);
  return Object.assign(error, fields);
}

export function decodeInto(text, out) {
  const input = decodable(text);
  const into = outBuffer(out);
  if (typeof input !== 'string' && overlaps(into, input)) throw new VimbroError('buffer', 'the buffer to write into shares memory with the text');
  return withCore((c) => {
    const handle = createDecoder(c);
    try {
      // written: the bytes of the first section in out; decoded: all of them, to say the size needed.
      let written = 0;
      let decoded = 0;
      let sections = 0;
      let section = null;
      const faults = [];
      const on = {
        start(nameBytes, line) {
          if (++sections === 1) section = sectionStart(c, nameBytes, line);
        },
        bytes(piece) {
          if (sections !== 1) return;
          decoded += piece.length;
          if (decoded > into.length) return;
          into.set(piece, written);
          written += piece.length;
        },
        end({ check, checkLine, repairs }) {
          if (sections === 1) Object.assign(section, { check, checkLine, repairs });
        },
        fault(fault) {
          faults.push(fault);
        },
      };
      decodePieces(c, handle, textPieces(input), on, true);
      if (faults.length > 0)
        throw refuseInto(into, written, 'fault', `the text has ${faults.length} fault${faults.length === 1 ? '' : 's'} (${faults[0].line}: ${faults[0].message})`, { faults });
      if (sections !== 1) throw refuseInto(into, written, 'sections', `the text holds ${sections} sections, not one`, { sections });
      if (decoded > into.length)
        throw refuseInto(into, written, 'buffer', `the section is ${decoded} bytes and the buffer holds ${into.length}`, { decodedSize: decoded });
      return { ...section, written };
    } finally {
      c.exports.vimbro_decoder_destroy(handle);
    }
  });
}

// A stream's events from the receiver's: a section as it comes ('start', 'bytes', 'end' or
// 'fault'); one whose prelude announced repair data held back until its end, since its failure
// may yet be answered by its rebuild (the receiver then says kSectionHeld, and its bytes count
// for nothing); a file rebuilt or joined as a section of its own, then its 'rebuild' or 'join';
// a part refused after its file's 'join' as a 'refused'. They go to the array out, which the
