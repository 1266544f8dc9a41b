// Types of the package "vimbro" (written by hand; see README.md for the behaviour).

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
export function encode(name: string | Uint8Array, bytes: Uint8Array, options?: EncodeOptions): string;
/** The same text as bytes: the name's bytes as given, the rest ASCII. */
export function encodeToBytes(name: string | Uint8Array, bytes: Uint8Array, options?: EncodeOptions): Uint8Array;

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
  /** The frame taken off every line: "> ", "> > ", four blanks, a tab; '' for none. */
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
  | 'rewrapped';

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
}

/**
 * The sections of a text that ended, each having passed every check (see check for what the
 * envelope checked), and every fault; a section that a fault ends is not among them. A string is
 * read as UTF-8. The sections' bytes may be views of one buffer. A section with repair data that
 * failed is rebuilt from the text, as vimbro-decode rebuilds it, and rebuilds says what became of
 * each such section (absent when there was none). DecoderStream rebuilds as it reads (see its
 * 'rebuild' event).
 */
export function decode(text: string | Uint8Array): { sections: Section[]; faults: Fault[]; rebuilds?: Rebuild[] };

/**
 * Bytes in, the text's bytes out; throws VimbroError('name') at construction for a bad name and
 * VimbroError('options') for options that name no text.
 */
export class EncoderStream extends TransformStream<Uint8Array, Uint8Array> {
  constructor(name: string | Uint8Array, options?: EncodeOptions);
}

/**
 * What a DecoderStream gives. The 'bytes' of a section count only once its 'end' comes; a 'fault'
 * in its place means that they are to be dropped.
 */
export type DecoderEvent =
  | { type: 'start'; name: string; nameBytes: Uint8Array; localName: string | null; line: number }
  | { type: 'bytes'; bytes: Uint8Array }
  /**
   * The section passed every check; repairs: what its text needed (as in Section); rebuilt: for a
   * section rebuilt from its repair data, what was rebuilt (as in Section).
   */
  | { type: 'end'; line: number; check: SectionCheck; checkLine: number; repairs: Repairs; rebuilt?: string }
  /** repairable: the section announced repair data, and may come again, rebuilt, when it ends. */
  | { type: 'fault'; fault: Fault; repairable: boolean }
  /**
   * A section with repair data that had a fault, when its repair data ended: rebuilt (its
   * 'start', 'bytes' and 'end' came just before, and its faults' bytes are to be dropped as
   * always), or why not.
   */
  | ({ type: 'rebuild' } & Rebuild);

/** Text in (strings as UTF-8, or bytes), events out, in the order of the text. */
export class DecoderStream extends TransformStream<string | Uint8Array, DecoderEvent> {
  constructor();
}

/** The C++ local_name(): the last component of a header name, or null (also when it is not UTF-8). */
export function localName(name: string | Uint8Array): string | null;
/** The C++ printable(): control bytes and bytes from 128 on as \xHH. */
export function printable(name: string | Uint8Array): string;
/** The bytes of the WebAssembly module's memory. */
export function moduleMemory(): number;

export class VimbroError extends Error {
  /** 'name', 'utf8', 'type', 'options', 'not-ready', 'module', 'aborted', 'memory', 'refused' or 'internal'. */
  code: string;
}
