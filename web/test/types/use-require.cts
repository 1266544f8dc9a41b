// Compiled (not run) by TypeScript as a CommonJS module: require('vimbro') finds the declarations
// that package.json's exports give to require (index.d.cts), with the types that use.ts relies on.
import vimbro = require('vimbro');
import { decode, encode, VimbroError, type Decoded, type VimbroErrorCode } from 'vimbro';

const text: string = vimbro.encode('a', new ArrayBuffer(3));
const decoded: Decoded = decode(encode('a', new DataView(new ArrayBuffer(3))));
const code: VimbroErrorCode | undefined = decoded.faults.length > 0 ? new VimbroError('fault', '').code : undefined;
// @ts-expect-error: a misspelt code does not compile in CommonJS either.
const misspelt: VimbroErrorCode = 'sectons';
console.log(text, decoded, code, misspelt, vimbro.format.version);
