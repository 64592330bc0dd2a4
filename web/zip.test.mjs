// web/zip.js under Node alone, with no browser: the story files an archive
// gives and their names, and each archive it refuses, with the reason.
//
//   node --test web/zip.test.mjs

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { deflatedZeros, makeZip } from './fixtures.mjs';

const require = createRequire(import.meta.url);
const zip = require('./zip.js');
const { Refusal, crc32, storyName, apart } = zip;
// An archive as the page reads it: a Uint8Array of its own, not a Buffer,
// whose slice() would not copy.
const unzip = (name, archive) => zip.unzip(name, new Uint8Array(archive));

const bytes = (text) => Buffer.from(text);
// Something that deflates, and that tells its copies apart.
const story = (n) => Buffer.from(Array.from({ length: 3000 }, (_, i) => (i * 7 + n) & 0xff));

async function refused(archive, reason) {
  await assert.rejects(unzip('a.zip', archive), (e) => {
    assert.ok(e instanceof Refusal, `not a Refusal: ${e && e.stack}`);
    assert.equal(e.message, reason);
    return true;
  });
}

// The end record's place: the last 22 bytes of an archive without comment.
const endOf = (archive) => archive.length - 22;

test('the story files in the order of the directory, under the name of the archive', async () => {
  const game = makeZip([
    { name: 'readme.txt', data: bytes('Read me first.\n') },
    { name: 'games/' },
    { name: 'games/alpha.z5', data: story(1) },
    { name: 'games/old/BARE.Z3', data: story(2), stored: true },
    { name: 'alpha.zblorb', data: story(3) },
    { name: 'extras.zip', data: makeZip([{ name: 'inner.z5', data: story(4) }]), stored: true },
    { name: 'maps/map.pdf', data: bytes('%PDF-1.4\n') },
    { name: 'game.ulx', data: Buffer.alloc(0) },
  ]);
  const { stories, others } = await unzip('game.zip', game);
  assert.deepEqual(stories.map((s) => s.name),
    ['game.zip/games/alpha.z5', 'game.zip/games/old/BARE.Z3', 'game.zip/alpha.zblorb', 'game.zip/game.ulx']);
  assert.deepEqual(stories.map((s) => Buffer.from(s.bytes)), [story(1), story(2), story(3), Buffer.alloc(0)]);
  assert.ok(stories.every((s) => s.renamed === null));
  assert.deepEqual(others, ['readme.txt', 'extras.zip', 'maps/map.pdf']);
});

test('a stored member is copied out of its archive', async () => {
  const archive = new Uint8Array(makeZip([{ name: 'a.z5', data: story(1), stored: true }]));
  const { stories } = await zip.unzip('a.zip', archive);
  archive.fill(0);
  assert.deepEqual(Buffer.from(stories[0].bytes), story(1));
});

test('an archive without a story file gives its other members', async () => {
  const { stories, others } = await unzip('docs.zip', makeZip([{ name: 'readme.txt', data: bytes('No game.\n') }, { name: 'docs/' }]));
  assert.deepEqual(stories, []);
  assert.deepEqual(others, ['readme.txt']);
});

test('story-file names, in any case', () => {
  for (const ext of ['z1', 'z2', 'z3', 'z4', 'z5', 'z6', 'z7', 'z8', 'dat', 'zblorb', 'zlb', 'blb', 'blorb', 'ulx', 'gblorb', 'glb'])
    for (const name of [`game.${ext}`, `GAME.${ext.toUpperCase()}`, `a/b.${ext}`])
      assert.ok(storyName.test(name), name);
  for (const name of ['game.z9', 'game.z0', 'game.zip', 'game.txt', 'z5', 'game.z5.txt', 'game.ulx/'])
    assert.ok(!storyName.test(name), name);
});

test('a path is made plain, and names that meet are told apart', async () => {
  const { stories } = await unzip('a.zip', makeZip([
    { name: '../up.z5', data: story(1) },
    { name: './up.z5', data: story(2) },
    { name: '/games//up.z5', data: story(3) },
    { name: 'games.z5', data: story(4) },
    { name: 'games.z5/x.z5', data: story(5) },
  ]));
  assert.deepEqual(stories.map((s) => [s.name, s.renamed]), [
    ['a.zip/up.z5', null],
    ['a.zip/up (2).z5', 'a.zip/./up.z5'],
    ['a.zip/games/up.z5', null],
    // A folder of another member takes the name first.
    ['a.zip/games (2).z5', 'a.zip/games.z5'],
    ['a.zip/games.z5/x.z5', null],
  ]);
});

test('apart: a name that none of the busy ones is', () => {
  const busy = new Set(['a.z5', 'a (2).z5', 'dir.v2/readme', 'noext']);
  const free = (n) => busy.has(n);
  assert.equal(apart('b.z5', free), 'b.z5');
  assert.equal(apart('a.z5', free), 'a (3).z5');
  assert.equal(apart('dir.v2/readme', free), 'dir.v2/readme (2)');
  assert.equal(apart('noext', free), 'noext (2)');
});

test('member names: UTF-8 when flagged or valid, else code page 437', async () => {
  const { stories } = await unzip('a.zip', makeZip([
    { name: 'café.z5', data: story(1), flags: 0 },
    { name: Buffer.from([0x82, 0x74, 0xe1, 0x2e, 0x7a, 0x35]), data: story(2), flags: 0 },
    { name: Buffer.from([0x62, 0xff, 0x2e, 0x7a, 0x35]), data: story(3), flags: 0x800 },
  ]));
  assert.deepEqual(stories.map((s) => s.name), ['a.zip/café.z5', 'a.zip/étß.z5', 'a.zip/b\ufffd.z5']);
});

test('crc32 is the CRC-32 of zip and zlib', () => {
  for (const data of [Buffer.alloc(0), bytes('123456789'), story(9), Buffer.alloc(70000, 0xa5)])
    assert.equal(crc32(data), zlib.crc32(data));
  assert.equal(crc32(bytes('123456789')), 0xcbf43926);
});

test('the end record found behind a comment', async () => {
  const archive = makeZip([{ name: 'a.z5', data: story(1) }]);
  const comment = Buffer.alloc(300, 0x50);
  // A false start inside the comment: its claimed comment runs past the end.
  comment.writeUInt32LE(0x06054b50, 100);
  archive.writeUInt16LE(comment.length, endOf(archive) + 20);
  const { stories } = await unzip('a.zip', Buffer.concat([archive, comment]));
  assert.deepEqual(Buffer.from(stories[0].bytes), story(1));
});

test('read from a view that starts inside its buffer', async () => {
  const archive = makeZip([{ name: 'a.z5', data: story(1) }]);
  const big = new Uint8Array(archive.length + 100);
  big.set(archive, 37);
  const { stories } = await zip.unzip('a.zip', big.subarray(37, 37 + archive.length));
  assert.deepEqual(Buffer.from(stories[0].bytes), story(1));
});

const mismatch = (m) => `${m} does not match the size and CRC-32 its central directory gives`;
const damaged = 'its central directory is damaged or missing';
const zip64 = 'it is a Zip64 archive, which the page cannot read';
const alpha = story(1);

test('archives refused, each with its reason', async (t) => {
  const game = makeZip([{ name: 'readme.txt', data: bytes('x') }, { name: 'a.z5', data: alpha }, { name: 'b.z5', data: alpha }]);
  const cases = [
    ['an encrypted member', makeZip([{ name: 'secret.z5', data: alpha, flags: 0x801 }]), 'secret.z5 is encrypted'],
    ['a member with strong encryption', makeZip([{ name: 'strong.z5', data: alpha, flags: 0x40 }]), 'strong.z5 is encrypted'],
    ['another method', makeZip([{ name: 'lzma.z5', data: alpha, method: 14 }]),
      'lzma.z5 is compressed by method 14; only stored and deflated members can be read'],
    ['an archive cut in two', game.subarray(0, game.length >> 1), damaged],
    ['no bytes at all', Buffer.alloc(0), damaged],
    ['a directory past its end record', (() => {
      const z = Buffer.from(game);
      z.writeUInt32LE(z.readUInt32LE(endOf(z) + 12) + 1, endOf(z) + 12);
      return z;
    })(), damaged],
    ['an entry that is no directory entry', (() => {
      const z = Buffer.from(game);
      z.writeUInt32LE(0, z.readUInt32LE(endOf(z) + 16));
      return z;
    })(), damaged],
    ['a local header that is not one', (() => {
      const z = Buffer.from(makeZip([{ name: 'a.z5', data: alpha }]));
      z.writeUInt32LE(0, 0);
      return z;
    })(), damaged],
    ['a member whose data runs into the directory', (() => {
      const z = makeZip([{ name: 'a.z5', data: alpha }]);
      z.writeUInt32LE(z.length, z.readUInt32LE(endOf(z) + 16) + 20);
      return z;
    })(), damaged],
    ['a Zip64 size', makeZip([{ name: 'big.z5', data: alpha, size: 0xffffffff }]), zip64],
    ['a Zip64 locator', (() => {
      const z = makeZip([{ name: 'a.z5', data: alpha }]);
      const locator = Buffer.alloc(20);
      locator.writeUInt32LE(0x07064b50, 0);
      return Buffer.concat([z.subarray(0, endOf(z)), locator, z.subarray(endOf(z))]);
    })(), zip64],
    ['one part of a split archive', (() => {
      const z = Buffer.from(game);
      z.writeUInt16LE(1, endOf(z) + 4);
      return z;
    })(), 'it is one part of an archive split into several files'],
    ['a wrong CRC-32', makeZip([{ name: 'crc.z5', data: alpha, crc: 1 }]), mismatch('crc.z5')],
    ['a size too large', makeZip([{ name: 'size.z5', data: alpha, size: alpha.length + 1 }]), mismatch('size.z5')],
    ['a size too small', makeZip([{ name: 'small.z5', data: alpha, size: alpha.length - 1 }]), mismatch('small.z5')],
    ['a stored member shorter than it claims', makeZip([{ name: 'short.z5', data: alpha, stored: true, size: alpha.length - 1 }]),
      mismatch('short.z5')],
    ['data that does not inflate', makeZip([{ name: 'junk.z5', packed: Buffer.alloc(64, 0xff), size: 100, crc: 0 }]),
      mismatch('junk.z5')],
    ['more than 64 MiB claimed', makeZip([{ name: 'huge.z5', data: alpha, size: (64 << 20) + 1 }]),
      'huge.z5 inflates to more than 64 MiB'],
    ['more than 256 MiB claimed in all', makeZip(Array.from({ length: 5 }, (_, i) => ({ name: `${i}.z5`, data: alpha, size: 60 << 20 }))),
      'its story files inflate to more than 256 MiB in all'],
  ];
  for (const [what, archive, reason] of cases)
    await t.test(what, () => refused(archive, reason));
});

// 1 GiB of zeros, as it claims and as it hides behind a smaller claim: read
// no further than the claim, quickly and in little memory.
test('zip bombs', async (t) => {
  const zeros = await deflatedZeros(2 ** 30);
  for (const [name, size, reason] of [
    ['bomb.z5', 2 ** 30, 'bomb.z5 inflates to more than 64 MiB'],
    ['liar.z5', 1 << 20, mismatch('liar.z5')],
  ]) {
    await t.test(name, async () => {
      const before = process.memoryUsage().rss;
      const start = Date.now();
      await refused(makeZip([{ name, packed: zeros, size, crc: 0 }]), reason);
      const ms = Date.now() - start;
      const rise = process.memoryUsage().rss - before;
      t.diagnostic(`${name}: refused in ${ms} ms, ${(rise / 1e6).toFixed(1)} MB more resident`);
      assert.ok(ms < 5000 && rise < 100e6, `${ms} ms, ${rise} bytes`);
    });
  }
});
