'use strict';
// Zip archives, read in the page: the central directory names the members;
// only the story files among them are read, stored or deflated (through the
// browser's DecompressionStream), each held to the size and CRC-32 its
// directory gives.  An archive the page cannot read is refused with a
// Refusal whose message gives the reason.
//
// A plain script in the page; under Node, require('./zip.js') gives the same
// functions (web/zip.test.mjs).
const lexidumpZip = (() => {
  const storyName = /\.(z[1-8]|dat|zblorb|zlb|blb|blorb|ulx|gblorb|glb)$/i;
  const memberLimit = 64 << 20;
  // Members may share their data, so the sizes they claim are bounded
  // together as well.
  const archiveLimit = 256 << 20;
  const cp437 = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

  class Refusal extends Error {}
  const damaged = () => new Refusal('its central directory is damaged or missing');
  const zip64 = () => new Refusal('it is a Zip64 archive, which the page cannot read');

  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k)
      c = c & 1 ? 0xedb88320 ^ c >>> 1 : c >>> 1;
    return c;
  });
  function crc32(bytes) {
    let c = ~0;
    for (let i = 0; i < bytes.length; ++i)
      c = crcTable[(c ^ bytes[i]) & 0xff] ^ c >>> 8;
    return ~c >>> 0;
  }

  // UTF-8 when flagged so, or when valid, as many tools write it unflagged;
  // otherwise the DOS code page the format was made with.
  function memberName(bytes, flags) {
    try {
      return new TextDecoder('utf-8', { fatal: !(flags & 0x800) }).decode(bytes);
    } catch {
      return Array.from(bytes, (b) => (b < 0x80 ? String.fromCharCode(b) : cp437[b - 0x80])).join('');
    }
  }

  // The deflated data is fed in small pieces, since the browser inflates a
  // whole piece at once: a bomb costs no more than the size its directory
  // gives, and reading stops there.
  async function inflate(data, size, mismatch) {
    const out = new Uint8Array(size);
    let got = 0;
    const stream = new DecompressionStream('deflate-raw');
    const writer = stream.writable.getWriter();
    const reader = stream.readable.getReader();
    const feeding = (async () => {
      for (let i = 0; i < data.length; i += 4096) {
        await writer.ready;
        await writer.write(data.subarray(i, i + 4096));
      }
      await writer.close();
    })();
    feeding.catch(() => {});
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done)
          break;
        if (value.length > size - got)
          throw mismatch();
        out.set(value, got);
        got += value.length;
      }
    } catch {
      reader.cancel().catch(() => {});
      throw mismatch();
    }
    if (got !== size)
      throw mismatch();
    return out;
  }

  // The story files of an archive as {name, bytes} in the order of its
  // central directory, named under the archive's own name, and the names of
  // its other members.
  async function unzip(archive, bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const u16 = (at) => view.getUint16(at, true);
    const u32 = (at) => view.getUint32(at, true);
    // The end record is the last 22 bytes but for a comment of up to 64 KiB.
    let end = -1;
    for (let at = bytes.length - 22; at >= 0 && at >= bytes.length - 22 - 0xffff; --at) {
      if (u32(at) === 0x06054b50 && at + 22 + u16(at + 20) <= bytes.length) {
        end = at;
        break;
      }
    }
    if (end < 0)
      throw damaged();
    const count = u16(end + 10);
    const dirSize = u32(end + 12);
    const dirStart = u32(end + 16);
    if ((end >= 20 && u32(end - 20) === 0x07064b50) || count === 0xffff || dirSize === 0xffffffff || dirStart === 0xffffffff)
      throw zip64();
    if (u16(end + 4) !== 0 || u16(end + 6) !== 0 || u16(end + 8) !== count)
      throw new Refusal('it is one part of an archive split into several files');
    const dirEnd = dirStart + dirSize;
    if (dirEnd > end)
      throw damaged();

    const found = [];
    const others = [];
    let claimed = 0;
    for (let at = dirStart, k = 0; k < count; ++k) {
      if (at + 46 > dirEnd || u32(at) !== 0x02014b50)
        throw damaged();
      const flags = u16(at + 8);
      const method = u16(at + 10);
      const crc = u32(at + 16);
      const packed = u32(at + 20);
      const size = u32(at + 24);
      const nameEnd = at + 46 + u16(at + 28);
      const next = nameEnd + u16(at + 30) + u16(at + 32);
      const local = u32(at + 42);
      if (next > dirEnd)
        throw damaged();
      if (packed === 0xffffffff || size === 0xffffffff || local === 0xffffffff)
        throw zip64();
      const raw = memberName(bytes.subarray(at + 46, nameEnd), flags);
      at = next;
      if (raw.endsWith('/'))
        continue;
      const name = raw.split('/').filter((part) => part !== '' && part !== '.' && part !== '..').join('/');
      if (!storyName.test(name)) {
        others.push(raw);
        continue;
      }
      if (flags & 0x41)
        throw new Refusal(`${raw} is encrypted`);
      if (method !== 0 && method !== 8)
        throw new Refusal(`${raw} is compressed by method ${method}; only stored and deflated members can be read`);
      if (size > memberLimit)
        throw new Refusal(`${raw} inflates to more than 64 MiB`);
      claimed += size;
      if (claimed > archiveLimit)
        throw new Refusal('its story files inflate to more than 256 MiB in all');
      if (local + 30 > dirStart || u32(local) !== 0x04034b50)
        throw damaged();
      const data = local + 30 + u16(local + 26) + u16(local + 28);
      if (data + packed > dirStart)
        throw damaged();
      found.push({ raw, name, method, crc, size, data: bytes.subarray(data, data + packed) });
    }

    // Named as files of one folder tree, a story file may need a name apart
    // from another member's folder or from a member of the same name.
    const folders = new Set();
    for (const f of found)
      for (let slash = f.name.indexOf('/'); slash > 0; slash = f.name.indexOf('/', slash + 1))
        folders.add(f.name.slice(0, slash));
    const taken = new Set();
    const result = [];
    for (const f of found) {
      const mismatch = () => new Refusal(`${f.raw} does not match the size and CRC-32 its central directory gives`);
      const story = f.method === 0 ? f.data.slice() : await inflate(f.data, f.size, mismatch);
      if (story.length !== f.size || crc32(story) !== f.crc)
        throw mismatch();
      const name = apart(f.name, (n) => taken.has(n) || folders.has(n));
      taken.add(name);
      result.push({ name: `${archive}/${name}`, bytes: story, renamed: name !== f.name ? `${archive}/${f.raw}` : null });
    }
    return { stories: result, others };
  }

  // A name that busy does not hold: "story (2).z5" for "story.z5".
  function apart(name, busy) {
    if (!busy(name))
      return name;
    const dot = name.lastIndexOf('.');
    const stem = dot > name.lastIndexOf('/') + 1 ? name.slice(0, dot) : name;
    const ext = name.slice(stem.length);
    let k = 2;
    while (busy(`${stem} (${k})${ext}`))
      ++k;
    return `${stem} (${k})${ext}`;
  }

  return { storyName, Refusal, crc32, unzip, apart };
})();

if (typeof module === 'object' && module && module.exports)
  module.exports = lexidumpZip;
