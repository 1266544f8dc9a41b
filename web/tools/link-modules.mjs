// Links ES modules into one classic script, so that the page can carry the package and its own
// modules inline (a page opened from file:// may not load module files, and its
// Content-Security-Policy allows no script but its own); or into one CommonJS module, the
// package's index.cjs, so that require() gets the package in every Node it supports (Node 18
// cannot require an ES module).
//
// Each module becomes a function that runs once, when it is first imported, after the modules it
// imports (the order ES modules run in). Its exports are read through getters, so an importer
// sees what the module holds at the time of the call. What this linker cannot carry faithfully it
// refuses, naming the module: an import cycle, top-level await, an exported let or var (whose
// later assignments an importer would miss), and a static import of anything but a file.
// A dynamic import() of a file is linked too; a dynamic import() of anything else (a Node
// built-in behind a check for Node) becomes a rejected promise, since the page has no such module.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

// acorn comes with Debian's emscripten (package node-acorn), which the WebAssembly build needs.
// It is looked for in NODE_PATH's folders, then where Debian puts it.
const require = createRequire(import.meta.url);
function loadAcorn() {
  const folders = [...(process.env.NODE_PATH || '').split(path.delimiter).filter(Boolean), '/usr/share/nodejs'];
  for (const folder of folders) {
    try {
      return require(path.join(folder, 'acorn'));
    } catch (error) {
      if (error.code !== 'MODULE_NOT_FOUND') throw error;
    }
  }
  throw new Error(`acorn not found in ${folders.join(', ')} (Debian package node-acorn)`);
}
const acorn = loadAcorn();

class LinkError extends Error {}

function parse(file, source) {
  try {
    return acorn.parse(source, { ecmaVersion: 'latest', sourceType: 'module', locations: true });
  } catch (error) {
    throw new LinkError(`${file}: ${error.message}`);
  }
}

// The names a declaration pattern binds (const {a, b: [c]} = ...).
function boundNames(pattern, names = []) {
  switch (pattern.type) {
    case 'Identifier': names.push(pattern.name); break;
    case 'ObjectPattern': for (const p of pattern.properties) boundNames(p.type === 'RestElement' ? p.argument : p.value, names); break;
    case 'ArrayPattern': for (const e of pattern.elements) if (e) boundNames(e, names); break;
    case 'RestElement': boundNames(pattern.argument, names); break;
    case 'AssignmentPattern': boundNames(pattern.left, names); break;
    default: throw new LinkError(`unexpected pattern ${pattern.type}`);
  }
  return names;
}

// Every node below root, for the few kinds of expression the linker rewrites.
function* walk(node) {
  if (!node || typeof node.type !== 'string') return;
  yield node;
  for (const key of Object.keys(node)) {
    const value = node[key];
    if (Array.isArray(value)) for (const v of value) yield* walk(v);
    else if (value && typeof value.type === 'string') yield* walk(value);
  }
}

// Whether an await stands outside every function (top-level await).
function hasTopLevelAwait(node, inFunction = false) {
  if (!node || typeof node.type !== 'string') return false;
  const fn = /Function/.test(node.type);
  if (!inFunction && (node.type === 'AwaitExpression' || (node.type === 'ForOfStatement' && node.await))) return true;
  for (const key of Object.keys(node)) {
    const value = node[key];
    const children = Array.isArray(value) ? value : [value];
    for (const v of children) if (v && typeof v.type === 'string' && hasTopLevelAwait(v, inFunction || fn)) return true;
  }
  return false;
}

/**
 * Links the module graph from entry into one script.
 * @param {string} entry the path of the first module
 * @param {Record<string, string>} aliases bare specifiers and the files they stand for
 * @param {{ form?: 'script' | 'commonjs' }} options 'script' (the default): a classic script that
 *   runs the entry module; 'commonjs': a CommonJS module whose module.exports is the entry
 *   module's namespace (its exports, read through getters, frozen)
 * @returns {{ script: string, files: string[] }} the script or module, and the files it was made of
 */
export function linkModules(entry, aliases, { form = 'script' } = {}) {
  if (form !== 'script' && form !== 'commonjs') throw new LinkError(`no form ${form}: 'script' or 'commonjs'`);
  const modules = new Map(); // file -> { id, code }
  const visiting = new Set();
  const order = [];

  const resolve = (from, specifier) => {
    if (Object.hasOwn(aliases, specifier)) return path.resolve(aliases[specifier]);
    if (specifier.startsWith('./') || specifier.startsWith('../')) return path.resolve(path.dirname(from), specifier);
    return null;
  };

  const visit = (file, importer) => {
    if (modules.has(file)) return modules.get(file).id;
    if (visiting.has(file)) throw new LinkError(`${file}: import cycle through ${importer}`);
    visiting.add(file);
    let source;
    try {
      source = readFileSync(file, 'utf8');
    } catch (error) {
      throw new LinkError(`${file}${importer ? ` (imported by ${importer})` : ''}: ${error.message}`);
    }
    const ast = parse(file, source);
    if (hasTopLevelAwait(ast)) throw new LinkError(`${file}: top-level await`);
    const edits = []; // [start, end, text]
    const exports = []; // [exported name, expression]
    const stars = [];
    const prelude = [];
    const topLevelKinds = new Map();
    for (const node of ast.body)
      if (node.type === 'VariableDeclaration' || (node.declaration && node.declaration.type === 'VariableDeclaration')) {
        const decl = node.type === 'VariableDeclaration' ? node : node.declaration;
        for (const d of decl.declarations) for (const name of boundNames(d.id)) topLevelKinds.set(name, decl.kind);
      }
    const refuseMutable = (name) => {
      const kind = topLevelKinds.get(name);
      if (kind === 'let' || kind === 'var') throw new LinkError(`${file}: exports the ${kind} binding ${name}`);
    };
    let counter = 0;
    const importModule = (node, specifier) => {
      const target = resolve(file, specifier);
      if (!target) throw new LinkError(`${file}:${node.loc.start.line}: imports "${specifier}", which is not a file`);
      return JSON.stringify(visit(target, file));
    };

    for (const node of ast.body) {
      if (node.type === 'ImportDeclaration') {
        const dep = importModule(node, node.source.value);
        const ns = `__m${counter++}`;
        const lines = [`const ${ns} = __import(${dep});`];
        for (const s of node.specifiers) {
          if (s.type === 'ImportNamespaceSpecifier') lines.push(`const ${s.local.name} = ${ns};`);
          else if (s.type === 'ImportDefaultSpecifier') lines.push(`const ${s.local.name} = __imported(${ns}, "default", ${dep});`);
          else lines.push(`const ${s.local.name} = __imported(${ns}, ${JSON.stringify(s.imported.name ?? s.imported.value)}, ${dep});`);
        }
        // Imports run before the module's own code, wherever they stand in it.
        prelude.push(...lines);
        edits.push([node.start, node.end, '']);
      } else if (node.type === 'ExportNamedDeclaration') {
        if (node.declaration) {
          const d = node.declaration;
          const names = d.type === 'VariableDeclaration' ? d.declarations.flatMap((x) => boundNames(x.id)) : [d.id.name];
          if (d.type === 'VariableDeclaration' && d.kind !== 'const') throw new LinkError(`${file}: exports the ${d.kind} binding ${names[0]}`);
          for (const name of names) exports.push([name, name]);
          edits.push([node.start, d.start, '']);
        } else if (node.source) {
          const dep = importModule(node, node.source.value);
          const ns = `__m${counter++}`;
          for (const s of node.specifiers)
            exports.push([s.exported.name ?? s.exported.value, `__imported(${ns}, ${JSON.stringify(s.local.name ?? s.local.value)}, ${dep})`]);
          prelude.push(`const ${ns} = __import(${dep});`);
          edits.push([node.start, node.end, '']);
        } else {
          for (const s of node.specifiers) {
            refuseMutable(s.local.name);
            exports.push([s.exported.name ?? s.exported.value, s.local.name]);
          }
          edits.push([node.start, node.end, '']);
        }
      } else if (node.type === 'ExportAllDeclaration') {
        const dep = importModule(node, node.source.value);
        if (node.exported) exports.push([node.exported.name ?? node.exported.value, `__import(${dep})`]);
        else stars.push(dep);
        edits.push([node.start, node.end, '']);
      } else if (node.type === 'ExportDefaultDeclaration') {
        const d = node.declaration;
        if ((d.type === 'FunctionDeclaration' || d.type === 'ClassDeclaration') && d.id) {
          exports.push(['default', d.id.name]);
          edits.push([node.start, d.start, '']);
        } else {
          exports.push(['default', '__default']);
          edits.push([node.start, d.start, 'const __default = ']);
          if (d.type === 'FunctionDeclaration' || d.type === 'ClassDeclaration') edits.push([d.end, d.end, ';']);
        }
      }
    }
    for (const node of walk(ast)) {
      if (node.type === 'ImportExpression') {
        const target = node.source.type === 'Literal' && typeof node.source.value === 'string' ? resolve(file, node.source.value) : null;
        const text = target
          ? `Promise.resolve().then(() => __import(${JSON.stringify(visit(target, file))}))`
          : `Promise.reject(new Error("no module " + JSON.stringify(${source.slice(node.source.start, node.source.end)}) + " in this page"))`;
        edits.push([node.start, node.end, text]);
      } else if (node.type === 'MetaProperty' && node.meta.name === 'import') {
        edits.push([node.start, node.end, '__meta']);
      }
    }
    edits.sort((a, b) => b[0] - a[0] || b[1] - a[1]);
    let code = source;
    for (const [start, end, text] of edits) code = code.slice(0, start) + text + code.slice(end);
    const getters = exports.map(([name, expr]) => `${JSON.stringify(name)}: () => ${expr}`).join(', ');
    const id = path.relative(path.dirname(entry), file).split(path.sep).join('/');
    modules.get(file) ?? modules.set(file, { id, code: '' });
    modules.get(file).code =
      `__define(${JSON.stringify(id)}, function (__exports) {\n"use strict";\n${prelude.join('\n')}\n${code}\n` +
      `;__exports({ ${getters} }, [${stars.join(', ')}]);\n});`;
    visiting.delete(file);
    order.push(file);
    return id;
  };

  const entryId = visit(path.resolve(entry), null);
  const runtime = [
    '"use strict";',
    // import.meta of every module: the page's own address, or the CommonJS module's file.
    form === 'script' ? 'const __meta = { url: document.baseURI };' : 'const __meta = { get url() { return require("url").pathToFileURL(__filename).href; } };',
    'const __modules = new Map();',
    'function __define(id, body) { __modules.set(id, { body, namespace: null }); }',
    'function __import(id) {',
    '  const m = __modules.get(id);',
    '  if (m.namespace) return m.namespace;',
    '  m.namespace = Object.create(null);',
    '  m.body((getters, stars) => {',
    '    for (const star of stars) for (const name of Object.keys(__import(star)))',
    '      if (name !== "default" && !(name in getters)) getters[name] = () => __import(star)[name];',
    '    for (const [name, get] of Object.entries(getters)) Object.defineProperty(m.namespace, name, { get, enumerable: true });',
    '    Object.freeze(m.namespace);',
    '  });',
    '  return m.namespace;',
    '}',
    'function __imported(namespace, name, id) {',
    '  if (!(name in namespace)) throw new SyntaxError("module " + id + " has no export " + name);',
    '  return namespace[name];',
    '}',
  ];
  const body = order.map((file) => modules.get(file).code);
  const run = `${form === 'commonjs' ? 'module.exports = ' : ''}__import(${JSON.stringify(entryId)});`;
  const script = `(() => {\n${runtime.join('\n')}\n${body.join('\n')}\n${run}\n})();\n`;
  return { script, files: order };
}

export { LinkError };
