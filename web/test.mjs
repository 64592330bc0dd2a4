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
import { blorb, deflatedZeros, glulxStory, makeZip, manyWords } from './fixtures.mjs';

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
if (!['puppeteer-core', 'axe-core'].every((m) => fs.existsSync(path.join(here, 'node_modules', m)))) {
  if (!onPath('npm'))
    skip('npm is not installed and web/node_modules is missing');
  mustRun('npm', ['ci', '--no-audit', '--no-fund'], here);
}
const { default: puppeteer } = await import('puppeteer-core');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lexidump-web-'));
const stories = path.join(work, 'stories');
fs.mkdirSync(stories);
const examples = fs.readdirSync(path.join(source, 'examples'))
  .filter((n) => /\.(z[1-8]|zblorb|ulx|gblorb)$/.test(n)).sort();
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

// Separator bytes that test each rule of the display, between x's: an
// overlong form, a surrogate, a sequence cut short, a C1 control and a
// code point beyond U+10FFFF are not letters.
const utf8Cases = [
  ['c3a9', 'é'], ['c0af', '??'], ['e08080', '???'], ['eda080', '???'], ['e282', '??'], ['c285', '?'],
  ['e282ac', '€'], ['f09f9880', '😀'], ['f4908080', '????'], ['09', '?'], ['7f', '?'], ['ff', '?'],
];
{
  const seps = Buffer.from('78' + utf8Cases.map(([hex]) => hex).join('78') + '78', 'hex');
  const story = Buffer.concat([bare, Buffer.from([seps.length]), seps, Buffer.from([7, 0, 0])]);
  story.writeUInt16BE(bare.length, 8);
  fs.writeFileSync(path.join(stories, 'utf8.z3'), story);
}

// Glulx games, whose words are Latin-1 or Unicode; a value that is no
// character becomes ?.
const latin = glulxStory(['äëïöü', 'café', 'éclair', 'naïve', 'straße', 'zebra']);
fs.writeFileSync(path.join(stories, 'latin.ulx'), latin);
const unicode = blorb('GLUL', glulxStory(['дом', 'λόγος', '日本語', [0x61, 0xd800, 0x62], 'lamp'], { charSize: 4 }));
fs.writeFileSync(path.join(stories, 'unicode.gblorb'), unicode);
// More entries than four or five digits number: 100,001 words from waaaa
// to wfrye.
const bigCount = 100001;
fs.writeFileSync(path.join(stories, 'big.ulx'), glulxStory(manyWords(bigCount)));

// Zip archives as games come.  The native program is given the same
// members under a real folder named like the archive, so that the
// file-name lines agree.
const zips = path.join(work, 'zips');
fs.mkdirSync(zips);
const example = (n) => fs.readFileSync(path.join(source, 'examples', n));
function writeZip(name, members) {
  const bytes = Buffer.isBuffer(members) ? members : makeZip(members);
  fs.writeFileSync(path.join(zips, name), bytes);
  for (const m of Buffer.isBuffer(members) ? [] : members) {
    if (m.data && !m.name.endsWith('/')) {
      const to = path.join(stories, name, m.name);
      fs.mkdirSync(path.dirname(to), { recursive: true });
      fs.writeFileSync(to, m.data);
    }
  }
  return bytes;
}
const game = writeZip('game.zip', [
  { name: 'readme.txt', data: Buffer.from('Read me first.\n') },
  { name: 'games/' },
  { name: 'games/alpha5.z5', data: example('alpha5.z5') },
  { name: 'games/old/BARE3.Z3', data: example('bare3.z3'), stored: true },
  { name: 'alpha5.zblorb', data: example('alpha5.zblorb') },
  { name: 'games/latin.ulx', data: latin },
  { name: 'extras.zip', data: makeZip([{ name: 'inner.z5', data: example('alpha5.z5') }]), stored: true },
  { name: 'maps/map.pdf', data: Buffer.from('%PDF-1.4\n') },
  { name: 'unicode.gblorb', data: unicode, stored: true },
]);
const gameStories = ['game.zip/games/alpha5.z5', 'game.zip/games/old/BARE3.Z3', 'game.zip/alpha5.zblorb',
  'game.zip/games/latin.ulx', 'game.zip/unicode.gblorb'];
const gameOthers = 'Also in game.zip: readme.txt, extras.zip, maps/map.pdf';
writeZip('docs.zip', [{ name: 'readme.txt', data: Buffer.from('No game here.\n') }]);

const alpha = example('alpha5.z5');
const zeros = await deflatedZeros(1 << 30);
const mismatch = (m) => `${m} does not match the size and CRC-32 its central directory gives`;
const refusals = [
  ['encrypted.zip', [{ name: 'secret.z5', data: alpha, flags: 0x801 }], 'secret.z5 is encrypted'],
  ['method.zip', [{ name: 'lzma.z5', data: alpha, method: 14 }],
    'lzma.z5 is compressed by method 14; only stored and deflated members can be read'],
  ['cut.zip', game.subarray(0, game.length >> 1), 'its central directory is damaged or missing'],
  ['zip64.zip', [{ name: 'big.z5', data: alpha, size: 0xffffffff }], 'it is a Zip64 archive, which the page cannot read'],
  ['crc.zip', [{ name: 'crc.z5', data: alpha, crc: 1 }], mismatch('crc.z5')],
  ['size.zip', [{ name: 'size.z5', data: alpha, size: alpha.length + 1 }], mismatch('size.z5')],
  ['stored.zip', [{ name: 'short.z5', data: alpha, stored: true, size: alpha.length - 1 }], mismatch('short.z5')],
  // 1 GiB of zeros, as it claims and as it hides behind a smaller claim.
  ['bomb.zip', [{ name: 'bomb.z5', packed: zeros, size: 2 ** 30, crc: 0 }], 'bomb.z5 inflates to more than 64 MiB'],
  ['liar.zip', [{ name: 'liar.z5', packed: zeros, size: 1 << 20, crc: 0 }], mismatch('liar.z5')],
];
for (const [name, members] of refusals)
  writeZip(name, members);

function runNative(args) {
  // Past the 1 MiB that spawnSync keeps by default: big.ulx lists more.
  const r = spawnSync(native, args, { cwd: stories, argv0: 'lexidump', maxBuffer: 1 << 28 });
  return { out: r.stdout, err: r.stderr, status: r.status };
}

// The page's view of a report: UTF-8, with ? for each byte outside a valid
// sequence and for each control character but the line feed.
const strict = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
function shown(buf) {
  let text = '';
  for (let i = 0; i < buf.length;) {
    let ch = '?';
    let len = 1;
    for (let n = 1; n <= 4 && i + n <= buf.length; ++n) {
      try {
        ch = strict.decode(buf.subarray(i, i + n));
        len = n;
        break;
      } catch { /* not yet a whole character */ }
    }
    text += /[\x00-\x09\x0b-\x1f\x7f-\x9f]/u.test(ch) ? '?' : ch;
    i += len;
  }
  return text;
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
  await chooseFiles(tab, names.map((n) => path.join(stories, n)));
}

async function chooseFiles(tab, paths) {
  const input = await tab.$('#files');
  await listed(tab, () => input.uploadFile(...paths));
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

// What the search shows once it has answered: the count line, the entries
// and, over each file's entries when there are several, the file's name.
async function matches(tab, letters) {
  await tab.waitForFunction((l) => document.getElementById('count').textContent.endsWith(`"${l}"`),
    { timeout: 10000 }, letters);
  return tab.evaluate(() => ({
    count: document.getElementById('count').textContent,
    items: [...document.querySelectorAll('#matches li')].map((e) => e.textContent),
    files: [...document.querySelectorAll('#matches h3')].map((e) => e.textContent),
  }));
}

async function search(tab, letters) {
  await tab.$eval('#word', (e) => { e.value = ''; });
  await tab.$eval('#count', (e) => { e.textContent = ''; });
  await tab.focus('#word');
  await tab.keyboard.type(letters);
  return matches(tab, letters);
}

async function downloaded(tab, name) {
  const file = path.join(downloads, name);
  fs.rmSync(file, { force: true });
  await tab.click('#download');
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i)
    await new Promise((r) => setTimeout(r, 50));
  return fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
}

// The resident memory of the browser's renderers, by pid.  Linux only:
// elsewhere there is none to measure.
function renderers() {
  if (process.platform !== 'linux')
    return [];
  const parent = new Map();
  for (const d of fs.readdirSync('/proc')) {
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* not a process, or gone */ }
  }
  const root = browser.process().pid;
  const below = (pid) => {
    for (let p = parent.get(pid); p > 1; p = parent.get(p))
      if (p === root) return true;
    return false;
  };
  return [...parent.keys()].filter((pid) => {
    try {
      return below(pid) && fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
}

function memory(pid, field) {
  try {
    const m = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

// How far the renderers' memory rises while act runs: each one's peak,
// reset to its present size first where the system allows.
async function growth(act) {
  const before = new Map(renderers().map((pid) => {
    try { fs.writeFileSync(`/proc/${pid}/clear_refs`, '5'); } catch { /* the peak since its start, then */ }
    return [pid, memory(pid, 'VmRSS')];
  }));
  await act();
  return Math.max(0, ...[...before].map(([pid, rss]) => memory(pid, 'VmHWM') - rss));
}

async function announcement(tab) {
  return tab.$eval('#announce', (e) => e.textContent);
}

function entryCount(report) {
  return report.toString('latin1').split('\n').filter((l) => / vocabulary entries$/.test(l))
    .reduce((sum, l) => sum + Number(l.split(' ')[0]), 0);
}

// What a player meets: zip archives, text beyond ASCII and what a screen
// reader is told, from file:// and served alike.
async function players(origin, base) {
  const tab = await openPage(base);

  // Story files of an archive among other files, in the order chosen and
  // the archive's own order; the rest named in one note for each archive.
  await chooseFiles(tab, [path.join(stories, 'bare3.z3'), path.join(zips, 'game.zip'), path.join(zips, 'docs.zip')]);
  const args = ['bare3.z3', ...gameStories];
  let r = await sameAsNative(`${origin} zip`, tab, args);
  check(`${origin} zip: its story files on the command line`, r.got.command === `lexidump ${args.join(' ')}`, r.got.command);
  const contents = await tab.$eval('#contents', (e) => e.textContent);
  check(`${origin} zip: the other members named`, contents === `${gameOthers}\nNo story file in docs.zip: readme.txt`, contents);
  const total = entryCount(r.want.out);
  let said = await announcement(tab);
  check(`${origin} zip: announced`, said === `6 files: ${total} vocabulary entries, status 0`, said);
  // Numbered entries come without the count line, and are still counted.
  await listed(tab, () => tab.click('#numbers'));
  r = await sameAsNative(`${origin} zip -#`, tab, ['-#', ...args]);
  said = await announcement(tab);
  check(`${origin} zip -#: announced`, said === `6 files: ${total} vocabulary entries, status 0`, said);
  await listed(tab, () => tab.click('#numbers'));

  // Each archive the page cannot read: one message that names it and why.
  for (const [name, , reason] of refusals) {
    let ms = 0;
    const rise = await growth(async () => {
      const start = Date.now();
      await chooseFiles(tab, [path.join(zips, name)]);
      ms = Date.now() - start;
    });
    const got = await pageResult(tab);
    check(`${origin} ${name}: refused`, got.error === `Can't open ${name}: ${reason}.\n` && got.report === '' &&
      got.status === '', JSON.stringify(got));
    if (/bomb|liar/.test(name)) {
      const figures = `${ms} ms, the renderer ${(rise / 1e6).toFixed(1)} MB larger at most`;
      console.log(`${origin} ${name}: refused in ${figures}`);
      check(`${origin} ${name}: refused quickly in little memory`, ms < 5000 && rise < 100e6, figures);
    }
  }
  // The other chosen files are still listed.
  await chooseFiles(tab, [path.join(zips, 'encrypted.zip'), path.join(stories, 'bare3.z3'), path.join(zips, 'game.zip')]);
  const want = runNative(args);
  const got = await pageResult(tab);
  same(`${origin} a refused archive among others: report`, got.report, shown(want.out));
  check(`${origin} a refused archive among others: message and status`,
    got.error === `Can't open encrypted.zip: ${refusals[0][2]}.\n` && got.status === '0', JSON.stringify(got.error));

  // The report as UTF-8: each rule of the display in one separator line.
  await choose(tab, ['utf8.z3']);
  r = await sameAsNative(`${origin} UTF-8 display`, tab, ['utf8.z3']);
  const line = `Punctuation: x${utf8Cases.map(([, s]) => s).join('x')}x\n`;
  check(`${origin} UTF-8 display: letters, and ? for the rest`, r.got.report.includes(line),
    r.got.report.split('\n').find((l) => l.startsWith('Punctuation')));

  // Glulx words show their letters, and the search finds them in any case.
  for (const [file, letters, words, found] of [
    ['latin.ulx', 'ÉCL', ['äëïöü', 'éclair', 'straße'], ['0006 éclair']],
    ['unicode.gblorb', 'ΛΌΓ', ['a?b', 'дом', 'λόγος', '日本語'], ['0003 λόγος']],
  ]) {
    await choose(tab, [file]);
    r = await sameAsNative(`${origin} ${file}`, tab, [file]);
    check(`${origin} ${file}: letters shown`, words.every((w) => r.got.report.includes(w + ' ')), r.got.report);
    said = await announcement(tab);
    check(`${origin} ${file}: announced`,
      said === `${file}: Glulx, ${entryCount(r.want.out)} vocabulary entries, status 0`, said);
    const hits = await search(tab, letters);
    check(`${origin} ${file}: search`, JSON.stringify(hits.items) === JSON.stringify(found) &&
      hits.count === `1 word contains "${letters}"`, JSON.stringify(hits));
  }

  // One file announced by name.
  await choose(tab, ['alpha5.z5']);
  said = await announcement(tab);
  check(`${origin} one file announced`, said === `alpha5.z5: ${entryCount(runNative(['alpha5.z5']).out)} vocabulary entries, status 0`, said);

  check(`${origin} players: no page error`, tab.errors.length === 0, tab.errors.join('\n'));
  await tab.browserContext().close();
}

const axeSource = fs.readFileSync(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
async function axeViolations(tab) {
  if (!(await tab.evaluate(() => 'axe' in window)))
    await tab.addScriptTag({ content: axeSource });
  return tab.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

function treeNodes(node, into = []) {
  into.push(node);
  for (const c of node.children || [])
    treeNodes(c, into);
  return into;
}

// axe finds nothing before a listing or after one, in both schemes and at
// both widths; the accessibility tree holds what a screen reader reads.
async function accessible(origin, base) {
  for (const scheme of ['light', 'dark']) {
    for (const width of [360, 1280]) {
      const tab = await openPage(base);
      await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await tab.setViewport({ width, height: 800 });
      const what = `${origin} ${scheme} ${width} px`;
      let found = await axeViolations(tab);
      check(`${what}: axe before a listing`, found.length === 0, found.join('\n'));
      await chooseFiles(tab, [path.join(zips, 'encrypted.zip'), path.join(stories, 'bare3.z3'), path.join(zips, 'game.zip')]);
      await search(tab, 'ea');
      found = await axeViolations(tab);
      check(`${what}: axe after a listing`, found.length === 0, found.join('\n'));

      const at = await tab.evaluate(() => Object.fromEntries(['word', 'search', 'report'].map((id) => {
        const b = document.getElementById(id).getBoundingClientRect();
        return [id, { top: b.top, bottom: b.bottom, left: b.left, right: b.right }];
      })));
      if (width === 360)
        check(`${what}: the search box above the report`, at.word.bottom <= at.report.top, JSON.stringify(at));
      else
        check(`${what}: the search beside the report`, at.search.right <= at.report.left && at.search.top < at.report.bottom,
          JSON.stringify(at));
      check(`${what}: no page error`, tab.errors.length === 0, tab.errors.join('\n'));
      await tab.browserContext().close();
    }
  }

  const tab = await openPage(base);
  await choose(tab, ['alpha5.z5']);
  const hits = await search(tab, 'ea');
  // The whole tree: a list and its items are left out of the short one.
  const nodes = treeNodes(await tab.accessibility.snapshot({ interestingOnly: false }));
  const said = await announcement(tab);
  const holds = (role, name) => nodes.some((n) => n.role === role && n.name === name);
  const statusNode = nodes.find((n) => n.role === 'status');
  check(`${origin} tree: the announcement`, said.startsWith('alpha5.z5: ') && statusNode &&
    treeNodes(statusNode).some((n) => n.name === said), JSON.stringify(statusNode));
  check(`${origin} tree: the headings`, ['Find words', 'Report'].every((h) =>
    nodes.some((n) => n.role === 'heading' && n.level === 2 && n.name === h)));
  const list = nodes.find((n) => n.role === 'list');
  const items = list ? treeNodes(list).filter((n) => n.role === 'listitem') : [];
  check(`${origin} tree: the search list`, items.length === hits.items.length && items.length > 1 &&
    items.every((n, i) => treeNodes(n).some((c) => c.name === hits.items[i])), JSON.stringify(list));
  check(`${origin} tree: the count`, holds('StaticText', hits.count), hits.count);
  check(`${origin} tree: no page error`, tab.errors.length === 0, tab.errors.join('\n'));
  await tab.browserContext().close();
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
  for (const [origin, base] of [['file', fileUrl], ['http', httpUrl]]) {
    await players(origin, base);
    await accessible(origin, base);
  }

  // So the shown reports above were their exact bytes too.
  for (const story of examples) {
    const all = runNative(['-d', '-1f#', story]).out;
    check(`${story} lists in printable text`, shown(all) === all.toString('utf8'));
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
    const found = await search(tab, letters);
    const numbered = runNative(['-1#', file]).out.toString('latin1');
    const expected = numbered.slice(numbered.indexOf('\nVocabulary table at offset')).split('\n').slice(2)
      .map((l) => /^(\d+) (.*?) *$/.exec(l)).filter((m) => m && m[2].includes(letters)).map((m) => `${m[1]} ${m[2]}`);
    check(`search lists the words with their numbers (${file})`, expected.length > 1 &&
      found.items.join('\n') === expected.join('\n') && found.count === `${expected.length} words contain "${letters}"`,
      `${found.count}\n${found.items.join('\n')}\nwanted\n${expected.join('\n')}`);
  }

  // A Glulx dictionary of more than 99,999 entries: the search finds every
  // one, and numbered, every one is counted.
  {
    await choose(tab, ['big.ulx']);
    const found = await search(tab, 'w');
    check('search finds all 100,001 entries', found.count === `${bigCount} words contain "w"` &&
      found.items.length === bigCount && found.items[0] === '0001 waaaa' && found.items[bigCount - 1] === '100001 wfrye',
      `${found.count}, ${found.items.length} items, the last ${found.items[found.items.length - 1]}`);
    await listed(tab, () => tab.click('#numbers'));
    const got = await pageResult(tab);
    same('100,001 entries numbered: report', got.report, runNative(['-#', 'big.ulx']).out.toString('latin1'));
    const said = await announcement(tab);
    check('100,001 entries numbered: announced', said === `big.ulx: Glulx, ${bigCount} vocabulary entries, status 0`, said);
    await listed(tab, () => tab.click('#numbers'));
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
  const wanted = ['files', 'columns', 'numbers', 'flags', 'debug', 'word', 'download', 'copy', 'report'];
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
  // A zip at phone width and Glulx games at desktop width, with a search.
  await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
  await chooseFiles(tab, [path.join(zips, 'game.zip')]);
  await search(tab, 'ea');
  await tab.screenshot({ path: path.join(out, 'page-zip-360.png'), fullPage: true });
  await tab.setViewport({ width: 1280, height: 900 });
  await choose(tab, ['latin.ulx', 'unicode.gblorb']);
  await search(tab, 'a');
  await tab.screenshot({ path: path.join(out, 'page-glulx-1280.png'), fullPage: true });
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

console.log(`screenshots: ${['page-360.png', 'page-1280.png', 'page-zip-360.png', 'page-glulx-1280.png']
  .map((n) => path.join(out, n)).join(', ')}`);
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
