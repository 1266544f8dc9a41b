// Compiled (not run) by TypeScript against the package's hand-written declarations, with every
// strict check: each export is used with the types a caller relies on.
import { ready, encode, encodeToBytes, decode, EncoderStream, DecoderStream, localName, printable, format, VimbroError, type DecoderEvent, type Section, type Fault, type Repairs } from 'vimbro';
async function main(): Promise<void> {
  await ready();
  const t: string = encode('a', new Uint8Array(3));
  const b: Uint8Array = encodeToBytes(new Uint8Array([97]), new Uint8Array(3));
  const d = decode(t);
  const s: Section | undefined = d.sections[0];
  const f: Fault | undefined = d.faults[0];
  const n: number = format.maxNameLength + format.lineBytes;
  const ln: string | null = localName('x');
  const p: string = printable(b);
  const es: TransformStream<Uint8Array, Uint8Array> = new EncoderStream('x');
  const ds = new DecoderStream();
  const r = ds.readable.getReader();
  const { value } = await r.read();
  const e: DecoderEvent | undefined = value;
  if (e?.type === 'start') console.log(e.localName, e.line);
  if (e?.type === 'end') {
    const repairs: Repairs = e.repairs;
    const frame: string = repairs.frame;
    const width: number = repairs.cutWidth;
    const flags: boolean[] = [repairs.byteOrderMark, repairs.spaceStuffing, repairs.characterReferences];
    const words: string | undefined = s?.repairs.message;
    console.log(frame, width, flags, words ?? repairs.message);
  }
  try { encode('', b); } catch (error) { if (error instanceof VimbroError) console.log(error.code); }
  console.log(t, s, f, n, ln, p, es);
}
main();
