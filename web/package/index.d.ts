// Types of the package "vimbro" (written by hand; see README.md for the behaviour), for import;
// the build copies them into index.d.cts, the same types for require().

/**
 * Bytes as the package takes them, for the bytes to encode, a name and a text: a Uint8Array, any
 * other view of bytes (Int16Array, DataView, a Node Buffer, ...; its bytes as they lie in memory)
 * or an ArrayBuffer. Anything else throws VimbroError('type'). A buffer to write into must be a
 * Uint8Array.
 */
export type ByteSource = ArrayBufferView | ArrayBuffer;

/** The format's facts, read from the library at build time. */
export const format: {
  readonly headerPrefix: string;
  readonly beginLine: string;
  readonly endLine: string;
  readonly lineEnd: string;
  readonly lineDigits: number;
  readonly lineBytes: number;
  readonly maxLine: number;
  readonly maxNameLength: number;
  readonly decodeBufferSize: number;
  /** The library's version, "MAJOR.MINOR". */
  readonly version: string;
  /** The names of the decoder's problems, in the order of their values in the C interface. */
  readonly problems: readonly Problem[];
};

/**
 * Resolves when the WebAssembly module is instantiated. In Node (and wherever the engine compiles
 * the module synchronously) it is ready when the import is; in a browser's main thread await this
 * before the first call. Rejects with a VimbroError('module') when the module cannot be loaded.
 */
export function ready(): Promise<void>;

/**
 * What an encoder writes around its section. Every key may be left out (or undefined): the default
 * is the envelope, section 1 of 1, as vimbro-encode writes it. Options of another type, with
 * another key, or with a place outside 1 to sections throw VimbroError('options').
 */
export interface EncodeOptions {
  /**
   * true (the default): the envelope, a prelude line before the header and a trailer line after
   * the end marker with the size and XXH3-128 of the bytes, which every decoder of this version
   * checks and older ones read past. false: the classic text, byte for byte as
   * `vimbro-encode --no-check` writes it.
   */
  check?: boolean;
  /** The section's place among those one run writes, from 1 (a whole number or a BigInt); 1 by default. Written in the prelude alone. */
  section?: number | bigint;
  /** The number of sections of that run, up to 2^64 - 1; 1 by default. */
  sections?: number | bigint;
  /**
   * Repair data after the trailer, for about this per cent (a whole number from 1 to 100) of the
   * body's lines, as `vimbro-encode -r` writes it: vimbro-decode rebuilds lines lost, doubled or
   * changed from it. Needs check. The encoder holds the parity, about this per cent of the
   * bytes, until its end.
   */
  repair?: number;
  /**
   * With repair: the number of bytes to come, which lays the data out. EncoderStream needs it and
   * refuses (VimbroError('refused')) more bytes, or fewer at its end; encode() and encodeToBytes()
   * take the bytes' own length and refuse another.
   */
  size?: number | bigint;
}

/**
 * The whole encoded text of bytes under name, as a string: ASCII but for the name, which is UTF-8.
 * Throws VimbroError('name') for a name that is not a header name, VimbroError('utf8') for a
 * name of bytes that are not UTF-8 (encodeToBytes() takes it), and VimbroError('options') for
 * options that name no text.
 */
export function encode(name: string | ByteSource, bytes: ByteSource, options?: EncodeOptions): string;
/** The same text as bytes: the name's bytes as given, the rest ASCII. */
export function encodeToBytes(name: string | ByteSource, bytes: ByteSource, options?: EncodeOptions): Uint8Array;

/**
 * The bytes of the text that encode() makes of length bytes under name with options (its
 * encodeToBytes() length): what encodeInto() needs. Throws as encode() does for the name and the
 * options, and VimbroError('type') for a length that is not a whole number from 0.
 */
export function encodedSize(name: string | ByteSource, length: number, options?: EncodeOptions): number;

/**
 * Writes the text of encodeToBytes(name, bytes, options) into out from its start and says how
 * many bytes it read (all of bytes) and wrote (the text's length); out's bytes after the text
 * are left as they were. An out smaller than the text throws VimbroError('buffer') with
 * encodedSize, the bytes needed, and nothing written into out; so does an out that shares memory
 * with bytes. Throws as encode() does for the name and the options, and VimbroError('type') for
 * an out that is not a Uint8Array.
 */
export function encodeInto(
  name: string | ByteSource,
  bytes: ByteSource,
  out: Uint8Array,
  options?: EncodeOptions,
): { read: number; written: number };

/** What decodeInto() decoded: its section's fields (as decode() gives them, but its bytes), and the bytes written. */
export interface DecodedInto extends Omit<Section, 'bytes' | 'rebuilt' | 'text'> {
  written: number;
}

/**
 * Decodes a text of exactly one section, which passed every check, into out from its start
 * (out's bytes after them are left as they were). Parts of files are not joined (the part comes
 * as the section its header names) and a damaged section is not rebuilt from its repair data:
 * decode() does both. Anything else is refused, and no byte of the text is left in out (the bytes
 * it had written are set to zero; the others are as they were): a text with any fault,
 * anywhere, throws VimbroError('fault') with faults (as decode() gives them); a text of two or
 * more sections VimbroError('sections') with sections, their number (a text of none has the
 * fault noSection); a section larger than out VimbroError('buffer') with decodedSize, the bytes
 * needed; an out that shares memory with the text VimbroError('buffer'); an out that is not a
 * Uint8Array VimbroError('type'). A string is read as UTF-8.
 */
export function decodeInto(text: string | ByteSource, out: Uint8Array): DecodedInto;

/**
 * What the envelope let the decoder check of a section that ended: 'checked' (its trailer's size,
 * XXH3-128 and name check agree with what was decoded), 'unchecked' (no envelope: a classic
 * section) or 'unknown' (a trailer of a kind this version does not know: the bytes are as the body
 * says, but not checked).
 */
export type SectionCheck = 'checked' | 'unchecked' | 'unknown';

/**
 * What channels did to a section's text that the decoder undid (the C++ Repairs): a quote or an
 * indentation before every line, lines cut at a width, a byte-order mark, space-stuffing, the
 * references &lt; &gt; &amp;. A section that needed none has '' and 0 and false everywhere.
 */
export interface Repairs {
  /** The frame taken off every line: "> ", "> > ", four blanks, a tab, a patch's "+"; '' for none. */
  frame: string;
  /** The width at which the lines were cut, and joined back; 0 when they were not. */
  cutWidth: number;
  /** A UTF-8 byte-order mark stood before the header line. */
  byteOrderMark: boolean;
  /** One blank came off before body lines beginning with ">". */
  spaceStuffing: boolean;
  /** "&lt;", "&gt;" and "&amp;" in body lines were undone. */
  characterReferences: boolean;
  /**
   * The repairs in the C++ library's words, as vimbro-decode -c lists them: 'quoted with "> ",
   * lines cut at 60'; '' for none. They also say how a text saved as UTF-16 or UTF-32 was read
   * ('read as UTF-16LE'), which no other field holds.
   */
  message: string;
}

export interface Section {
  /** The header name decoded as UTF-8 (bytes that are not UTF-8 become U+FFFD). */
  name: string;
  /** The header name's bytes, as the header holds them. */
  nameBytes: Uint8Array;
  /** The name reduced to a safe file name (the C++ local_name()); null when there is none, or when it is not UTF-8. */
  localName: string | null;
  bytes: Uint8Array;
  /** The line of its header, from 1. */
  line: number;
  /** What its text needed to decode. */
  repairs: Repairs;
  /** What the envelope checked. */
  check: SectionCheck;
  /** The line of its trailer; 0 when check is 'unchecked' (and for a rebuilt section). */
  checkLine: number;
  /**
   * decode() only: a section rebuilt from its repair data, what was rebuilt, in the words of
   * vimbro-decode -c ("20,000 bytes, checked; rebuilt lines 40-55 from the repair data (16 of 79
   * lines that it can rebuild)"); absent for every other section.
   */
  rebuilt?: string;
  /** decode() of several texts alone: the index of the text it came from (its line is that text's). */
  text?: number;
}

/**
 * What became of a section with repair data that failed a check, read again to be rebuilt:
 * 'rebuilt' (it is among the sections, its faults are not among the faults), or why not (its
 * faults stay): 'beyond' (more lines lost or damaged than the repair data rebuilds),
 * 'noRepairData', 'wrongCheck', 'storeFailed'.
 */
export interface Rebuild {
  name: string;
  /** The line of its header, from 1, and the last line of its repair data: its faults are in between. */
  line: number;
  lastLine: number;
  outcome: 'rebuilt' | 'beyond' | 'noRepairData' | 'wrongCheck' | 'storeFailed';
  /** In vimbro-decode's words. */
  message: string;
  /** decode() of several texts alone: the index of the text it came from. */
  text?: number;
}

/**
 * What became of a file sent in parts (vimbro-encode --part-size): 'whole' (every part arrived),
 * 'rebuilt' (the parts missing were rebuilt from the parity the others carry), or why it was not
 * joined: 'missing' (parts are missing and the parts carry no parity), 'beyond' (more is missing
 * than the parity that arrived rebuilds), 'wrongCheck' (the joined file fails the whole file's
 * check value), 'storeFailed' (the module had no room for it).
 */
export type JoinOutcome = 'whole' | 'rebuilt' | 'missing' | 'beyond' | 'wrongCheck' | 'storeFailed';

/**
 * A part's section that passed every check of the decoder but was not taken into its file: a
 * copy of a part with other bytes than the one taken before, a part whose size does not fit its
 * place, or one that its envelope does not check.
 */
export interface RefusedPart {
  /** The line of its header, from 1, in its text. */
  line: number;
  /** decode() of several texts alone: the index of its text. */
  text?: number;
  /** Its part's number, from 1; parity: the section held the part's parity lines. */
  part: number;
  parity: boolean;
  /** Why, in vimbro-decode's words ("a part of photo.jpg whose size does not fit its place; not joined"). */
  message: string;
}

/** What became of a file sent in parts, joined from the parts that arrived. */
export interface Join {
  /** The file's name (its parts' header names without the part's number) as UTF-8, its bytes, and its safe file name (as Section's). */
  name: string;
  nameBytes: Uint8Array;
  localName: string | null;
  outcome: JoinOutcome;
  /** The number of its parts. */
  parts: number;
  /** The parts (from 1) whose pieces did not arrive, ascending: those rebuilt, or those that are missing. */
  missing: number[];
  /** 'whole' and 'rebuilt' with parity: how many more parts could have been lost and still been rebuilt (at least). */
  spare: number;
  /**
   * In the words of vimbro-decode, after the file's name: "12 parts joined", "10 of 12 parts
   * joined, parts 3 and 7 rebuilt from the parity; 1 more could be lost", "parts 3 and 7 of 12
   * missing".
   */
  message: string;
  /** Its parts' sections that were not taken, in the order they came. */
  refused: RefusedPart[];
}

export interface JoinedFile extends Join {
  /** The file's bytes, checked against the whole file's check value: only when outcome is 'whole' or 'rebuilt'. */
  bytes?: Uint8Array;
}

/**
 * How decode() and DecoderStream read. join: true (the default) joins the parts of files sent in
 * parts, as vimbro-decode does; false gives each part as the section its header names
 * ("photo.jpg.001"), as a reader that knows nothing of parts (vimbro-decode --no-join). Another
 * type or key throws VimbroError('options').
 */
export interface DecodeOptions {
  join?: boolean;
}

/**
 * DecoderStream also takes joiner: a PartsJoiner that joins the parts of several streams, each
 * read to its end before the next starts (not with join false).
 */
export interface DecoderStreamOptions extends DecodeOptions {
  joiner?: PartsJoiner;
}

export interface Decoded {
  sections: Section[];
  faults: Fault[];
  rebuilds?: Rebuild[];
  /** The files whose parts the text holds, in the order their first parts came; absent when it holds none. */
  files?: JoinedFile[];
}

export type Problem =
  | 'badCharacter'
  | 'badLineLength'
  | 'badLastLine'
  | 'badTail'
  | 'noBegin'
  | 'cutShort'
  | 'lineTooLong'
  | 'noSection'
  | 'noBody'
  | 'headerInSection'
  | 'nameTooLong'
  | 'noBuffer'
  | 'noFrame'
  | 'badCutLine'
  | 'sizeMismatch'
  | 'checkMismatch'
  | 'nameMismatch'
  | 'noTrailer'
  | 'sectionsMissing'
  | 'badEnvelope'
  | 'beginWithoutHeader'
  | 'preludeWithoutHeader'
  | 'checkWithoutSection'
  | 'envelopeInSection'
  | 'badQuotedPrintable'
  | 'ambiguousQuotedPrintable'
  | 'rewrapped'
  | 'otherEncoding'
  | 'quotedName';

export interface Fault {
  problem: Problem;
  /** The physical line of the text, from 1; 0 when the fault concerns no one line. */
  line: number;
  /** Column of a bad character, length of a bad line, or a limit. */
  detail: number;
  /** What is wrong, in the C++ library's words (describe()), with every number of the fault. */
  message: string;
  /** 'badCutLine' alone: the width at which the section's lines were cut. */
  width?: number;
  /** 'sizeMismatch' alone: the bytes decoded, and the size the trailer gives. */
  decodedSize?: bigint;
  encodedSize?: bigint;
  /** 'sectionsMissing' alone: the sections from firstMissing to lastMissing of sectionCount are not in the text. */
  firstMissing?: bigint;
  lastMissing?: bigint;
  sectionCount?: bigint;
  /**
   * decode() of several texts: the index of the text it came from (its line is that text's); a
   * DecoderStream into a PartsJoiner, for a fault of a file's part told with that file in another
   * stream or in finish(): the index of the stream it came from (the joiner's streams counted
   * from 0).
   */
  text?: number;
}

/**
 * The sections of a text that ended, each having passed every check (see check for what the
 * envelope checked), and every fault; a section that a fault ends is not among them. A string is
 * read as UTF-8. The sections' bytes may be views of one buffer. A section with repair data that
 * failed is rebuilt from the text, as vimbro-decode rebuilds it, and rebuilds says what became of
 * each such section (absent when there was none). DecoderStream rebuilds as it reads (see its
 * 'rebuild' event).
 *
 * The sections that are parts of a file (vimbro-encode --part-size) are joined into it, in any
 * order, from one text or from several (an array of texts, each decoded as a text of its own:
 * what comes from each says its index in text): they are not among the sections, and files says
 * what became of each file. The faults of a file's parts' sections are left out when the parity
 * rebuilds the file all the same ('rebuilt'), and stay otherwise (a file whose parts all came
 * keeps them: they concern a copy of a part). The files are joined in the WebAssembly
 * module's memory, which holds each whole until the call returns. options.join false gives the
 * parts as sections instead.
 */
export function decode(text: string | ByteSource | readonly (string | ByteSource)[], options?: DecodeOptions): Decoded;

/**
 * Bytes in, the text's bytes out; throws VimbroError('name') at construction for a bad name and
 * VimbroError('options') for options that name no text.
 */
export class EncoderStream extends TransformStream<ByteSource, Uint8Array> {
  constructor(name: string | ByteSource, options?: EncodeOptions);
}

/**
 * What a DecoderStream gives. The 'bytes' of a section count only once its 'end' comes; a 'fault'
 * in its place means that they are to be dropped. The sections that are parts of a file do not
 * come out: the file does, as a section of its own, when it is joined.
 */
export type DecoderEvent =
  /** line: that of its header, from 1; 0 for a file joined from its parts. */
  | { type: 'start'; name: string; nameBytes: Uint8Array; localName: string | null; line: number }
  | { type: 'bytes'; bytes: Uint8Array }
  /**
   * The section passed every check; repairs: what its text needed (as in Section); rebuilt: for a
   * section rebuilt from its repair data, what was rebuilt (as in Section); joined: for a file
   * joined from its parts, the words of its 'join' (line and checkLine 0; check 'checked': the
   * whole file's check value held).
   */
  | { type: 'end'; line: number; check: SectionCheck; checkLine: number; repairs: Repairs; rebuilt?: string; joined?: string }
  /**
   * A fault that nothing answered. The faults of a section with repair data wait for its
   * rebuild, and those of a file's part for its file: a rebuild, or the parity of the file,
   * answers them (they are never told), or they come when it fails, before its 'rebuild' or
   * 'join'. So repairable is false and partOf null: nothing can take a fault told back (the
   * fields stay for the programs that read them).
   */
  | { type: 'fault'; fault: Fault; repairable: boolean; partOf: number | null }
  /**
   * A section with repair data that had a fault, when its repair data ended, in its place in the
   * text: rebuilt (its 'start', 'bytes' and 'end' came just before, and its faults were not
   * told), or why not (its faults came just before). Such a section's own 'start' and 'bytes'
   * are held back until its 'end' or its fault: when it failed and may be rebuilt, they never
   * come.
   */
  | ({ type: 'rebuild' } & Rebuild)
  /**
   * A file sent in parts, once every part and every parity section arrived, or at the end of the
   * stream (of the PartsJoiner's finish()): joined ('whole' or 'rebuilt': its 'start', 'bytes'
   * and 'end' came just before), or why not. id: unique among the files of the stream or the
   * PartsJoiner.
   */
  | ({ type: 'join'; id: number } & Join)
  /**
   * A part's section refused after its file's 'join' came (a later copy of one of its parts): the
   * 'join' lists the parts refused before it, this one each refused after. id, name and nameBytes:
   * its file's, as in its 'join'.
   */
  | ({ type: 'refused'; id: number; name: string; nameBytes: Uint8Array } & RefusedPart);

/**
 * Text in (strings as UTF-8, or bytes), events out, in the order of the text. The parts of a file
 * are joined as they come (options.join false: given as sections instead), in the WebAssembly
 * module's memory, which holds each file whole until it is joined and given out, or the stream
 * ends: memory as large as the files that are being joined, beside the stream's fixed buffers.
 * Throws VimbroError('options') for options of another type or key.
 */
export class DecoderStream extends TransformStream<string | ByteSource, DecoderEvent> {
  constructor(options?: DecoderStreamOptions);
}

/**
 * The joins of the files whose parts several texts carry (several files dropped at once, say),
 * for DecoderStreams given it as options.joiner: each stream gives out the files whose last part
 * it read, and a stream that starts while another of its streams has not ended throws
 * VimbroError('refused'). The files are held in the WebAssembly module's memory until they are
 * given out; a joiner that is never finished frees it when it is garbage-collected.
 */
export class PartsJoiner {
  constructor();
  /**
   * The events of the files not given out yet, as a stream's end gives them: each joined one as
   * a section ('start', 'bytes', 'end' with joined) and its 'join', or only its 'join'. Frees the
   * joiner's memory; a stream that reads into it afterwards throws VimbroError('refused').
   */
  finish(): DecoderEvent[];
}

/** The C++ local_name(): the last component of a header name, or null (also when it is not UTF-8). */
export function localName(name: string | ByteSource): string | null;
/** The C++ printable(): control bytes and bytes from 128 on as \xHH. */
export function printable(name: string | ByteSource): string;
/** The bytes of the WebAssembly module's memory. */
export function moduleMemory(): number;

/**
 * What a VimbroError's code says (README.md's table says what each means to the caller): the
 * package's errors.js lists the same codes, in this order, and its tests hold the two together.
 */
export type VimbroErrorCode =
  | 'name'
  | 'utf8'
  | 'type'
  | 'options'
  | 'not-ready'
  | 'module'
  | 'aborted'
  | 'memory'
  | 'refused'
  | 'buffer'
  | 'fault'
  | 'sections'
  | 'internal';

export class VimbroError extends Error {
  constructor(code: VimbroErrorCode, message: string);
  code: VimbroErrorCode;
  /** 'buffer' from encodeInto(): the bytes of the text. */
  encodedSize?: number;
  /** 'buffer' from decodeInto(): the bytes of the section. */
  decodedSize?: number;
  /** 'fault' from decodeInto(): the text's faults. */
  faults?: Fault[];
  /** 'sections' from decodeInto(): the number of sections of the text. */
  sections?: number;
}
