// The page's words for sizes, durations, checks and faults.

const grouping = new Intl.NumberFormat('en');

export function byteCount(n) {
  if (n === 1) return '1 byte';
  const exact = `${grouping.format(n)} bytes`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB'];
  let value = n;
  let unit = -1;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return unit < 0 ? exact : `${value.toFixed(1)} ${units[unit]} (${exact})`;
}

export function seconds(ms) {
  return `${(ms / 1000).toFixed(2)} s`;
}

// What the envelope of a decoded section checked (the package's check), in the words of
// vimbro-decode -c.
export const checkWords = {
  checked: 'checked',
  unchecked: 'not checked',
  unknown: 'check of a kind this version does not know',
};

// A fault as vimbro-decode prints it after its own name: "SOURCE:LINE: what", or "SOURCE: what"
// when the fault concerns no one line.
export function faultLine(source, fault) {
  return `${source}${fault.line === 0 ? '' : `:${fault.line}`}: ${fault.message}`;
}
