// The page's display rule as its tests write it down, apart from the page's
// own code: each whole UTF-8 character as itself, but for the control
// characters other than the line feed; each other byte a ?.

const strict = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

export function shownByRule(buf) {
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
