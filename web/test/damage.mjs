// The table of damaged texts that every receiver is held to (tests/damage/table.txt): its rows,
// and its damage done to a text as the table's header defines each step. A text is held as its
// lines, each with its line end and the line of the undamaged text it came from, so that a test
// can tell which section a step damaged.
import { readFileSync } from 'node:fs';

// The rows of the table: { row (its line in the file), base, damage, expect, script }.
export function readTable(file) {
  const rows = [];
  readFileSync(file, 'utf8')
    .split('\n')
    .forEach((text, index) => {
      if (text === '' || text.startsWith('#')) return;
      const fields = text.split('\t');
      if (fields.length !== 4) throw new Error(`${file}:${index + 1}: ${fields.length} fields, not 4`);
      const [base, damage, expect, script] = fields;
      rows.push({ row: index + 1, base, damage, expect, script });
    });
  return rows;
}

// A text (a string of bytes, one character each) as its lines: { text, end, origin }, origin
// counted from 1. A line ends in CR LF, LF or CR; the last one may have no end.
export function linesOf(text) {
  const lines = [];
  const ending = /\r\n|\n|\r/g;
  let at = 0;
  for (let match; (match = ending.exec(text)) !== null; at = ending.lastIndex)
    lines.push({ text: text.slice(at, match.index), end: match[0], origin: lines.length + 1 });
  if (at < text.length) lines.push({ text: text.slice(at), end: '', origin: lines.length + 1 });
  return lines;
}

export const textOf = (lines) => lines.map((line) => line.text + line.end).join('');

const kBom = '\xef\xbb\xbf';
// The words that follow each step.
const kWords = { delete: 1, double: 1, swap: 2, bump: 2, drop: 2, replace: 3, cut: 1, bom: 1, lf: 0, cr: 0, quote: 1, fold: 1 };
const blanks = (word) => word.replaceAll('_', ' ');

// The damage of a row done to lines, step by step: the lines after it, and the origins of the
// lines that a step changed, moved, copied or removed (the channels and the byte-order mark damage
// nothing: every receiver undoes them).
export function damage(lines, steps) {
  let current = lines.map((line) => ({ ...line }));
  const damaged = new Set();
  for (const step of steps === '' ? [] : steps.split('; ')) {
    const [operation, ...words] = step.split(' ');
    if (!Object.hasOwn(kWords, operation)) throw new Error(`"${step}": no such step`);
    if (words.length !== kWords[operation]) throw new Error(`"${step}": ${words.length} words after ${operation}`);
    const number = (word) => {
      const value = Number(word);
      if (!Number.isInteger(value) || value < 1 || value > current.length)
        throw new Error(`"${step}": no line ${word} in a text of ${current.length} lines`);
      return value;
    };
    const at = (word) => current[number(word) - 1];
    const column = (line, word) => {
      const value = Number(word);
      if (!Number.isInteger(value) || value < 1 || value > line.text.length)
        throw new Error(`"${step}": no column ${word} in a line of ${line.text.length} characters`);
      return value - 1;
    };
    const touch = (line) => damaged.add(line.origin);
    switch (operation) {
      case 'delete': {
        const [first, last = first] = words[0].split('-');
        const from = number(first);
        const to = number(last);
        current.slice(from - 1, to).forEach(touch);
        current.splice(from - 1, to - from + 1);
        break;
      }
      case 'double': {
        const line = at(words[0]);
        touch(line);
        current.splice(number(words[0]), 0, { ...line });
        break;
      }
      case 'swap': {
        const [a, b] = [number(words[0]) - 1, number(words[1]) - 1];
        touch(current[a]);
        touch(current[b]);
        [current[a], current[b]] = [current[b], current[a]];
        break;
      }
      case 'bump': {
        const line = at(words[0]);
        const c = column(line, words[1]);
        const digit = line.text.charCodeAt(c);
        if (digit < 0x30 || digit > 0x6f) throw new Error(`"${step}": column ${words[1]} holds no digit`);
        line.text = line.text.slice(0, c) + String.fromCharCode(digit === 0x6f ? digit - 1 : digit + 1) + line.text.slice(c + 1);
        touch(line);
        break;
      }
      case 'drop': {
        const line = at(words[0]);
        const c = column(line, words[1]);
        line.text = line.text.slice(0, c) + line.text.slice(c + 1);
        touch(line);
        break;
      }
      case 'replace': {
        const line = at(words[0]);
        const [from, to] = [blanks(words[1]), blanks(words[2])];
        if (!line.text.includes(from)) throw new Error(`"${step}": line ${words[0]} holds no ${JSON.stringify(from)}`);
        line.text = line.text.replace(from, () => to);
        touch(line);
        break;
      }
      case 'cut':
        current.slice(number(words[0])).forEach(touch);
        current = current.slice(0, number(words[0]));
        break;
      case 'bom':
        at(words[0]).text = kBom + at(words[0]).text;
        break;
      case 'lf':
      case 'cr':
        for (const line of current) if (line.end !== '') line.end = operation === 'lf' ? '\n' : '\r';
        break;
      case 'quote':
        for (const line of current) line.text = blanks(words[0]) + line.text;
        break;
      case 'fold': {
        const width = Number(words[0]);
        if (!Number.isInteger(width) || width < 1) throw new Error(`"${step}": no width`);
        current = current.flatMap((line) => {
          const pieces = [];
          for (let from = 0; from < line.text.length; from += width) pieces.push({ ...line, text: line.text.slice(from, from + width) });
          return pieces.length > 1 ? pieces : [line];
        });
        break;
      }
    }
  }
  return { lines: current, damaged };
}
