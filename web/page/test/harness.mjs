// What the page's browser tests share: the browser, the page opened from file://, a record of
// every request and every error it made, the native tools to compare with, and screenshots.
//
// Environment: VIMBRO_PAGE (the built vimbro.html), VIMBRO_ENCODE and VIMBRO_DECODE (the native
// programs), VIMBRO_SCREENSHOTS (where screenshots go; default page-screenshots/ beside the
// page), CHROMIUM (default /usr/bin/chromium).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (see test/harness.mjs)`);
  return path.resolve(value);
}

export const pagePath = required('VIMBRO_PAGE');
export const pageUrl = pathToFileURL(pagePath).href;
export const encodeTool = required('VIMBRO_ENCODE');
export const decodeTool = required('VIMBRO_DECODE');
export const screenshotDir = path.resolve(process.env.VIMBRO_SCREENSHOTS || path.join(path.dirname(pagePath), 'page-screenshots'));
mkdirSync(screenshotDir, { recursive: true });

// A folder of the test's own, removed by cleanup().
export function scratch() {
  const dir = mkdtempSync(path.join(tmpdir(), 'vimbro-page-'));
  return { dir, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

// The native encoder's text for the files, run in their folder with their bare names, as the
// page names them, with options (['--no-check'] for the classic text) before them.
export function nativeEncode(dir, names, options = []) {
  return execFileSync(encodeTool, [...options, '--', ...names], { cwd: dir, maxBuffer: 1 << 30 });
}

export async function launch() {
  // Chromium's sandbox cannot run as root; as anyone else it stays on.
  const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
}

/**
 * Opens the page in a context of its own. Every request the page makes is kept in requests,
 * every console error and uncaught exception in errors.
 */
export async function openPage(browser, { colorScheme = 'light', width = 1100, height = 900 } = {}) {
  const context = await browser.newContext({ colorScheme, viewport: { width, height }, acceptDownloads: true });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => errors.push(`exception: ${error.message}`));
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  return { context, page, requests, errors };
}

// Runs action (which starts an encoding or a decoding) and waits until the run it started has
// ended; returns the status element's text and the time the page measured.
export async function runAndWait(page, statusId, action, timeout = 60_000) {
  const status = page.locator(`#${statusId}`);
  const before = Number((await status.getAttribute('data-runs')) || 0);
  await action();
  await page.waitForFunction(([id, n]) => Number(document.getElementById(id).dataset.runs || 0) > n,
                             [statusId, before], { timeout });
  const elapsed = await status.getAttribute('data-elapsed-ms');
  return { text: await status.textContent(), elapsedMs: elapsed === null ? null : Number(elapsed) };
}

// Runs action, which starts a download, and gives the download's name and bytes.
// Chromium drops a download that follows ten others within about a second (seen with both
// clicked links and links clicked by a script), so downloads of one page are kept 250 ms apart.
const lastDownload = new WeakMap();
export async function downloadOf(page, action, timeout = 60_000) {
  const wait = (lastDownload.get(page) ?? 0) + 250 - Date.now();
  if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
  lastDownload.set(page, Date.now());
  const [download] = await Promise.all([page.waitForEvent('download', { timeout }), action()]);
  const file = await download.path();
  return { name: download.suggestedFilename(), path: file, bytes: readFileSync(file) };
}

export async function screenshot(page, name) {
  await page.screenshot({ path: path.join(screenshotDir, `${name}.png`), fullPage: true });
}
