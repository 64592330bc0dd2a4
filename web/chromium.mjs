// The system's Chromium, for the page's test and its benchmark: nothing can
// be downloaded here, so puppeteer-core drives the browser already installed.

import fs from 'node:fs';
import path from 'node:path';

export function onPath(...names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter))
    for (const name of names) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch { /* not here */ }
    }
  return null;
}

// LEXIDUMP_CHROMIUM names a browser other than the one on PATH.
export function findChromium() {
  return process.env.LEXIDUMP_CHROMIUM || onPath('chromium', 'chromium-browser');
}

// Headless, with a fresh profile, and without the background requests that a
// closed network refuses.  The sandbox cannot start as root, and only there
// is it turned off.
export function launch(puppeteer, executablePath, userDataDir) {
  return puppeteer.launch({
    executablePath,
    headless: true,
    userDataDir,
    args: [
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
}
