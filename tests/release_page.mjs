// The release check of the page: in headless Chromium, the page lists one
// story file with the given report and status 0, and asks for nothing but
// itself.
//
//   node tests/release_page.mjs PAGE STORY EXPECTED
//
// Exits 0 when it does, 1 with the reason when it does not, and 77 with the
// reason where Chromium or the browser driver is missing.

import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { findChromium, launch } from '../web/chromium.mjs';

const [pagePath, storyPath, expectedPath] = process.argv.slice(2);
if (!expectedPath) {
  console.log('usage: node tests/release_page.mjs PAGE STORY EXPECTED');
  process.exit(2);
}

function done(status, message) {
  console.log(message);
  process.exit(status);
}

const chromium = findChromium();
if (!chromium)
  done(77, 'Chromium is not installed (Debian: chromium)');
// The driver is the one the page's own test installs in web/node_modules.
const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'web');
let puppeteer;
try {
  const driver = createRequire(path.join(web, 'package.json'))('puppeteer-core');
  puppeteer = driver.default ?? driver;
} catch {
  done(77, 'the browser driver is missing (npm ci in web/ installs it)');
}

const expected = fs.readFileSync(expectedPath, 'latin1');
const pageUrl = pathToFileURL(path.resolve(pagePath)).href;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lexidump-release-chromium-'));
const browser = await launch(puppeteer, chromium, profile);
let failure = null;
const deadline = setTimeout(() => {
  browser.process()?.kill('SIGKILL');
  done(1, 'the page listed nothing within 60 seconds');
}, 60000);

try {
  const tab = await browser.newPage();
  const stray = [];
  const errors = [];
  tab.on('pageerror', (e) => errors.push(e.message));
  await tab.setRequestInterception(true);
  tab.on('request', (r) => {
    const url = r.url();
    if (url.split(/[?#]/)[0] === pageUrl || url.startsWith('data:')) {
      r.continue();
    } else {
      stray.push(url);
      r.abort();
    }
  });
  await tab.goto(pageUrl, { waitUntil: 'load' });
  const input = await tab.$('#files');
  if (!input)
    throw new Error('it has no file chooser (#files)');
  await input.uploadFile(path.resolve(storyPath));
  // A broken page may never list; its error ends the wait early.
  for (let waited = 0; ; waited += 100) {
    if (errors.length)
      throw new Error(`page error: ${errors[0]}`);
    if (await tab.evaluate(() => Number(document.getElementById('report')?.dataset.listing || 0) > 0))
      break;
    if (waited >= 20000)
      throw new Error('it listed nothing within 20 seconds');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const got = await tab.evaluate(() => ({
    report: document.getElementById('report').textContent,
    status: document.getElementById('status')?.textContent,
    error: document.getElementById('error')?.textContent,
  }));
  if (got.report !== expected) {
    let i = 0;
    while (i < got.report.length && got.report[i] === expected[i]) ++i;
    failure = `its report differs from the golden listing at character ${i}: ` +
      `${JSON.stringify(got.report.slice(i, i + 40))} where ${JSON.stringify(expected.slice(i, i + 40))} belongs` +
      (got.error ? `; it shows ${JSON.stringify(got.error.trim())}` : '');
  } else if (got.status !== '0') {
    failure = `it shows exit status ${JSON.stringify(got.status)}, not 0`;
  } else if (stray.length) {
    failure = `it asked for ${stray.join(', ')}`;
  }
} catch (e) {
  failure = e.message.split('\n')[0];
} finally {
  clearTimeout(deadline);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
if (failure)
  done(1, failure);
done(0, 'listed in Chromium');
