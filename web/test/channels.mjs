// What text channels do to an encoded text, line by line, as tests/testkit/channels.h does it for
// the C++ tests: a quote or an indentation, lines cut at a width, space-stuffing, character
// references and a byte-order mark. Each takes the text as a string and gives the changed one,
// with CR LF between its lines. Shared by the package's tests and the page's.

const lines = (text) => text.split(/\r\n|\n|\r/);
const joined = (parts) => parts.join('\r\n');

// A mail reply or a code block: frame before every line; a line left with blanks at its end loses
// them, as mail programs and editors do.
export const quote = (text, frame) => joined(lines(text).map((line) => `${frame}${line}`.replace(/[ \t]+$/, '')));

// A terminal or a form field: every line longer than width becomes pieces of width and the rest.
export function cut(text, width) {
  return joined(lines(text).flatMap((line) => {
    const pieces = [];
    for (let at = 0; at === 0 || at < line.length; at += width) pieces.push(line.slice(at, at + width));
    return pieces;
  }));
}

// format=flowed: one blank before every line that begins with ">".
export const stuff = (text) => joined(lines(text).map((line) => (line.startsWith('>') ? ` ${line}` : line)));

// The source of a web page: "<", ">" and "&" written as references.
export const escape = (text) => text.replace(/[<>&]/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;' })[c]);

// An editor's UTF-8 byte-order mark before the first line.
export const withByteOrderMark = (text) => `\ufeff${text}`;
