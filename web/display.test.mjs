// The parts of web/display.js that need no page, under Node alone: the
// report as UTF-8 text, the entries of a numbered listing, and the line
// announced for a screen reader.
//
//   node --test web/display.test.mjs

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const { shown, numberedEntries, summary } = require('./display.js');

// The rule as the browser test holds the page to it: each whole UTF-8
// character as itself, but for the control characters other than the line
// feed; each other byte a ?.
const strict = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
function byRule(buf) {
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

test('shown: each rule of the UTF-8 display', () => {
  for (const [hex, want] of [
    ['78', 'x'], ['0a', '\n'], ['c3a9', 'é'], ['c0af', '??'], ['e08080', '???'], ['eda080', '???'], ['e282', '??'],
    ['c285', '?'], ['e282ac', '€'], ['f09f9880', '😀'], ['f4908080', '????'], ['09', '?'], ['0d', '?'], ['7f', '?'],
    ['ff', '?'], ['c2a0', '\u00a0'], ['efbfbd', '\ufffd'], ['f48fbfbf', '\u{10ffff}'], ['e2', '?'],
  ])
    assert.equal(shown(Buffer.from(hex, 'hex')), want, hex);
});

test('shown: random bytes as the rule gives them', () => {
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
  for (let k = 0; k < 300; ++k) {
    // Mostly bytes that start or continue sequences.
    const buf = Buffer.from(Array.from({ length: 1 + (next() & 63) }, () => {
      const b = next();
      return b < 96 ? 0x80 | (b & 0x3f) : b < 160 ? 0xc0 | (b & 0x3f) : b;
    }));
    assert.equal(shown(buf), byRule(buf), buf.toString('hex'));
  }
});

test('shown: a long report, with characters across its pieces', () => {
  const buf = Buffer.from('a'.repeat(8191) + '😀' + 'ü'.repeat(9000) + '\n' + '日本'.repeat(5000));
  assert.equal(shown(buf), buf.toString('utf8'));
});

// A one-column numbered listing of count entries, as the program writes it.
function listing(count, { separators = true } = {}) {
  const lines = ['big.ulx:', 'Glulx story file', 'Release 7 / Serial number 251224', 'Vocabulary table at offset 0040'];
  if (separators)
    lines.push('Punctuation: .,"');
  for (let n = 1; n <= count; ++n)
    lines.push(`${String(n).padStart(4, '0')} w${n}      `.slice(0, Math.max(12, String(n).length + 8)));
  return lines.join('\n') + '\n';
}

test('numberedEntries: entries of four digits or more', () => {
  const text = listing(12345, { separators: false }) + '123456 deep\n1234567 deeper \n';
  const found = numberedEntries(text);
  assert.equal(found.length, 12347);
  assert.deepEqual(found[0], { number: '0001', word: 'w1' });
  assert.deepEqual(found[9999], { number: '10000', word: 'w10000' });
  assert.deepEqual(found.slice(-2), [{ number: '123456', word: 'deep' }, { number: '1234567', word: 'deeper' }]);
});

test('numberedEntries: all 100,001 entries of a Glulx dictionary that large', () => {
  const found = numberedEntries(listing(100001));
  assert.equal(found.length, 100001);
  assert.deepEqual(found.at(-1), { number: '100001', word: 'w100001' });
  assert.ok(found.every((e, i) => Number(e.number) === i + 1));
});

test('numberedEntries: nothing before the dictionary-address line, nor a line of fewer digits', () => {
  const text = '0001 name.z5:\n1234 before\nVocabulary table at offset 0123\n123 short\n12a4 no\n 0001 indented\n0002 two\n';
  assert.deepEqual(numberedEntries(text), [{ number: '0002', word: 'two' }]);
});

const never = async () => assert.fail('entries read where the count line is enough');

test('summary: one file by name, with its count', async () => {
  const text = 'alpha5.z5:\nRelease 1 / Serial number 251224\nVocabulary table at offset 0100\n327 vocabulary entries\nx y z\n';
  assert.equal(await summary(text, 0, ['alpha5.z5'], false, never), 'alpha5.z5: 327 vocabulary entries, status 0');
});

test('summary: a Glulx game', async () => {
  const text = 'big.ulx:\nGlulx story file\nRelease 7 / Serial number 251224\nVocabulary table at offset 0040\n100001 vocabulary entries\n';
  assert.equal(await summary(text, 0, ['big.ulx'], false, never), 'big.ulx: Glulx, 100001 vocabulary entries, status 0');
});

test('summary: numbered, without the count line, each entry counted', async () => {
  const text = listing(100001);
  const entries = async () => numberedEntries(text).map((e) => ({ file: 'big.ulx', ...e }));
  assert.equal(await summary(text, 0, ['big.ulx'], true, entries), 'big.ulx: Glulx, 100001 vocabulary entries, status 0');
});

test('summary: several files, their entries in all', async () => {
  const text = 'a.z5:\n3 vocabulary entries\nx y z\n\nb.z5:\n4 vocabulary entries\nw x y z\n\nc.txt:\nNot a story file\n';
  assert.equal(await summary(text, 0, ['a.z5', 'b.z5', 'c.txt'], false, never), '3 files: 7 vocabulary entries, status 0');
});

test('summary: the last line where there is no count, and nothing listed', async () => {
  assert.equal(await summary('a.zip:\nZip archive, not a story file\n', 0, ['a.zip'], false, never),
    'a.zip: zip archive, not a story file, status 0');
  assert.equal(await summary('game.exe:\nMS-DOS Interpreter\n', 0, ['game.exe'], false, never),
    'game.exe: MS-DOS Interpreter, status 0');
  assert.equal(await summary('', 1, ['short.z3'], false, never), 'short.z3: nothing listed, status 1');
  assert.equal(await summary('game.ulx:\nGlulx story file\nNo dictionary found\n', 0, ['game.ulx'], true, async () => []),
    'game.ulx: Glulx, no dictionary found, status 0');
});
