// Story files and zip archives written byte by byte, for the page's test
// and benchmark.
//
//   makeZip([{ name, data, stored, flags, method, crc, size, packed }])
//
// Each member is deflated unless stored; flags, method, crc, size (the
// inflated size the directory gives) and packed (the member's bytes as
// written) stand in for what a damaged or unusual archive holds.  A name
// is a string, written as UTF-8, or the bytes written; one ending in / is a
// folder.

import zlib from 'node:zlib';

export function makeZip(members) {
  const locals = [];
  const directory = [];
  let offset = 0;
  for (const m of members) {
    const name = Buffer.from(m.name);
    const data = m.data ?? Buffer.alloc(0);
    const method = m.method ?? (m.stored || name.at(-1) === 0x2f ? 0 : 8);
    const packed = m.packed ?? (method === 8 ? zlib.deflateRawSync(data) : data);
    const fields = {
      flags: m.flags ?? 0x800,
      method,
      crc: m.crc ?? zlib.crc32(data),
      packed: packed.length,
      size: m.size ?? data.length,
    };
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(fields.flags, 6);
    local.writeUInt16LE(fields.method, 8);
    local.writeUInt32LE(fields.crc, 14);
    local.writeUInt32LE(fields.packed, 18);
    local.writeUInt32LE(fields.size, 22);
    local.writeUInt16LE(name.length, 26);
    locals.push(local, name, packed);

    const entry = Buffer.alloc(46);
    entry.writeUInt32LE(0x02014b50, 0);
    entry.writeUInt16LE(0x031e, 4);
    entry.writeUInt16LE(20, 6);
    entry.writeUInt16LE(fields.flags, 8);
    entry.writeUInt16LE(fields.method, 10);
    entry.writeUInt32LE(fields.crc, 16);
    entry.writeUInt32LE(fields.packed, 20);
    entry.writeUInt32LE(fields.size, 24);
    entry.writeUInt16LE(name.length, 28);
    entry.writeUInt32LE(offset, 42);
    directory.push(entry, name);
    offset += local.length + name.length + packed.length;
  }
  const dir = Buffer.concat(directory);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}

// 1 GiB of zeros, deflated: about a megabyte.
export async function deflatedZeros(size) {
  const deflate = zlib.createDeflateRaw({ level: 9 });
  const parts = [];
  deflate.on('data', (d) => parts.push(d));
  const done = new Promise((resolve, reject) => { deflate.on('end', resolve); deflate.on('error', reject); });
  const block = Buffer.alloc(1 << 20);
  for (let left = size; left > 0; left -= block.length) {
    if (!deflate.write(left >= block.length ? block : block.subarray(0, left)))
      await new Promise((resolve) => deflate.once('drain', resolve));
  }
  deflate.end();
  await done;
  return Buffer.concat(parts);
}

// A Glulx game: its header with a release and a serial, then a dictionary of
// words (strings, or arrays of code points) of one-byte or four-byte
// characters, width characters wide and sorted as the compiler sorts them,
// then filler.
export function glulxStory(words, { charSize = 1, width = 9, filler = Buffer.alloc(0) } = {}) {
  const header = Buffer.alloc(0x40);
  header.write('Glul', 0, 'latin1');
  header.writeUInt32BE(0x00030102, 4);
  header.write('Info', 0x24, 'latin1');
  header.writeUInt16BE(7, 0x34);
  header.write('251224', 0x36, 'latin1');
  const data = charSize === 1 ? 6 : 8;
  const records = words.map((w) => {
    const r = Buffer.alloc(charSize * (1 + width) + data);
    r.writeUIntBE(0x60 * 2 ** (8 * (charSize - 1)), 0, charSize);
    (typeof w === 'string' ? [...w].map((c) => c.codePointAt(0)) : w)
      .forEach((c, i) => r.writeUIntBE(c, charSize * (1 + i), charSize));
    return r;
  }).sort(Buffer.compare);
  records.forEach((r, i) => r.fill(i & 0xff, r.length - data));
  const count = Buffer.alloc(4);
  count.writeUInt32BE(records.length);
  return Buffer.concat([header, count, ...records, filler]);
}

// count different words of one letter then four more, rising from
// ${first}aaaa: 456,976 of them at most.
export function manyWords(count, first = 'w') {
  return Array.from({ length: count }, (_, i) => {
    let w = '';
    for (let k = 0, n = i; k < 4; ++k, n = Math.floor(n / 26))
      w = String.fromCharCode(97 + n % 26) + w;
    return first + w;
  });
}

// A Blorb file that holds one story, in a chunk of the given kind (ZCOD,
// GLUL).
export function blorb(kind, story) {
  const index = Buffer.alloc(24);
  index.write('RIdx', 0, 'latin1');
  index.writeUInt32BE(16, 4);
  index.writeUInt32BE(1, 8);
  index.write('Exec', 12, 'latin1');
  index.writeUInt32BE(36, 20);
  const chunk = Buffer.alloc(8);
  chunk.write(kind, 0, 'latin1');
  chunk.writeUInt32BE(story.length, 4);
  const body = Buffer.concat([Buffer.from('IFRS'), index, chunk, story, Buffer.alloc(story.length & 1)]);
  const form = Buffer.alloc(8);
  form.write('FORM', 0, 'latin1');
  form.writeUInt32BE(body.length, 4);
  return Buffer.concat([form, body]);
}
