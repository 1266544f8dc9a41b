// Builds vimbro.html, one file that holds everything the page needs: its markup, its style, and
// one script made of its own modules and the package "vimbro" (WebAssembly included). The
// Content-Security-Policy allows exactly that script and that style (by their hashes) and no
// network access of any kind: nothing but data: and blob: addresses, which hold their bytes.
//
//   node build.mjs --package DIR --out FILE [--depfile FILE.d]
//
// DIR is the package's folder, with index.js; sources are taken from src/ beside this file. The
// depfile, for the build system, lists every file the page was made of.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { linkModules, LinkError } from '../tools/link-modules.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({ options: { package: { type: 'string' }, out: { type: 'string' }, depfile: { type: 'string' } } });
if (!values.package || !values.out) {
  console.error('usage: node build.mjs --package DIR --out FILE');
  process.exit(2);
}

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// Text inside <script> or <style> ends at the first "</script" or "</style", and "<!--" there
// changes how the parser reads on; the page's text holds none of them, or it is not built.
function checkRawText(text, tag, what) {
  for (const bad of [`</${tag}`, '<!--']) {
    const at = text.toLowerCase().indexOf(bad);
    if (at >= 0) throw new LinkError(`${what} holds "${bad}" at ${at}, which would end or change its <${tag}> element`);
  }
}

try {
  const { script, files } = linkModules(path.join(here, 'src', 'main.js'), { vimbro: path.join(values.package, 'index.js') });
  const stylePath = path.join(here, 'src', 'page.css');
  const templatePath = path.join(here, 'src', 'page.html');
  const style = readFileSync(stylePath, 'utf8');
  checkRawText(script, 'script', 'the script');
  checkRawText(style, 'style', 'the style');
  const csp = [
    "default-src 'none'",
    // WebAssembly.instantiate() needs 'wasm-unsafe-eval'; nothing else is evaluated.
    `script-src ${hash(script)} 'wasm-unsafe-eval'`,
    `style-src ${hash(style)}`,
    'img-src data: blob:',
    // A data: address holds its bytes and reaches nothing; the WebAssembly module embedded in the
    // package is one, which emscripten's loader asks fetch() for first.
    'connect-src data:',
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
  const template = readFileSync(templatePath, 'utf8');
  const parts = { '@CSP@': csp, '@STYLE@': style, '@SCRIPT@': script };
  for (const key of Object.keys(parts))
    if (template.split(key).length !== 2) throw new LinkError(`src/page.html must hold ${key} once`);
  const page = template.replace(/@CSP@|@STYLE@|@SCRIPT@/g, (key) => parts[key]);
  // Written beside its place and renamed, so a failed build leaves no half page.
  const temporary = `${values.out}.tmp`;
  writeFileSync(temporary, page);
  renameSync(temporary, values.out);
  if (values.depfile) {
    // Make's quoting: a blank or "#" after a backslash, "$" doubled.
    const escape = (file) => file.replace(/([ #])/g, '\\$1').replace(/\$/g, '$$$$');
    const inputs = [...files, stylePath, templatePath, path.join(here, 'build.mjs'), path.join(here, '..', 'tools', 'link-modules.mjs')];
    writeFileSync(values.depfile, `${escape(values.out)}: ${inputs.map(escape).join(' \\\n  ')}\n`);
  }
} catch (error) {
  if (!(error instanceof LinkError)) throw error;
  console.error(`build.mjs: ${error.message}`);
  process.exit(1);
}
