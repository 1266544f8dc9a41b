// The page: its controls for encoding files into a text and decoding a text into files.
import { ready, printable, format, PartsJoiner } from 'vimbro';
import { BlobCollector, FileCollector } from './blob-collector.js';
import { encodeFiles, estimatedTextSize, nameProblem } from './encode-files.js';
import { decodeStream, finishJoins } from './decode-text.js';
import { byteCount, checkWords, faultLine, seconds } from './words.js';

// A text up to this size is shown in the page; a larger one only saved (or copied), since a
// text area of hundreds of megabytes would stall the page.
const kShowTextBytes = 4 * 1024 * 1024;
// The clipboard takes a string, which the browser limits to some hundreds of megabytes; a text
// beyond this (the page's <body data-copy-text-bytes>, 256 MiB) is offered for saving alone.
const copyTextBytes = () => Number(document.body.dataset.copyTextBytes);
// A pasted text goes to the decoder in pieces of this size, so that the progress bar moves.
const kPastePiece = 1024 * 1024;

const $ = (id) => document.getElementById(id);

function element(tag, props = {}, ...children) {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
}

function showProgress(bar, done, total) {
  bar.hidden = false;
  bar.max = Math.max(total, 1);
  bar.value = total === 0 ? 1 : done;
}

// Reports in a live region; the time of the last run is kept beside it for whoever reads the page.
function say(status, text, { error = false, elapsedMs } = {}) {
  status.textContent = text;
  status.classList.toggle('error', error);
  if (elapsedMs === undefined) delete status.dataset.elapsedMs;
  else status.dataset.elapsedMs = String(elapsedMs);
}

// Counts the runs that ended, well or not, so that whoever watches the page knows one has.
function ended(status) {
  status.dataset.runs = String(Number(status.dataset.runs || 0) + 1);
}

// Gives the focus to what a run made (its text, its list of sections), which a control that was
// disabled during the run has dropped to the page's body; its description is the run's live
// status, which screen readers read out. The focus stays where the user has put it meanwhile.
function focusResult(panel, target) {
  const now = document.activeElement;
  if (now && now !== document.body && !$(panel).contains(now)) return;
  target.focus();
}

// Names of files for a sentence: "a.txt", "a.txt and b.bin", "3 files: a.txt, b.bin and c", the
// first few of many and how many more.
function fileNames(files) {
  const kShown = 5;
  const names = files.slice(0, kShown).map((file) => printable(file.name));
  if (files.length > kShown) names.push(`${files.length - kShown} more`);
  const list = names.length === 1 ? names[0] : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
  return files.length > 2 ? `${files.length} files: ${list}` : list;
}

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = element('a', { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  // The browser has taken its copy of the address once the click's download has started.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

// ---- Encoding ------------------------------------------------------------------------------

// blob: the text shown, of the files in shown; files: those waiting for a file to write into.
const encoding = { blob: null, name: '', shown: [], files: [], busy: false };
const encodeControls = ['encode-files', 'encode-choose', 'encode-to-file', 'encode-classic', 'encode-repair'];

// Whether the text stands in its envelope (the default, as vimbro-encode writes it) or is the
// classic text that the user chose.
const withCheck = () => !$('encode-classic').checked;
// The repair data chosen, in per cent of the lines (0: none); the classic text has none, and the
// choice is then not offered.
const repairPercent = () => (withCheck() ? Number($('encode-repair').value) : 0);
const textWords = (check, repair = 0) => (check ? (repair > 0 ? `text with ${repair} % repair data` : 'text') : 'classic text');
const offerRepair = () => void ($('encode-repair').disabled = !withCheck());

// A text longer than this is written straight into a file the user chooses, where the browser
// allows that, rather than kept in its storage for Blobs (see blob-collector.js). The page's
// <body data-memory-text-bytes> holds it.
const memoryTextBytes = () => Number(document.body.dataset.memoryTextBytes);

// The text's file: named after its first file, and how many follow it ("hello.txt+1.vim").
const textName = (files) => `${files[0].name}${files.length > 1 ? `+${files.length - 1}` : ''}.vim`;
const described = (files) => (files.length === 1 ? printable(files[0].name) : `${files.length} files`);
const inputSize = (files) => files.reduce((sum, file) => sum + file.size, 0);

// Encodes files into the page, or asks where to write a text too large for it. focus: what has
// the focus after the run (the result unless given).
async function encodeChosen(files, focus = null) {
  const status = $('encode-status');
  if (files.length === 0 || encoding.busy) return;
  encoding.blob = null;
  encoding.shown = [];
  encoding.files = [];
  $('encode-result').hidden = true;
  $('encode-to-file').hidden = true;
  for (const file of files) {
    const problem = nameProblem(file);
    if (problem) {
      $('encode-chosen').textContent = `Not encoded: ${fileNames(files)}.`;
      say(status, `${printable(file.name)}: ${problem}; nothing was encoded.`, { error: true });
      ended(status);
      focusResult('encode', focus ?? $('encode-choose'));
      return;
    }
  }
  const estimate = estimatedTextSize(files, { check: withCheck(), repair: repairPercent() });
  if (estimate > memoryTextBytes() && typeof window.showSaveFilePicker === 'function') {
    encoding.files = files;
    $('encode-to-file').hidden = false;
    $('encode-chosen').textContent = `Chosen, not encoded yet: ${fileNames(files)}.`;
    say(status, `The ${textWords(withCheck(), repairPercent())} of ${described(files)} will be about ${byteCount(estimate)}: more ` +
        'than this page keeps in memory. Choose where to save it, and it is written there as it is made.');
    ended(status);
    focusResult('encode', focus ?? $('encode-to-file'));
    return;
  }
  const collector = new BlobCollector('text/plain');
  await encodeInto(files, collector, async (check) => {
    encoding.blob = await collector.blob();
    encoding.name = textName(files);
    encoding.shown = files;
    await showEncoded(encoding.blob, check);
    return { size: encoding.blob.size };
  }, undefined, focus);
}

// The choice of the classic text changes the text the page holds, or the one it is to write: it
// is made again in the form chosen, so that what is offered is always what the box says. The
// focus stays on the box.
function classicChanged() {
  offerRepair();
  const files = encoding.shown.length > 0 ? encoding.shown : encoding.files;
  if (files.length > 0) encodeChosen(files, $('encode-classic'));
}

// The same for the repair data chosen; the focus stays on the list.
function repairChanged() {
  const files = encoding.shown.length > 0 ? encoding.shown : encoding.files;
  if (files.length > 0) encodeChosen(files, $('encode-repair'));
}

// Encodes files into sink, in the form the box says when the run starts, then finish(check)
// gives the text's size and where it is ("in big.vim", or nothing for the page); the status says
// how it went, and the focus goes to the result (or to focus, when given).
async function encodeInto(files, sink, finish, onFailure = async () => {}, focus = null) {
  const status = $('encode-status');
  const bar = $('encode-progress');
  const chosen = $('encode-chosen');
  const check = withCheck();
  const repair = repairPercent();
  encoding.busy = true;
  for (const control of encodeControls) $(control).disabled = true;
  chosen.textContent = `Encoding ${fileNames(files)}…`;
  say(status, `Encoding ${described(files)}…`);
  const started = performance.now();
  let result = $('encode-choose');
  try {
    await encodeFiles(files, sink, (done, total) => showProgress(bar, done, total), { check, repair });
    const { size, where } = await finish(check);
    const elapsed = performance.now() - started;
    chosen.textContent = `The text${where ? ` ${where}` : ''} holds ${fileNames(files)}.`;
    say(status, `Encoded ${described(files)}, ${byteCount(inputSize(files))}, into ${byteCount(size)} of ` +
        `${textWords(check, repair)}${where ? ` ${where}` : ''} in ${seconds(elapsed)}.`, { elapsedMs: elapsed });
    if (!where) result = $('encode-text-field').hidden ? $('encode-save') : $('encode-text');
  } catch (error) {
    await onFailure();
    chosen.textContent = `Not encoded: ${fileNames(files)}.`;
    say(status, `${described(files)}: ${error.message || error}; no text was made.`, { error: true });
  } finally {
    encoding.busy = false;
    for (const control of encodeControls) $(control).disabled = false;
    offerRepair();
    ended(status);
  }
  focusResult('encode', focus ?? result);
}

async function encodeToFile() {
  const files = encoding.files;
  if (files.length === 0 || encoding.busy) return;
  let handle;
  let writable;
  try {
    handle = await window.showSaveFilePicker({ suggestedName: textName(files) });
    writable = await handle.createWritable();
  } catch (error) {
    const cancelled = error.name === 'AbortError';
    say($('encode-status'), cancelled ? 'Not saved: no file was chosen.' : `The file could not be opened: ${error.message}`,
        { error: !cancelled });
    return;
  }
  const file = new FileCollector(writable);
  await encodeInto(files, file, async () => {
    await file.close();
    $('encode-to-file').hidden = true;
    encoding.files = [];
    return { size: file.size, where: `in ${printable(handle.name ?? textName(files))}` };
  }, () => file.abort());
}

async function showEncoded(blob, check) {
  const size = blob.size;
  const area = $('encode-text');
  const note = $('encode-size');
  const shown = size <= kShowTextBytes;
  area.value = shown ? await blob.text() : '';
  // The caret at the start, so that the focus shows the text from its header on.
  area.setSelectionRange(0, 0);
  $('encode-text-field').hidden = !shown;
  const form = check ? 'each section with its check lines' : 'without check lines';
  note.textContent = shown
    ? `${byteCount(size)} of ${textWords(check)}, ${form}.`
    : `${byteCount(size)} of ${textWords(check)}, ${form}: too large to show here; save it` +
      `${size <= copyTextBytes() ? ' or copy it' : ''}.`;
  // A button greyed out says why beside it.
  const copyable = size <= copyTextBytes();
  $('encode-copy').disabled = !copyable;
  $('encode-copy-note').hidden = copyable;
  $('encode-copy-note').textContent = copyable ? ''
    : `Too large to copy: the clipboard takes up to ${byteCount(copyTextBytes())} here. Save the text instead.`;
  $('encode-result').hidden = false;
}

async function copyEncoded() {
  const status = $('encode-status');
  if (!encoding.blob) return;
  // From the Blob, not the text area, whose value has LF where the text has CR LF.
  const text = await encoding.blob.text();
  try {
    await navigator.clipboard.writeText(text);
    say(status, `Copied ${byteCount(encoding.blob.size)} of text.`);
  } catch (error) {
    // Without the clipboard's permission the old copy command still works; its copy event is
    // given the exact text, CR LF included.
    const exact = (event) => {
      event.clipboardData.setData('text/plain', text);
      event.preventDefault();
    };
    document.addEventListener('copy', exact);
    const copied = document.execCommand('copy');
    document.removeEventListener('copy', exact);
    if (copied) say(status, `Copied ${byteCount(encoding.blob.size)} of text.`);
    else say(status, `The text could not be copied (${error.message}); save it instead.`, { error: true });
  }
}

// The browser saves the file on its own, and the page cannot learn when, or whether, it has: the
// status says what the page did.
function saveEncoded() {
  if (!encoding.blob) return;
  download(encoding.blob, encoding.name);
  say($('encode-status'), `Offered ${printable(encoding.name)} for saving: ${byteCount(encoding.blob.size)} of text.`);
}

// ---- Decoding ------------------------------------------------------------------------------

const decoding = { urls: [], busy: false };

function bytesStream(bytes) {
  let offset = 0;
  return new ReadableStream({
    pull(controller) {
      if (offset >= bytes.length) {
        controller.close();
        return;
      }
      controller.enqueue(bytes.subarray(offset, offset + kPastePiece));
      offset += kPastePiece;
    },
  });
}

const decodeControls = ['decode-button', 'decode-files', 'decode-choose'];

function clearSections() {
  for (const url of decoding.urls) URL.revokeObjectURL(url);
  decoding.urls = [];
  $('decode-sections').replaceChildren();
}

// A fault's entry in the list.
const faultItem = (text) => element('li', { className: 'entry damaged' }, element('p', { className: 'fault' }, text));

// inputs: [{ source, stream, size }], decoded in turn as vimbro-decode reads its files, the parts
// of files sent in parts joined across all of them, in any order; from: what they are, for the
// line beside the file chooser. The focus goes to the list of sections.
async function decodeInputs(inputs, from) {
  const status = $('decode-status');
  const bar = $('decode-progress');
  if (decoding.busy || inputs.length === 0) return;
  decoding.busy = true;
  for (const control of decodeControls) $(control).disabled = true;
  clearSections();
  const list = $('decode-sections');
  $('decode-chosen').textContent = `Decoding ${from}…`;
  say(status, 'Decoding…');
  const total = inputs.reduce((sum, input) => sum + input.size, 0);
  let before = 0;
  const counts = { good: 0, repaired: 0, joined: 0, unjoined: 0, checked: 0, unchecked: 0, unknown: 0, damaged: 0, unkept: 0,
                   faults: 0 };
  const started = performance.now();
  try {
    // The parts of a file may be in any of the inputs: what each gave is listed once all are read.
    const joiner = new PartsJoiner();
    const results = [];
    for (const input of inputs) {
      results.push({ source: input.source,
                     ...await decodeStream(input.stream, input.size, (done) => showProgress(bar, before + done, total), joiner) });
      before += input.size;
    }
    const left = await finishJoins(joiner);
    const joins = [...results.flatMap((result) => result.joins), ...left.joins];
    // A fault of a part told with its file, later, says which input it came from.
    const sourceOf = (result, fault) => (fault.text === undefined ? result.source : inputs[fault.text].source);
    for (const result of [...results, { ...left, source: '' }]) {
      for (const section of result.sections) list.append(sectionItem(result.source, section, counts));
      for (const fault of result.faults) {
        counts.faults++;
        list.append(faultItem(faultLine(sourceOf(result, fault), fault)));
      }
      for (const { line, message } of result.notRebuilt ?? []) {
        counts.faults++;
        list.append(faultItem(`${result.source}:${line}: ${message}`));
      }
    }
    // (A joined file comes from no one input, and has no fault of its own.)
    for (const file of [...results.flatMap((result) => result.files), ...left.files]) list.append(sectionItem('', file, counts));
    // What became of a file in parts spans the inputs: told as vimbro-decode tells it, after the
    // file's name.
    for (const join of joins.filter((j) => !j.gaveFile)) {
      counts.unjoined++;
      list.append(faultItem(`${printable(join.nameBytes)}: ${join.message}`));
    }
    // The parts that passed every check but were not taken into their file, before its 'join' or after.
    const refused = [...joins.flatMap((join) => join.refused.map((part) => ({ ...part, nameBytes: join.nameBytes }))),
                     ...results.flatMap((result) => result.refused)];
    for (const part of refused) {
      counts.faults++;
      list.append(faultItem(`${printable(part.nameBytes)}: part ${part.part}${part.parity ? ' (its parity)' : ''} at line ` +
                            `${part.line}: ${part.message}`));
    }
    const elapsed = performance.now() - started;
    say(status, `${summary(counts)} Read ${byteCount(total)} of text in ${seconds(elapsed)}.`,
        { error: counts.damaged + counts.unkept + counts.unjoined + counts.faults > 0, elapsedMs: elapsed });
  } catch (error) {
    say(status, `The text could not be read: ${error.message || error}.`, { error: true });
  } finally {
    decoding.busy = false;
    for (const control of decodeControls) $(control).disabled = false;
    $('decode-chosen').textContent = `Decoded ${from}.`;
    ended(status);
  }
  focusResult('decode', list);
}

// "2 sections decoded (1 repaired), 1 checked, 1 not checked, 1 section damaged.": what the
// envelopes of the decoded sections checked, then what was not decoded.
function summary({ good, repaired, joined, unjoined, checked, unchecked, unknown, damaged, unkept, faults }) {
  const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;
  const how = [repaired ? `${repaired} repaired` : '', joined ? `${joined} joined from parts` : ''].filter(Boolean);
  const parts = [`${plural(good, 'section', 'sections')} decoded${how.length ? ` (${how.join(', ')})` : ''}`];
  if (checked) parts.push(`${checked} ${checkWords.checked}`);
  if (unchecked) parts.push(`${unchecked} ${checkWords.unchecked}`);
  if (unknown) parts.push(`${unknown} with a ${checkWords.unknown}`);
  if (damaged) parts.push(`${plural(damaged, 'section', 'sections')} damaged`);
  if (unjoined) parts.push(`${plural(unjoined, 'file', 'files')} in parts not joined`);
  if (unkept) parts.push(`${plural(unkept, 'section', 'sections')} too large for this browser`);
  if (faults) parts.push(`${plural(faults, 'other fault', 'other faults')}`);
  return `${parts.join(', ')}.`;
}

// What a section's state says of a check that did not check it.
const uncheckedWords = {
  unchecked: 'A classic section, without check lines: nothing tells whether it arrived unchanged.',
  unknown: 'Its check line is of a kind this version does not know: its bytes are as its text gives them, ' +
    'but nothing checked them.',
};

// One section in the list: its name, its size, what its envelope checked, its download or its
// fault.
function sectionItem(source, section, counts) {
  const number = counts.good + counts.damaged + counts.unkept + 1;
  const shownName = printable(section.nameBytes);
  const title = section.localName ?? shownName;
  const item = element('li', { className: `entry ${section.fault ? 'damaged' : 'good'}` });
  const heading = element('h3', {}, title);
  item.append(heading);
  if (section.localName !== null && section.localName !== section.name) {
    item.append(element('p', { className: 'detail' }, `header name: ${shownName}`));
  }
  if (section.fault) {
    counts.damaged++;
    item.append(element('p', { className: 'state' }, `Damaged, not decoded (section from line ${section.line}).`),
                element('p', { className: 'fault' }, faultLine(source, section.fault)));
    return item;
  }
  if (section.storageError) {
    counts.unkept++;
    item.append(element('p', { className: 'state' }, `${byteCount(section.size)}, ${checkWords[section.check]}, ` +
                        'but not kept.'),
                element('p', { className: 'fault' }, `${section.storageError}: decode this text with vimbro-decode, ` +
                        'or in a browser that keeps more.'));
    return item;
  }
  counts.good++;
  counts[section.check]++;
  if (section.joined) counts.joined++;
  // A name that reduces to no usable file name still gets its bytes, under a name of the page's.
  const fileName = section.localName ?? `section-${number}.bin`;
  item.append(element('p', { className: 'state' }, `${byteCount(section.size)}, ${checkWords[section.check]}.`));
  if (section.check !== 'checked') {
    item.classList.add('unchecked');
    item.append(element('p', { className: 'detail' }, uncheckedWords[section.check]));
  }
  if (section.rebuilt) item.append(element('p', { className: 'rebuilt' }, `Damaged on its way and rebuilt: ${section.rebuilt}.`));
  if (section.joined) item.append(element('p', { className: 'joined' }, `Joined from its parts: ${section.joined}.`));
  // What a channel did to the text, in the words of vimbro-decode -c.
  if (section.repairs.message) {
    counts.repaired++;
    item.append(element('p', { className: 'repairs' }, `Changed on its way and repaired: ${section.repairs.message}.`));
  }
  if (section.localName === null) {
    item.append(element('p', { className: 'detail' },
                        `The header name "${shownName}" gives no usable file name; offered as ${fileName}.`));
  }
  const url = URL.createObjectURL(section.blob);
  decoding.urls.push(url);
  item.append(element('a', { className: 'button', href: url, download: fileName }, `Save ${fileName}`));
  return item;
}

function decodePasted() {
  const box = $('decode-text');
  if (decoding.busy) return;
  // Blanks and line ends alone hold no section: nothing is decoded, and that is no fault.
  if (box.value.trim() === '') {
    const status = $('decode-status');
    clearSections();
    say(status, 'There is nothing to decode: the box is empty. Paste a text into it, or choose or drop a file ' +
        'that holds one.');
    ended(status);
    box.focus();
    return;
  }
  const bytes = new TextEncoder().encode(box.value);
  decodeInputs([{ source: 'pasted text', stream: bytesStream(bytes), size: bytes.length }], 'the pasted text');
}

function decodeFiles(files) {
  decodeInputs(files.map((file) => ({ source: printable(file.name), stream: file.stream(), size: file.size })),
               fileNames(files));
}

// ---- Dropping ------------------------------------------------------------------------------

function dropZone(zone, onDrop) {
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('dragging');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('dragging'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('dragging');
    onDrop(event.dataTransfer);
  });
}

async function start() {
  $('format-version').textContent = format.version;
  $('encode-files').addEventListener('change', (event) => {
    encodeChosen([...event.target.files]);
    event.target.value = '';
  });
  $('encode-copy').addEventListener('click', copyEncoded);
  $('encode-save').addEventListener('click', saveEncoded);
  $('encode-to-file').addEventListener('click', encodeToFile);
  $('encode-classic').addEventListener('change', classicChanged);
  $('encode-repair').addEventListener('change', repairChanged);
  // The buttons open the browser's file choosers, by Enter and Space as well as a click.
  $('encode-choose').addEventListener('click', () => $('encode-files').click());
  $('decode-choose').addEventListener('click', () => $('decode-files').click());
  $('decode-button').addEventListener('click', decodePasted);
  $('decode-files').addEventListener('change', (event) => {
    decodeFiles([...event.target.files]);
    event.target.value = '';
  });
  dropZone($('encode'), (data) => encodeChosen([...data.files]));
  dropZone($('decode'), (data) => {
    if (data.files.length > 0) {
      decodeFiles([...data.files]);
    } else {
      $('decode-text').value = data.getData('text/plain');
      decodePasted();
    }
  });
  // Nothing else on the page drops a file into the browser's own window.
  for (const type of ['dragover', 'drop']) window.addEventListener(type, (event) => event.preventDefault());

  try {
    await ready();
  } catch (error) {
    const status = $('page-status');
    status.hidden = false;
    say(status, `The encoder could not start: ${error.message || error}`, { error: true });
    for (const control of document.querySelectorAll('input, button, textarea')) control.disabled = true;
    return;
  }
  for (const id of ['encode-files', 'encode-choose', 'encode-classic', 'encode-repair', 'decode-text', 'decode-button',
    'decode-files', 'decode-choose'])
    $(id).disabled = false;
  document.body.dataset.ready = 'true';
}

start();
