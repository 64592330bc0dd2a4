'use strict';
// The page around the compiled program: it gathers files and options, opens
// zip archives, runs the program's own main on the story files and shows
// what the program wrote.  Every listing rule stays in the program.
(() => {
  const $ = (id) => document.getElementById(id);
  const controls = {
    columns: $('columns'),
    numbers: $('numbers'),
    flags: $('flags'),
    debug: $('debug'),
  };
  const report = $('report');
  const errorBox = $('error');
  const statusBox = $('status');
  const note = $('note');

  // The files handed to the program, {name, bytes}: the chosen ones in the
  // order chosen, an archive's story files in its place.
  let stories = [];
  // One line for each chosen archive that cannot be opened.
  let refusals = [];
  // The option argument handed to the program: an address's opts value as
  // it came, until a control is changed; then the one the controls spell.
  let optionArg = '';
  let lastReport = null;
  let listings = 0;
  let generation = 0;
  let choice = 0;
  let searchList = null;

  class Sink {
    constructor() { this.buf = new Uint8Array(1 << 16); this.len = 0; }
    push(b) {
      if (this.len === this.buf.length) {
        const bigger = new Uint8Array(this.buf.length * 2);
        bigger.set(this.buf);
        this.buf = bigger;
      }
      // The runtime hands over bytes from a signed view of memory.
      this.buf[this.len++] = b & 0xff;
    }
    bytes() { return this.buf.slice(0, this.len); }
  }

  // The switches last for the whole program, so every run gets a module
  // instance of its own.
  async function runProgram(args, files) {
    const out = new Sink();
    const err = new Sink();
    const mod = await createLexidump({
      thisProgram: 'lexidump',
      stdin: () => null,
      stdout: (b) => out.push(b),
      stderr: (b) => err.push(b),
    });
    mod.FS.mkdir('/stories');
    mod.FS.chdir('/stories');
    for (const f of files) {
      const slash = f.name.lastIndexOf('/');
      if (slash > 0)
        mod.FS.mkdirTree('/stories/' + f.name.slice(0, slash));
      mod.FS.writeFile(f.name, f.bytes);
    }
    let status;
    try {
      status = mod.callMain(args);
    } catch (e) {
      // exit() may reach here as the runtime's ExitStatus instead of a
      // return value.
      if (e && e.name === 'ExitStatus')
        status = e.status;
      else
        throw e;
    }
    return { status, out: out.bytes(), err: err.bytes() };
  }

  // A name the program takes for a file, never for an option.
  function fileArg(name) {
    return name.startsWith('-') || name === '?' ? './' + name : name;
  }

  function programArgs(option, files) {
    const args = files.map((f) => fileArg(f.name));
    return option ? [option, ...args] : args;
  }

  // The report as UTF-8 text.  Each byte outside a valid sequence (overlong
  // forms and surrogates are not valid) is one ?, so Z-code bytes beyond
  // ASCII look as they do on a terminal; so is each control character other
  // than the line feed.
  function shown(bytes) {
    const units = new Uint16Array(bytes.length);
    let n = 0;
    for (let i = 0; i < bytes.length;) {
      const b = bytes[i];
      let cp = -1;
      let len = 1;
      if (b < 0x80) {
        cp = b;
      } else if (b >= 0xc2 && b <= 0xf4) {
        len = b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        const low = b === 0xe0 ? 0xa0 : b === 0xf0 ? 0x90 : 0x80;
        const high = b === 0xed ? 0x9f : b === 0xf4 ? 0x8f : 0xbf;
        cp = b & (0x7f >> len);
        for (let k = 1; k < len; ++k) {
          const c = bytes[i + k];
          if (!(c >= (k === 1 ? low : 0x80) && c <= (k === 1 ? high : 0xbf))) {
            cp = -1;
            len = 1;
            break;
          }
          cp = cp << 6 | c & 0x3f;
        }
      }
      i += len;
      if (cp < 0 || (cp < 0x20 && cp !== 0x0a) || (cp >= 0x7f && cp <= 0x9f)) {
        units[n++] = 0x3f;
      } else if (cp >= 0x10000) {
        units[n++] = 0xd800 | (cp - 0x10000) >> 10;
        units[n++] = 0xdc00 | cp & 0x3ff;
      } else {
        units[n++] = cp;
      }
    }
    let text = '';
    for (let i = 0; i < n; i += 8192)
      text += String.fromCharCode.apply(null, units.subarray(i, Math.min(n, i + 8192)));
    return text;
  }

  // Zip archives: the central directory names the members; only the story
  // files among them are read.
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

  function shellWord(s) {
    if (/^[A-Za-z0-9._\/+%@:,=-][A-Za-z0-9._\/+%@:,=#-]*$/.test(s))
      return s;
    return "'" + s.replace(/'/g, "'\\''") + "'";
  }

  function showCommand() {
    const words = ['lexidump'];
    if (optionArg)
      words.push(optionArg);
    if (stories.length)
      for (const f of stories) words.push(fileArg(f.name));
    else
      words.push('file…');
    $('command').textContent = words.map((w) => (w === 'file…' ? w : shellWord(w))).join(' ');
  }

  // What each letter of an option argument shows in the controls; the
  // program reads the same argument itself.
  function mirrorLetters(arg) {
    for (const c of arg.slice(1)) {
      if (c === '#' || c === 'n') controls.numbers.checked = true;
      else if (c === 'f' || c === 'b') controls.flags.checked = true;
      else if (c === 'd' || c === 'm') controls.debug.checked = true;
      else if (c === 'w' || c === '0') controls.columns.value = 'w';
      else if (c >= '1' && c <= '9') controls.columns.value = c;
    }
  }

  function optionFromControls() {
    let letters = '';
    if (controls.columns.value !== 'w') letters += controls.columns.value;
    if (controls.flags.checked) letters += 'f';
    if (controls.numbers.checked) letters += '#';
    if (controls.debug.checked) letters += 'd';
    return letters ? '-' + letters : '';
  }

  function readAddress() {
    const opts = new URLSearchParams(location.search).get('opts');
    if (opts && opts.startsWith('-')) {
      optionArg = opts;
      mirrorLetters(opts);
    } else if (opts) {
      note.textContent = `Left out the address's opts value "${opts}": an option argument starts with -.`;
    }
  }

  function writeAddress() {
    const url = new URL(location.href);
    if (optionArg)
      url.searchParams.set('opts', optionArg);
    else
      url.searchParams.delete('opts');
    try {
      history.replaceState(null, '', url.href);
    } catch {
      // Some browsers keep the address of a page opened from disk fixed.
    }
  }

  function optionsChanged() {
    note.textContent = '';
    optionArg = optionFromControls();
    writeAddress();
    showCommand();
    list();
  }

  // One short line for a screen reader: the file and its number of
  // entries, or how many files and entries in all, and the status.
  async function summary(text, status) {
    const files = stories.map((f) => ({ name: f.name, count: null, glulx: false, last: '' }));
    let file = null;
    let k = 0;
    for (const line of text.split('\n')) {
      if (k < files.length && line === `${files[k].name}:`) {
        file = files[k++];
        continue;
      }
      if (!file || line === '')
        continue;
      if (file.count === null && /^\d+ vocabulary entries$/.test(line))
        file.count = Number(line.split(' ')[0]);
      if (line === 'Glulx story file' && !file.last)
        file.glulx = true;
      file.last = line;
    }
    // Numbered entries come without the count line.
    if (/^-.*[#n]/.test(optionArg) && files.some((f) => f.count === null && f.last)) {
      const all = await entries();
      for (const f of files)
        if (f.count === null && all.some((e) => e.file === f.name))
          f.count = all.filter((e) => e.file === f.name).length;
    }
    if (files.length === 1) {
      const f = files[0];
      const what = f.count !== null ? `${f.count} vocabulary entries` :
        f.last.replace(/^[A-Z](?=[a-z])/, (c) => c.toLowerCase()) || 'nothing listed';
      return `${f.name}: ${f.glulx ? 'Glulx, ' : ''}${what}, status ${status}`;
    }
    const total = files.reduce((sum, f) => sum + (f.count || 0), 0);
    return `${files.length} files: ${total} vocabulary entries, status ${status}`;
  }

  function showMessages(programErr) {
    const message = refusals.map((r) => r + '\n').join('') + programErr;
    errorBox.textContent = message;
    errorBox.hidden = message === '';
  }

  async function list() {
    showCommand();
    const mine = ++generation;
    if (!stories.length) {
      lastReport = null;
      report.textContent = '';
      statusBox.textContent = '';
      $('announce').textContent = '';
      showMessages('');
      $('download').disabled = true;
      $('copy').disabled = true;
      report.dataset.listing = String(++listings);
      return;
    }
    document.body.setAttribute('aria-busy', 'true');
    let result;
    try {
      result = await runProgram(programArgs(optionArg, stories), stories);
    } catch (e) {
      result = { status: 1, out: new Uint8Array(0), err: null, crash: String(e && e.message || e) };
    }
    if (mine !== generation)
      return;
    const text = shown(result.out);
    const announcement = await summary(text, result.status);
    if (mine !== generation)
      return;
    document.body.removeAttribute('aria-busy');
    lastReport = result.out;
    report.textContent = text;
    showMessages(result.crash ? `The program stopped: ${result.crash}` : shown(result.err));
    statusBox.textContent = String(result.status);
    $('announce').textContent = announcement;
    $('download').disabled = false;
    $('copy').disabled = false;
    report.dataset.listing = String(++listings);
  }

  async function choose(fileList) {
    const files = Array.from(fileList);
    if (!files.length)
      return;
    const mine = ++choice;
    $('chosen').textContent = 'Reading…';
    const read = await Promise.all(files.map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
    // Two files of one name from different folders would meet in the
    // program's one folder.
    const taken = new Set();
    const renamed = [];
    for (const f of read) {
      const name = apart(f.name, (n) => taken.has(n));
      if (name !== f.name)
        renamed.push(`${f.name} as ${name}`);
      taken.add(name);
      f.name = name;
    }
    const chosen = [];
    const contents = [];
    const refused = [];
    for (const f of read) {
      if (!/\.zip$/i.test(f.name)) {
        chosen.push(f);
        continue;
      }
      try {
        const z = await unzip(f.name, f.bytes);
        chosen.push(...z.stories);
        for (const s of z.stories)
          if (s.renamed) renamed.push(`${s.renamed} as ${s.name}`);
        if (!z.stories.length)
          contents.push(`No story file in ${f.name}` + (z.others.length ? `: ${z.others.join(', ')}` : '.'));
        else if (z.others.length)
          contents.push(`Also in ${f.name}: ${z.others.join(', ')}`);
      } catch (e) {
        // A browser without DecompressionStream lands here too.
        refused.push(`Can't open ${f.name}: ${e instanceof Refusal ? e.message : String(e && e.message || e)}.`);
      }
    }
    if (mine !== choice)
      return;
    stories = chosen.map((f) => ({ name: f.name, bytes: f.bytes }));
    refusals = refused;
    searchList = null;
    $('chosen').textContent = (read.length === 1 ? 'Chosen: ' : `${read.length} files chosen: `) +
      read.map((f) => f.name).join(', ') + (renamed.length ? ` (named apart: ${renamed.join(', ')})` : '');
    $('contents').textContent = contents.join('\n');
    await list();
    search();
  }

  // Entries as the program's one-column numbered listing gives them, one
  // file at a time so that no line of a listing can pass for a file's end.
  // The entries follow the dictionary-address line, which every listing
  // has; the separator and count lines may be missing.
  async function entries() {
    if (searchList)
      return searchList;
    const files = stories;
    const found = [];
    for (const f of files) {
      const { out } = await runProgram(programArgs('-1#', [f]), [f]);
      let inEntries = false;
      for (const line of shown(out).split('\n')) {
        if (line.startsWith('Vocabulary table at offset ')) {
          inEntries = true;
          continue;
        }
        const m = inEntries && /^(\d{4,5}) (.*)$/.exec(line);
        if (m)
          found.push({ file: f.name, number: m[1], word: m[2].replace(/ +$/, '') });
      }
    }
    if (files === stories)
      searchList = found;
    return found;
  }

  async function search() {
    const count = $('count');
    const box = $('matches');
    const typed = $('word').value;
    const wanted = typed.toLowerCase();
    if (!wanted || !stories.length) {
      count.textContent = '';
      box.replaceChildren();
      return;
    }
    const all = await entries();
    if ($('word').value !== typed)
      return;
    const hits = all.filter((e) => e.word.toLowerCase().includes(wanted));
    count.textContent = hits.length === 1 ? `1 word contains "${typed}"` :
      `${hits.length ? hits.length : 'No'} words contain "${typed}"`;
    const several = stories.length > 1;
    const parts = [];
    let list = null;
    let file = null;
    for (const e of hits) {
      if (!list || e.file !== file) {
        file = e.file;
        if (several) {
          const h = document.createElement('h3');
          h.textContent = file;
          parts.push(h);
        }
        list = document.createElement('ul');
        parts.push(list);
      }
      const li = document.createElement('li');
      li.textContent = `${e.number} ${e.word}`;
      list.append(li);
    }
    box.replaceChildren(...parts);
  }

  function download() {
    if (!lastReport)
      return;
    const first = stories[0] ? stories[0].name.slice(stories[0].name.lastIndexOf('/') + 1) : 'report';
    const dot = first.lastIndexOf('.');
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([lastReport], { type: 'text/plain' }));
    a.download = (dot > 0 ? first.slice(0, dot) : first) + '.txt';
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  async function copy() {
    const text = report.textContent;
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      const range = document.createRange();
      range.selectNodeContents(report);
      const sel = getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
      document.execCommand('copy');
      sel.removeAllRanges();
    }
    note.textContent = 'Copied.';
    setTimeout(() => { if (note.textContent === 'Copied.') note.textContent = ''; }, 3000);
  }

  $('files').addEventListener('change', (e) => choose(e.target.files));
  for (const c of Object.values(controls))
    c.addEventListener('change', optionsChanged);
  $('download').addEventListener('click', download);
  $('copy').addEventListener('click', copy);
  $('word').addEventListener('input', search);

  let dragDepth = 0;
  document.addEventListener('dragenter', (e) => {
    e.preventDefault();
    if (++dragDepth === 1) document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) { dragDepth = 0; document.body.classList.remove('dragging'); }
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    dragDepth = 0;
    document.body.classList.remove('dragging');
    if (e.dataTransfer) choose(e.dataTransfer.files);
  });

  readAddress();
  showCommand();
})();
