// web/run.js under Node alone: the names it gives the program for the
// files chosen.
//
//   node --test web/run.test.mjs

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const { fileArg, programArgs, apart } = require('./run.js');

test('apart: a name that none of the busy ones is', () => {
  const busy = new Set(['a.z5', 'a (2).z5', 'dir.v2/readme', 'noext']);
  const free = (n) => busy.has(n);
  assert.equal(apart('b.z5', free), 'b.z5');
  assert.equal(apart('a.z5', free), 'a (3).z5');
  assert.equal(apart('dir.v2/readme', free), 'dir.v2/readme (2)');
  assert.equal(apart('noext', free), 'noext (2)');
});

test('a file name is never taken for an option', () => {
  assert.deepEqual(programArgs('-1f', [{ name: '-x.z5' }, { name: '?' }, { name: 'game.zip' }]),
    ['-1f', './-x.z5', './?', 'game.zip']);
  assert.deepEqual(programArgs('', [{ name: 'a.z5' }]), ['a.z5']);
  assert.equal(fileArg('/x'), '/x');
});
