'use strict';
// What the page shows of the program's output: the report as UTF-8 text,
// the listing with its messages, status and announcement, and the search.
// shown, numberedEntries and summary need no page: under Node,
// require('./display.js') gives them (web/display.test.mjs).
const lexidumpDisplay = (() => {
  const $ = (id) => document.getElementById(id);
  let listings = 0;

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

  // The entries of one file's one-column numbered listing (-1#), as
  // {number, word}.  They follow the dictionary-address line, which every
  // listing has; the separator and count lines may be missing.  A number
  // has four digits or more: a Glulx dictionary may hold far more than
  // 99,999 entries.
  function numberedEntries(text) {
    const found = [];
    let inEntries = false;
    for (const line of text.split('\n')) {
      if (line.startsWith('Vocabulary table at offset ')) {
        inEntries = true;
        continue;
      }
      const m = inEntries && /^(\d{4,}) (.*)$/.exec(line);
      if (m)
        found.push({ number: m[1], word: m[2].replace(/ +$/, '') });
    }
    return found;
  }

  // One short line for a screen reader: the file and its number of
  // entries, or how many files and entries in all, and the status.  text
  // is the shown report of the files named, status the program's; a
  // numbered listing has no count line, so then its entries are counted,
  // as entries() gives them ({file, ...}).
  async function summary(text, status, names, numbered, entries) {
    const files = names.map((name) => ({ name, count: null, glulx: false, last: '' }));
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
    if (numbered && files.some((f) => f.count === null && f.last)) {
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

  function showMessages(refusals, programErr) {
    const errorBox = $('error');
    const message = refusals.map((r) => r + '\n').join('') + programErr;
    errorBox.textContent = message;
    errorBox.hidden = message === '';
  }

  // A listing, {text, status, message, announcement}, or null for none;
  // refusals are the lines about archives that could not be opened, shown
  // before the program's message.  The report's data-listing counts the
  // listings shown.
  function showListing(listing, refusals) {
    const report = $('report');
    if (!listing) {
      report.textContent = '';
      $('status').textContent = '';
      $('announce').textContent = '';
      showMessages(refusals, '');
      $('download').disabled = true;
      $('copy').disabled = true;
      report.dataset.listing = String(++listings);
      return;
    }
    report.textContent = listing.text;
    showMessages(refusals, listing.message);
    $('status').textContent = String(listing.status);
    $('announce').textContent = listing.announcement;
    $('download').disabled = false;
    $('copy').disabled = false;
    report.dataset.listing = String(++listings);
  }

  // The words of the files' entries (entries(), as {file, number, word})
  // that contain the letters typed, in any case, as a list with a count;
  // under each file's name when there are several.
  async function search(fileCount, entries) {
    const count = $('count');
    const box = $('matches');
    const typed = $('word').value;
    const wanted = typed.toLowerCase();
    if (!wanted || !fileCount) {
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
    const several = fileCount > 1;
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

  return { shown, numberedEntries, summary, showListing, search };
})();

if (typeof module === 'object' && module && module.exports)
  module.exports = lexidumpDisplay;
