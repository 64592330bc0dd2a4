'use strict';
// The page around the compiled program: it gathers files and options, runs
// the program's own main on them and shows what the program wrote.  Every
// listing rule stays in the program.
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

  // The chosen files, {name, bytes}, in the order chosen.
  let stories = [];
  // The option argument handed to the program: an address's opts value as
  // it came, until a control is changed; then the one the controls spell.
  let optionArg = '';
  let lastReport = null;
  let listings = 0;
  let generation = 0;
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
    for (const f of files)
      mod.FS.writeFile(f.name, f.bytes);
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

  // As on a terminal: bytes outside 0x20-0x7E other than line ends become ?.
  function shown(bytes) {
    const ascii = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) {
      const b = bytes[i];
      ascii[i] = b === 0x0a || (b >= 0x20 && b <= 0x7e) ? b : 0x3f;
    }
    return new TextDecoder().decode(ascii);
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

  async function list() {
    showCommand();
    if (!stories.length)
      return;
    const mine = ++generation;
    document.body.setAttribute('aria-busy', 'true');
    let result;
    try {
      result = await runProgram(programArgs(optionArg, stories), stories);
    } catch (e) {
      result = { status: 1, out: new Uint8Array(0), err: null, crash: String(e && e.message || e) };
    }
    if (mine !== generation)
      return;
    document.body.removeAttribute('aria-busy');
    lastReport = result.out;
    report.textContent = shown(result.out);
    const message = result.crash ? `The program stopped: ${result.crash}` : shown(result.err);
    errorBox.textContent = message;
    errorBox.hidden = message === '';
    statusBox.textContent = String(result.status);
    $('download').disabled = false;
    $('copy').disabled = false;
    report.dataset.listing = String(++listings);
  }

  async function choose(fileList) {
    const files = Array.from(fileList);
    if (!files.length)
      return;
    const read = await Promise.all(files.map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
    // Two files of one name from different folders would meet in the
    // program's one folder.
    const taken = new Set();
    const renamed = [];
    for (const f of read) {
      let name = f.name;
      if (taken.has(name)) {
        const dot = name.lastIndexOf('.');
        const stem = dot > 0 ? name.slice(0, dot) : name;
        const ext = dot > 0 ? name.slice(dot) : '';
        for (let k = 2; taken.has(name); ++k) name = `${stem} (${k})${ext}`;
        renamed.push(`${f.name} as ${name}`);
      }
      taken.add(name);
      f.name = name;
    }
    stories = read;
    searchList = null;
    $('chosen').textContent = (stories.length === 1 ? 'Chosen: ' : `${stories.length} files chosen: `) +
      stories.map((f) => f.name).join(', ') + (renamed.length ? ` (named apart: ${renamed.join(', ')})` : '');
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
      const { out } = await runProgram(programArgs('-1#', [f]), files);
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
    const box = $('matches');
    const wanted = $('word').value.toLowerCase();
    if (!wanted || !stories.length) {
      box.textContent = '';
      return;
    }
    const all = await entries();
    if ($('word').value.toLowerCase() !== wanted)
      return;
    const hits = all.filter((e) => e.word.toLowerCase().includes(wanted));
    if (!hits.length) {
      box.textContent = `No dictionary word contains "${wanted}".`;
      return;
    }
    const several = new Set(hits.map((e) => e.file)).size > 1 || stories.length > 1;
    const lines = [];
    let file = null;
    for (const e of hits) {
      if (several && e.file !== file) {
        if (file !== null) lines.push('');
        lines.push(e.file + ':');
        file = e.file;
      }
      lines.push(`${e.number} ${e.word}`);
    }
    box.textContent = lines.join('\n');
  }

  function download() {
    if (!lastReport)
      return;
    const first = stories[0] ? stories[0].name : 'report';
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
