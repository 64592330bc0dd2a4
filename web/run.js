'use strict';
// Running the compiled program (createLexidump, which its own script in the
// page defines): runProgram(args, files) writes the files, {name, bytes},
// into the module's file system and calls the program's main with args; it
// gives back the exit status and the bytes written to standard output and
// standard error.  Under Node, require('./run.js') gives fileArg,
// programArgs and apart (web/run.test.mjs).
const lexidumpRun = (() => {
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

  // A name that busy does not hold: "story (2).z5" for "story.z5".  Files
  // chosen from different folders all go into the program's one folder.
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

  return { runProgram, fileArg, programArgs, apart };
})();

if (typeof module === 'object' && module && module.exports)
  module.exports = lexidumpRun;
