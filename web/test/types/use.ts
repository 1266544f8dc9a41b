// Compiled (not run) by TypeScript against the package's hand-written declarations, with every
// strict check: each export is used with the types a caller relies on.
import {
  ready, encode, encodeToBytes, decode, EncoderStream, DecoderStream, localName, printable, moduleMemory, format, VimbroError,
  type DecoderEvent, type EncodeOptions, type Fault, type Problem, type Rebuild, type Repairs, type Section, type SectionCheck,
} from 'vimbro';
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
  try { encode('', b); } catch (error) { if (error instanceof VimbroError) console.log(error.code); }
  console.log(t, classic, placed, s, check, checkLine, f, problem, width, sizes, missing, problems, n, ln, p, es, esClassic);
}
main();
