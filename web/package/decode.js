// decode(): one text or several, whole, into the sections that ended, every fault, the rebuilds
// from repair data and the files joined from their parts, as the C++ decode() and vimbro-decode
// give them: the sink of a Reception (receiving.js) that gathers what it hands on.
import { withCore } from './core.js';
import { concatBytes, decodable } from './bytes.js';
import { decodeOptions } from './decode-options.js';
import { joinReport, noRepairs, rebuildReport, sectionStart } from './reports.js';
import { Reception } from './receiving.js';

export function decode(text, options = undefined) {
  const several = Array.isArray(text);
  const texts = several ? text.map(decodable) : [decodable(text)];
  const { join } = decodeOptions(options);
  return withCore((c) => {
    const reception = new Reception(c, join);
    try {
      const result = { sections: [], faults: [] };
      const rebuilds = [];
      const files = [];
      const refusals = reception.refusals;
      // Which text each came from, when there are several.
      const from = (item, input) => (several ? Object.assign(item, { text: input }) : item);
      let open = null;
      const on = {
        start(section, input) {
          open = { section: from(section, input), chunks: [] };
        },
        bytes(piece) {
          open.chunks.push(piece.slice());
        },
        end({ check, checkLine, repairs }) {
          result.sections.push({ ...open.section, bytes: concatBytes(open.chunks), repairs, check, checkLine });
          open = null;
        },
        held() {
          open = null;
        },
        refused(fileName, refused, input) {
          const given = refusals.refuse(fileName, from(refused, input));
          if (given) given.refused.push(refused);
        },
        fault(fault, input) {
          result.faults.push(from(fault, input));
          open = null;
        },
        file(file) {
          let bytes;
          if (file.whole) {
            const chunks = [];
            file.read((piece) => chunks.push(piece.slice()));
            bytes = concatBytes(chunks);
          }
          if (!file.joined) {
            rebuilds.push(from(rebuildReport(file), file.input));
            if (bytes)
              result.sections.push(from({
                ...sectionStart(c, file.nameBytes, file.line), bytes, repairs: noRepairs(), check: 'checked', checkLine: 0,
                rebuilt: file.message,
              }, file.input));
            return;
          }
          const given = refusals.report(file.nameBytes);
          const report = joinReport(c, file, given.id, given.refused);
          files.push({ at: [file.input, file.line], file: bytes ? { ...report, bytes } : report });
        },
      };
      texts.forEach((one, index) => reception.read(one, on, index + 1 < texts.length ? 'input' : 'all'));
      if (rebuilds.length > 0) result.rebuilds = rebuilds;
      // The files in the order their first parts came.
      files.sort((a, b) => a.at[0] - b.at[0] || a.at[1] - b.at[1]);
      if (files.length > 0) result.files = files.map((f) => f.file);
      return result;
    } finally {
      reception.release();
    }
  });
}
