// Compiled (not run) by TypeScript against the package's hand-written declarations, with every
// strict check: each export is used with the types a caller relies on.
import {
  ready, encode, encodeToBytes, decode, EncoderStream, DecoderStream, localName, printable, moduleMemory, format, VimbroError,
  PartsJoiner, encodeInto, decodeInto, encodedSize,
  type DecoderEvent, type DecodedInto, type EncodeOptions, type Fault, type Problem, type Rebuild, type Repairs, type Section, type SectionCheck,
  type DecodeOptions, type DecoderStreamOptions, type Decoded, type Join, type JoinedFile, type JoinOutcome, type RefusedPart,
  type ByteSource, type VimbroErrorCode,
} from 'vimbro';

// Every kind of bytes that the package takes, where it takes bytes; a buffer to write into is a
// Uint8Array alone.
function bytesOfEveryKind(): void {
  const kinds: ByteSource[] = [new Uint8Array(3), new ArrayBuffer(3), new DataView(new ArrayBuffer(3)), new Int16Array(2), new Uint8ClampedArray(3)];
  for (const bytes of kinds) {
    console.log(encode(bytes, bytes), encodeToBytes('a', bytes, { check: false }), encodedSize(bytes, 3), printable(bytes), localName(bytes));
    console.log(encodeInto(bytes, bytes, new Uint8Array(200)), decode(bytes), decode([bytes, 'text', new ArrayBuffer(0)]), decodeInto(bytes, new Uint8Array(3)));
  }
  const chunks: WritableStreamDefaultWriter<ByteSource> = new EncoderStream(new DataView(new ArrayBuffer(1))).writable.getWriter();
  const texts: WritableStreamDefaultWriter<string | ByteSource> = new DecoderStream().writable.getWriter();
  void chunks.write(new ArrayBuffer(2));
  void texts.write(new DataView(new ArrayBuffer(2)));
  void texts.write('text');
  // @ts-expect-error: encodeInto() writes into a Uint8Array alone.
  encodeInto('a', new Uint8Array(3), new ArrayBuffer(200));
  // @ts-expect-error: decodeInto() too.
  decodeInto('', new DataView(new ArrayBuffer(3)));
  // @ts-expect-error: a number is no bytes.
  encode('a', 3);
}

// A VimbroError's code is one of its codes: a misspelt one does not compile.
function codes(error: VimbroError): void {
  const code: VimbroErrorCode = error.code;
  if (error.code === 'not-ready') console.log(code);
  // @ts-expect-error: there is no code 'option' (it is 'options').
  if (error.code === 'option') console.log(code);
  // @ts-expect-error: nor 'notReady'.
  const misspelt: VimbroErrorCode = 'notReady';
  console.log(misspelt, new VimbroError('refused', 'made by the caller').code);
}

async function main(): Promise<void> {
  await ready();
  const t: string = encode('a', new Uint8Array(3));
  const b: Uint8Array = encodeToBytes(new Uint8Array([97]), new Uint8Array(3));
  const options: EncodeOptions = { check: false, section: 2, sections: 3n };
  const classic: string = encode('a', new Uint8Array(3), options);
  const placed: Uint8Array = encodeToBytes('a', new Uint8Array(3), { section: 1n });
  const d = decode(t);
  const s: Section | undefined = d.sections[0];
  const check: SectionCheck | undefined = s?.check;
  const checkLine: number | undefined = s?.checkLine;
  const rebuilt: string | undefined = s?.rebuilt;
  const rebuild: Rebuild | undefined = d.rebuilds?.[0];
  const outcome: string | undefined = rebuild?.outcome;
  const repaired: Uint8Array = encodeToBytes('a', new Uint8Array(3), { repair: 5, size: 3n });
  console.log(rebuilt, outcome, rebuild?.message, rebuild?.line, repaired);
  const f: Fault | undefined = d.faults[0];
  const problem: Problem | undefined = f?.problem;
  const width: number | undefined = f?.width;
  const sizes: [bigint | undefined, bigint | undefined] = [f?.decodedSize, f?.encodedSize];
  const missing: (bigint | undefined)[] = [f?.firstMissing, f?.lastMissing, f?.sectionCount];
  const problems: readonly Problem[] = format.problems;
  const n: number = format.maxNameLength + format.lineBytes + moduleMemory();
  const ln: string | null = localName('x');
  const p: string = printable(b);
  const es: TransformStream<Uint8Array, Uint8Array> = new EncoderStream('x');
  const esClassic: TransformStream<Uint8Array, Uint8Array> = new EncoderStream('x', { check: false });
  const ds = new DecoderStream();
  const r = ds.readable.getReader();
  const { value } = await r.read();
  const e: DecoderEvent | undefined = value;
  if (e?.type === 'start') console.log(e.localName, e.line);
  if (e?.type === 'rebuild') console.log(e.outcome, e.line, e.lastLine, e.message);
  if (e?.type === 'fault') console.log(e.repairable);
  if (e?.type === 'end') {
    const repairs: Repairs = e.repairs;
    const frame: string = repairs.frame;
    const cutWidth: number = repairs.cutWidth;
    const flags: boolean[] = [repairs.byteOrderMark, repairs.spaceStuffing, repairs.characterReferences];
    const words: string | undefined = s?.repairs.message;
    console.log(frame, cutWidth, flags, words ?? repairs.message);
    const endCheck: SectionCheck = e.check;
    console.log(e.line, endCheck, e.checkLine);
  }
  if (e?.type === 'fault' && e.fault.problem === 'sizeMismatch') console.log(e.fault.decodedSize, e.fault.message);
  // Parts: joined from one text or several, in any order.
  const noJoin: DecodeOptions = { join: false };
  const several: Decoded = decode([t, b], { join: true });
  const plain: Decoded = decode(t, noJoin);
  const file: JoinedFile | undefined = several.files?.[0];
  const joinedBytes: Uint8Array | undefined = file?.bytes;
  const joinOutcome: JoinOutcome | undefined = file?.outcome;
  const missingParts: number[] | undefined = file?.missing;
  const counts: (number | undefined)[] = [file?.parts, file?.spare, several.sections[0]?.text, several.faults[0]?.text, several.rebuilds?.[0]?.text];
  const refused: RefusedPart | undefined = file?.refused[0];
  const refusedAt: [number | undefined, number | undefined, boolean | undefined, string | undefined] = [refused?.line, refused?.part, refused?.parity, refused?.message];
  const fileName: [string | undefined, Uint8Array | undefined, string | null | undefined, string | undefined] = [file?.name, file?.nameBytes, file?.localName, file?.message];
  console.log(plain, joinedBytes, joinOutcome, missingParts, counts, refusedAt, fileName);
  const joiner = new PartsJoiner();
  const streamOptions: DecoderStreamOptions = { joiner };
  const joining = new DecoderStream(streamOptions);
  const plainStream: TransformStream<string | Uint8Array, DecoderEvent> = new DecoderStream({ join: false });
  const left: DecoderEvent[] = joiner.finish();
  for (const event of left) {
    if (event.type === 'join') {
      const join: Join = event;
      const id: number = event.id;
      console.log(join.outcome, join.missing, id);
    }
    if (event.type === 'end') console.log(event.joined);
    if (event.type === 'refused') {
      const late: RefusedPart = event;
      const of: [number, string, Uint8Array] = [event.id, event.name, event.nameBytes];
      console.log(late.part, late.parity, late.line, late.message, of);
    }
    if (event.type === 'fault') {
      const partOf: number | null = event.partOf;
      console.log(partOf);
    }
  }
  console.log(joining, plainStream);
  try { encode('', b); } catch (error) { if (error instanceof VimbroError) console.log(error.code); }
  const room = new Uint8Array(encodedSize('a', 3, { check: false }));
  const wrote: { read: number; written: number } = encodeInto('a', new Uint8Array(3), room, { check: false });
  const into: DecodedInto = decodeInto(room, new Uint8Array(3));
  const intoFields: [number, string, SectionCheck, Repairs] = [into.written, into.name, into.check, into.repairs];
  try { decodeInto('', room); } catch (error) {
    if (error instanceof VimbroError) console.log(error.encodedSize, error.decodedSize, error.faults?.[0]?.problem, error.sections);
  }
  console.log(wrote, intoFields);
  console.log(t, classic, placed, s, check, checkLine, f, problem, width, sizes, missing, problems, n, ln, p, es, esClassic);
}
main();
bytesOfEveryKind();
codes(new VimbroError('internal', ''));
