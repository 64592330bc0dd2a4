// web/options.js under Node alone: its table agrees with the controls of
// shell.html, both directions read it alike, and, given the native program,
// each letter it holds is the program's.
//
//   node --test web/options.test.mjs [--native PATH]

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const { table, showLetters, fromControls, ticks } = require('./options.js');

const i = process.argv.indexOf('--native');
const native = i > 0 ? path.resolve(process.argv[i + 1]) : null;

// The controls as they start: stand-ins with the properties the table sets.
function fresh() {
  return Object.fromEntries(table.map((row) => [row.id, row.letters ? { checked: false } : { value: row.choices[0][0] }]));
}
const state = (controls) => Object.fromEntries(Object.entries(controls).map(([id, c]) => [id, c.checked ?? c.value]));

// The options fieldset of shell.html: each control's id, kind, the text of
// its label and, for a select, its options' values and texts.
function shellControls() {
  const html = fs.readFileSync(path.join(here, 'shell.html'), 'utf8');
  const fieldset = /<fieldset id="options">([\s\S]*?)<\/fieldset>/.exec(html)[1];
  const found = [];
  for (const m of fieldset.matchAll(/<label><input id="([^"]+)" type="checkbox">([^<]*)<\/label>/g))
    found.push({ id: m[1], kind: 'checkbox', label: m[2] });
  for (const m of fieldset.matchAll(/<select id="([^"]+)">([\s\S]*?)<\/select>/g)) {
    const options = [...m[2].matchAll(/<option value="([^"]*)">([^<]*)<\/option>/g)].map((o) => ({ value: o[1], text: o[2] }));
    found.push({ id: m[1], kind: 'select', options });
  }
  const all = [...fieldset.matchAll(/<(input|select)\b/g)].length;
  assert.equal(found.length, all, 'a control in the fieldset of another form than these');
  return found;
}

test('every control of shell.html has one row, and every row a control', () => {
  const controls = shellControls();
  assert.deepEqual(controls.map((c) => c.id).sort(), table.map((r) => r.id).sort());
  assert.equal(new Set(table.map((r) => r.id)).size, table.length);
});

test('each control shows the letter the page writes for it', () => {
  for (const c of shellControls()) {
    const row = table.find((r) => r.id === c.id);
    if (c.kind === 'checkbox') {
      assert.ok(row.letters, `${c.id} is a checkbox; its row gives no letters`);
      assert.ok(c.label.endsWith(` (-${row.letters[0]})`), `${c.id}: ${c.label}`);
    } else {
      assert.ok(row.choices, `${c.id} is a select; its row gives no choices`);
      assert.deepEqual(c.options.map((o) => o.value), row.choices.map((letters) => letters[0]));
      for (const o of c.options)
        assert.ok(o.text.endsWith(` (-${o.value})`), `${c.id}: ${o.text}`);
    }
  }
});

test('no letter stands for two controls or two choices', () => {
  const letters = table.flatMap((r) => r.letters ? [...r.letters] : r.choices.flatMap((c) => [...c]));
  assert.equal(new Set(letters).size, letters.length, letters.join(''));
});

test('no letters, no option argument', () => {
  assert.equal(fromControls(fresh()), '');
});

test('each letter shows in its control', () => {
  for (const row of table) {
    const states = row.letters ? [[true, row.letters]] : row.choices.map((letters) => [letters[0], letters]);
    for (const [value, letters] of states) {
      for (const c of letters) {
        const controls = fresh();
        // Away from the default first, so that a choice of it shows too.
        if (row.choices)
          controls[row.id].value = row.choices.at(-1)[0];
        showLetters(`-${c}`, controls);
        assert.equal(state(controls)[row.id], value, `-${c}`);
      }
    }
  }
});

test('letters of no row change nothing', () => {
  const controls = fresh();
  showLetters('-xyz?h', controls);
  assert.deepEqual(state(controls), state(fresh()));
});

test('the controls spell their letters in the order of the table', () => {
  const controls = fresh();
  controls.columns.value = '1';
  controls.numbers.checked = true;
  controls.flags.checked = true;
  assert.equal(fromControls(controls), '-1f#');
  controls.debug.checked = true;
  controls.columns.value = '3';
  assert.equal(fromControls(controls), '-3f#d');
  controls.columns.value = 'w';
  assert.equal(fromControls(controls), '-f#d');
});

test('every state of the controls comes back from the letters it spells', () => {
  // Each row's states: a checkbox off and on, each of a select's values.
  let states = [{}];
  for (const row of table) {
    const values = row.letters ? [false, true] : row.choices.map((c) => c[0]);
    states = states.flatMap((s) => values.map((v) => ({ ...s, [row.id]: v })));
  }
  assert.ok(states.length >= 80);
  for (const s of states) {
    const controls = fresh();
    for (const [id, v] of Object.entries(s))
      controls[id][typeof v === 'boolean' ? 'checked' : 'value'] = v;
    const arg = fromControls(controls);
    const again = fresh();
    showLetters(arg, again);
    assert.deepEqual(state(again), s, arg);
  }
});

test('ticks: whether an option argument ticks a checkbox', () => {
  assert.ok(ticks('-1f#', 'numbers'));
  assert.ok(ticks('-n', 'numbers'));
  assert.ok(ticks('-3nbw', 'flags'));
  assert.ok(!ticks('-1f', 'numbers'));
  assert.ok(!ticks('', 'numbers'));
  assert.ok(!ticks('#n', 'numbers'));
});

// Each letter gives the program's report of the letter the page writes.
test('the letters are the program\'s', { skip: native ? false : 'no --native PATH' }, () => {
  const story = path.join(here, '..', 'examples', 'alpha5.z5');
  const run = (arg) => spawnSync(native, [arg, story], { encoding: 'latin1' }).stdout;
  for (const row of table) {
    for (const letters of row.letters ? [row.letters] : row.choices) {
      const written = run(`-${letters[0]}`);
      for (const c of letters.slice(1))
        assert.equal(run(`-${c}`), written, `-${c} and -${letters[0]}`);
    }
  }
  assert.notEqual(run('-1'), run('-w'));
});
