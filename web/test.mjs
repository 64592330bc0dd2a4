// Drives the page in the system's headless Chromium and holds its reports
// to the native program's output for the same arguments.
//
//   node web/test.mjs --native PATH [--source DIR] [--out DIR]
//
// Builds the page with the web preset and installs web/node_modules when
// either is missing.  Exits 77 (skipped) where Emscripten, npm or Chromium is
// missing; LEXIDUMP_CHROMIUM names a browser other than the one on PATH.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { findChromium, launch, onPath } from './chromium.mjs';

const SKIP = 77;
const here = path.dirname(fileURLToPath(import.meta.url));

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
}
const source = path.resolve(option('--source', path.join(here, '..')));
const native = option('--native') && path.resolve(option('--native'));
const out = path.resolve(option('--out', path.join(source, 'build', 'web-test')));
const page = path.join(source, 'build', 'web', 'lexidump.html');

function skip(why) {
  console.log(`skipped: ${why}`);
  process.exit(SKIP);
}

function mustRun(cmd, args, cwd) {
  const r = spawnSync(cmd, args, { cwd, encoding: 'utf8', env: { ...process.env, CI: process.env.CI ?? '' } });
  if (r.status !== 0) {
    console.log(r.stdout, r.stderr);
    console.log(`failed: ${cmd} ${args.join(' ')} (${r.error ? r.error.message : 'status ' + r.status})`);
    process.exit(1);
  }
}

if (!native)
  throw new Error('--native PATH is required');
const chromium = findChromium();
if (!chromium)
  skip('Chromium is not installed (chromium on PATH, or LEXIDUMP_CHROMIUM)');
if (!onPath('emcc'))
  skip('Emscripten is not installed (no emcc on PATH)');
const cmake = option('--cmake', 'cmake');
mustRun(cmake, ['--preset', 'web'], source);
mustRun(cmake, ['--build', '--preset', 'web'], source);
if (!fs.existsSync(path.join(here, 'node_modules', 'puppeteer-core'))) {
  if (!onPath('npm'))
    skip('npm is not installed and web/node_modules is missing');
  mustRun('npm', ['ci', '--no-audit', '--no-fund'], here);
}
const { default: puppeteer } = await import('puppeteer-core');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lexidump-web-'));
const stories = path.join(work, 'stories');
fs.mkdirSync(stories);
const examples = fs.readdirSync(path.join(source, 'examples'))
  .filter((n) => /\.(z3|z5|z8|zblorb)$/.test(n)).sort();
for (const n of examples)
  fs.copyFileSync(path.join(source, 'examples', n), path.join(stories, n));
// Cut inside its dictionary: the report stops at the failed read.
const bare = fs.readFileSync(path.join(source, 'examples', 'bare3.z3'));
fs.writeFileSync(path.join(stories, 'short.z3'), bare.subarray(0, 1200));
// A word separator outside ASCII, which the page shows as ? and saves as is.
const odd = Buffer.from(bare);
const dictionary = odd.readUInt16BE(8);
odd[dictionary + 3] = 0xe9;
fs.writeFileSync(path.join(stories, 'odd.z3'), odd);
// No word separators, so no separator line: the dictionary moves on past
// its old count, which becomes a count of 0.
const nosep = Buffer.from(bare);
nosep.writeUInt16BE(dictionary + bare[dictionary], 8);
nosep[dictionary + bare[dictionary]] = 0;
fs.writeFileSync(path.join(stories, 'nosep.z3'), nosep);

function runNative(args) {
  const r = spawnSync(native, args, { cwd: stories, argv0: 'lexidump' });
  return { out: r.stdout, err: r.stderr, status: r.status };
}

function shown(buf) {
  return Array.from(buf, (b) => (b === 0x0a || (b >= 0x20 && b <= 0x7e) ? String.fromCharCode(b) : '?')).join('');
}

// The words of a command line as the page shows it.
function shellWords(line) {
  const words = [];
  const re = /'((?:[^']|'\\'')*)'|(\S+)/g;
  let m;
  while ((m = re.exec(line)))
    words.push(m[1] !== undefined ? m[1].replace(/'\\''/g, "'") : m[2]);
  return words;
}

let passed = 0;
let failed = 0;
function check(what, ok, detail = '') {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    console.log(`not ok - ${what}${detail ? '\n' + detail : ''}`);
  }
}

function firstDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  return `  first difference at ${i}:\n  page:   ${JSON.stringify(a.slice(Math.max(0, i - 40), i + 40))}\n  native: ${JSON.stringify(b.slice(Math.max(0, i - 40), i + 40))}`;
}

function same(what, pageText, nativeText) {
  check(what, pageText === nativeText, pageText === nativeText ? '' : firstDifference(pageText, nativeText));
}

const served = [];
const server = http.createServer((req, res) => {
  served.push(req.url);
  if (req.method === 'GET' && new URL(req.url, 'http://x').pathname === '/lexidump.html') {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(fs.readFileSync(page));
  } else {
    res.writeHead(404).end();
  }
});
server.requestTimeout = 10000;
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const httpUrl = `http://127.0.0.1:${server.address().port}/lexidump.html`;
const fileUrl = pathToFileURL(page).href;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lexidump-chromium-'));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);
const browser = await launch(puppeteer, chromium, profile);
// Whatever happens, the run ends: a hung page must not hold CTest.
const deadline = setTimeout(() => {
  console.log('not ok - the browser test ran out of time');
  browser.process()?.kill('SIGKILL');
  process.exit(1);
}, 240000);
deadline.unref();

const stray = [];
async function openPage(base, query = '') {
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const tab = await context.newPage();
  await tab.setViewport({ width: 1280, height: 900 });
  const errors = [];
  tab.on('pageerror', (e) => errors.push(e.message));
  tab.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await tab.setRequestInterception(true);
  tab.on('request', (r) => {
    const url = r.url();
    const own = url.split(/[?#]/)[0] === base;
    if (own || url.startsWith('data:')) {
      r.continue();
    } else {
      stray.push(url);
      r.abort();
    }
  });
  await tab.goto(base + query, { waitUntil: 'load' });
  tab.errors = errors;
  return tab;
}

async function listings(tab) {
  return tab.$eval('#report', (e) => Number(e.dataset.listing || 0));
}

// Runs act, which makes the page list, and waits for that listing.
async function listed(tab, act) {
  const before = await listings(tab);
  await act();
  await tab.waitForFunction((n) => Number(document.getElementById('report').dataset.listing || 0) > n,
    { timeout: 20000 }, before);
}

async function pageResult(tab) {
  return tab.evaluate(() => ({
    report: document.getElementById('report').textContent,
    error: document.getElementById('error').textContent,
    status: document.getElementById('status').textContent,
    command: document.getElementById('command').textContent,
    search: location.search,
  }));
}

async function choose(tab, names) {
  const input = await tab.$('#files');
  await listed(tab, () => input.uploadFile(...names.map((n) => path.join(stories, n))));
}

// The page's report, error and status against the native program given
// args, and the page's command line run natively gives the same report.
async function sameAsNative(what, tab, args) {
  const got = await pageResult(tab);
  const want = runNative(args);
  same(`${what}: report`, got.report, shown(want.out));
  same(`${what}: message`, got.error, shown(want.err));
  check(`${what}: status ${got.status}`, got.status === String(want.status));
  const words = shellWords(got.command);
  check(`${what}: command ${got.command}`, words[0] === 'lexidump');
  const again = runNative(words.slice(1));
  check(`${what}: the command gives the same report`, again.out.equals(want.out) && again.status === want.status);
  return { got, want };
}

async function downloaded(tab, name) {
  const file = path.join(downloads, name);
  fs.rmSync(file, { force: true });
  await tab.click('#download');
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i)
    await new Promise((r) => setTimeout(r, 50));
  return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
}

try {
  // Every shipped example under option sets given in the address, which
  // the program reads letter by letter.
  const optionSets = [
    { opts: null, args: [] },
    { opts: '-1', args: ['-1'] },
    { opts: '-f', args: ['-f'] },
    { opts: '-#', args: ['-#'] },
    { opts: '-1f#', args: ['-1f#'] },
    { opts: '-3f#d', args: ['-3f#d'] },
    { opts: '-2nbw', args: ['-2nbw'], controls: { columns: 'w', numbers: true, flags: true, debug: false } },
    { opts: '-m9', args: ['-m9'], controls: { columns: '9', numbers: false, flags: false, debug: true } },
    { opts: 'x', args: [] },
  ];
  for (const [origin, base] of [['file', fileUrl], ['http', httpUrl]]) {
    const sets = origin === 'file' ? optionSets : optionSets.slice(4, 6);
    for (const set of sets) {
      const query = set.opts === null ? '' : '?opts=' + encodeURIComponent(set.opts);
      const tab = await openPage(base, query);
      for (const story of examples) {
        await choose(tab, [story]);
        await sameAsNative(`${origin} ${story} ${query || 'no options'}`, tab, [...set.args, story]);
      }
      if (set.controls) {
        const shownControls = await tab.evaluate(() => ({
          columns: document.getElementById('columns').value,
          numbers: document.getElementById('numbers').checked,
          flags: document.getElementById('flags').checked,
          debug: document.getElementById('debug').checked,
        }));
        check(`controls for ${set.opts}`, JSON.stringify(shownControls) === JSON.stringify(set.controls),
          JSON.stringify(shownControls));
      }
      check(`${origin} ${query}: no page error`, tab.errors.length === 0, tab.errors.join('\n'));
      await tab.browserContext().close();
    }
  }
  // So the shown reports above were their exact bytes too.
  for (const story of examples) {
    const all = runNative(['-d', '-1f#', story]).out;
    check(`${story} lists in printable bytes`, shown(all) === all.toString('latin1'));
  }

  // A Blorb gives the report of the story inside.
  {
    const blorb = runNative(['-f', 'alpha5.zblorb']).out.toString('latin1');
    const story = runNative(['-f', 'alpha5.z5']).out.toString('latin1');
    check('the Blorb reports the story inside',
      blorb.slice(blorb.indexOf('\n')) === story.slice(story.indexOf('\n')) && blorb.startsWith('alpha5.zblorb:\n'));
  }

  const tab = await openPage(fileUrl);

  // The controls write the address and the command, and every change lists
  // afresh: a switch turned off must not stay on from the run before.
  await choose(tab, ['alpha5.z5']);
  await listed(tab, () => tab.select('#columns', '1'));
  check('address -1', (await pageResult(tab)).search === '?opts=-1');
  await listed(tab, () => tab.click('#flags'));
  await tab.focus('#numbers');
  await listed(tab, () => tab.keyboard.press('Space'));
  let r = await sameAsNative('controls -1f#', tab, ['-1f#', 'alpha5.z5']);
  check('address -1f%23', r.got.search === '?opts=-1f%23', r.got.search);
  check('command -1f#', r.got.command === 'lexidump -1f# alpha5.z5', r.got.command);
  await listed(tab, () => tab.click('#flags'));
  await sameAsNative('controls -1# after -1f#', tab, ['-1#', 'alpha5.z5']);
  await listed(tab, () => tab.click('#debug'));
  await listed(tab, () => tab.click('#debug'));
  await listed(tab, () => tab.click('#numbers'));
  await listed(tab, () => tab.select('#columns', 'w'));
  r = await sameAsNative('controls back to none', tab, ['alpha5.z5']);
  check('address without opts', r.got.search === '', r.got.search);

  // A damaged file: the report up to the failure, the message apart, 1.
  await choose(tab, ['short.z3']);
  r = await sameAsNative('damaged file', tab, ['short.z3']);
  check('damaged file: message and status 1', r.got.status === '1' && /^\n?Error: Can't read file at offset [0-9A-F]{4}\.\n$/.test(r.got.error), r.got.error);
  check('damaged file: message shown', await tab.$eval('#error', (e) => !e.hidden && e.getClientRects().length > 0));

  // The usage text, written before exit(0) cuts the run short.
  await tab.goto(fileUrl + '?opts=-h');
  await choose(tab, ['bare3.z3']);
  await sameAsNative('usage text', tab, ['-h', 'bare3.z3']);

  // Two files dropped at once: one empty line between the reports.
  await tab.goto(fileUrl);
  const pair = ['bare3.z3', 'alpha5.z5'].map((n) => ({ name: n, bytes: [...fs.readFileSync(path.join(stories, n))] }));
  await listed(tab, () => tab.evaluate((files) => {
    const dt = new DataTransfer();
    for (const f of files) dt.items.add(new File([new Uint8Array(f.bytes)], f.name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, pair));
  r = await sameAsNative('two dropped files', tab, ['bare3.z3', 'alpha5.z5']);
  check('two files: one empty line between',
    /[^\n]\n\nalpha5\.z5:\n/.test(r.got.report) && r.got.report.split('\n\n').length === 2);

  // Shown as on a terminal, saved as written.
  await choose(tab, ['odd.z3']);
  r = await sameAsNative('a byte outside ASCII', tab, ['odd.z3']);
  check('a byte outside ASCII is shown as ?', r.got.report.includes('Punctuation: .,?\n'));
  const saved = await downloaded(tab, 'odd.txt');
  check('Download saves the exact bytes', saved.equals(r.want.out) && saved.includes(0xe9),
    `saved ${saved.length} bytes, native ${r.want.out.length}`);

  // Search: from the one-column numbered listing, with and without a
  // separator line before the entries.
  for (const [file, letters] of [['alpha5.z5', 'ea'], ['nosep.z3', 'a']]) {
    await choose(tab, [file]);
    await tab.focus('#word');
    await tab.$eval('#word', (e) => { e.value = ''; });
    await tab.keyboard.type(letters);
    await tab.waitForFunction(() => document.getElementById('matches').textContent !== '', { timeout: 10000 });
    const numbered = runNative(['-1#', file]).out.toString('latin1');
    const expected = numbered.slice(numbered.indexOf('\nVocabulary table at offset')).split('\n').slice(2)
      .map((l) => /^(\d+) (.*?) *$/.exec(l)).filter((m) => m && m[2].includes(letters)).map((m) => `${m[1]} ${m[2]}`);
    const matches = await tab.$eval('#matches', (e) => e.textContent);
    check(`search lists the words with their numbers (${file})`, expected.length > 1 && matches === expected.join('\n'),
      `${matches}\nwanted\n${expected.join('\n')}`);
  }

  // Keyboard: every control in a sensible order by Tab alone.
  await tab.goto(fileUrl);
  await choose(tab, ['bare3.z3']);
  await tab.evaluate(() => document.activeElement && document.activeElement.blur());
  const order = [];
  for (let i = 0; i < 12; ++i) {
    await tab.keyboard.press('Tab');
    order.push(await tab.evaluate(() => document.activeElement.id));
  }
  const wanted = ['files', 'columns', 'numbers', 'flags', 'debug', 'download', 'copy', 'report', 'word'];
  check('Tab reaches every control in order', wanted.every((id, i) => order.indexOf(id) >= 0 &&
    (i === 0 || order.indexOf(id) > order.indexOf(wanted[i - 1]))), order.join(' '));
  const outlined = await tab.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  check('the focused control is outlined', outlined !== 'none', outlined);

  // Light and dark follow the system.
  const luminance = async (scheme) => {
    await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    return tab.evaluate(() => {
      const [r, g, b] = getComputedStyle(document.body).backgroundColor.match(/\d+/g).map(Number);
      return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
    });
  };
  const dark = await luminance('dark');
  const light = await luminance('light');
  check('dark and light schemes', dark < 0.2 && light > 0.8, `dark ${dark}, light ${light}`);

  // Screenshots of a listing at phone and at desktop width.
  fs.mkdirSync(out, { recursive: true });
  await choose(tab, ['alpha5.z5']);
  for (const [width, height, name] of [[360, 740, 'page-360.png'], [1280, 900, 'page-1280.png']]) {
    // Only the size: a change of isMobile would reload the page.
    await tab.setViewport({ width, height });
    const wide = await tab.evaluate(() => [document.documentElement.scrollWidth,
      document.getElementById('report').scrollWidth > document.getElementById('report').clientWidth]);
    check(`only the report scrolls sideways at ${width} px`, wide[0] <= width && wide[1] === (width < 600),
      `page ${wide[0]} px wide, report scrolls: ${wide[1]}`);
    await tab.screenshot({ path: path.join(out, name), fullPage: true });
  }
  await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await tab.setViewport({ width: 360, height: 740 });
  await tab.screenshot({ path: path.join(out, 'page-360-dark.png'), fullPage: true });
  check('the screenshots show a listing', (await pageResult(tab)).report.startsWith('alpha5.z5:\n'));
  check('no page error', tab.errors.length === 0, tab.errors.join('\n'));

  // Copy, where the browser grants the clipboard (a served page).
  const served0 = await openPage(httpUrl);
  await served0.browserContext().overridePermissions(new URL(httpUrl).origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await choose(served0, ['bare3.z3']);
  await served0.click('#copy');
  await served0.waitForFunction(() => document.getElementById('note').textContent !== '', { timeout: 5000 });
  const clip = await served0.evaluate(() => navigator.clipboard.readText());
  check('Copy puts the report on the clipboard', clip === shown(runNative(['bare3.z3']).out));
} catch (e) {
  check(`the browser test ran to its end (${e.message})`, false, e.stack);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
}

check('no request left the page', stray.length === 0, stray.join('\n'));
check('the server was asked for the page only',
  served.length > 0 && served.every((u) => u.split('?')[0] === '/lexidump.html'), served.join('\n'));

console.log(`screenshots: ${path.join(out, 'page-360.png')}, ${path.join(out, 'page-1280.png')}`);
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
