// The page computes the same frames as the desktop program: built with the record's shim
// (tests/shim/shim.cpp: fixed clock, scripted input, every observable SDL call written down), it
// must reproduce each pinned record of tests/golden/, which the desktop build reproduces in its
// own record test. And when a click lets the sound out, the clip and its clock start over
// together.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT, RECORD_SITE, serve, launch, open } from './page.js';

const GOLDEN = path.join(ROOT, 'tests/golden');
const WEBRECORD = path.join(ROOT, 'tests/web/webrecord.py');

let server;
let browser;
let scratch;

before(async () => {
  server = await serve(RECORD_SITE);
  browser = await launch();
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'figure-webrecord-'));
});

after(async () => {
  await browser.close();
  await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

function python(...args) {
  const run = spawnSync('python3', [WEBRECORD, ...args], { encoding: 'utf8' });
  return { status: run.status, text: run.stdout + run.stderr };
}

// Runs the record page to its end with the given files and shim settings; `during` may act on
// the page meanwhile. Returns its output lines, the shim's record and its exit status.
async function run({ query = '', files = {}, env = {}, during = async () => {} }) {
  const recordrun = { files: {}, env };
  for (const [name, file] of Object.entries(files)) {
    recordrun.files[name] = fs.readFileSync(file).toString('base64');
  }
  const page = await open(browser, server.url + query, {
    init: (value) => { window.recordrun = value; }, initarg: recordrun,
  });
  const ended = page.waitForEvent('console', {
    predicate: (message) => message.text() === 'Performing cleanup!', timeout: 120000,
  });
  await during(page);
  await ended;
  const calls = env.SHIM_RECORD ? await page.evaluate(
    (file) => window.Module.FS.readFile(file, { encoding: 'utf8' }), env.SHIM_RECORD) : '';
  const status = (await page.isVisible('#failure')) ? 1 : 0;
  await page.close();
  return { out: page.out, calls, status };
}

const scripts = fs.readdirSync(GOLDEN).filter((name) => name.endsWith('.script')).sort();
assert.ok(scripts.length > 0, 'no scripts in tests/golden');

for (const script of scripts) {
  const name = script.slice(0, -'.script'.length);
  test(`the page makes the pinned record of the desktop program: ${name}`, async () => {
    const text = fs.readFileSync(path.join(GOLDEN, script), 'utf8');
    const frames = Number(/^# frames (\d+)$/m.exec(text)[1]);
    const clip = path.join(scratch, 'audio.wav');
    assert.equal(python('clip', clip).status, 0);
    const files = { '/run/script': path.join(GOLDEN, script), '/run/resources/audio.wav': clip };
    for (const image of ['body.bmp', 'head.bmp', 'arm.bmp']) {
      files[`/run/resources/${image}`] = path.join(ROOT, 'resources', image);
    }
    const web = await run({
      query: '?resources=/run/resources',
      files,
      env: { SHIM_FRAMES: frames, SHIM_SCRIPT: '/run/script', SHIM_RECORD: '/run/calls',
             SHIM_LOG: '/run/log' },
    });
    fs.writeFileSync(path.join(scratch, 'calls'), web.calls);
    fs.writeFileSync(path.join(scratch, 'out'), web.out.join('\n'));
    const compared = python('compare', name, path.join(scratch, 'calls'),
                            path.join(scratch, 'out'), String(web.status));
    assert.equal(compared.status, 0, compared.text);
  });
}

test('a click lets the sound out: the clip and its clock restart at the next frame', async () => {
  let clicked = 0;
  const frames = 300;
  const none = path.join(scratch, 'none.script');
  fs.writeFileSync(none, '');
  const web = await run({
    files: { '/run/script': none },
    env: { SHIM_FRAMES: frames, SHIM_SCRIPT: '/run/script', SHIM_LOG: '/run/log' },
    during: async (page) => {
      while (page.out.length < 60) await page.waitForTimeout(10);
      clicked = page.out.length - 1; // frames printed before the click
      await page.mouse.click(100, 400);
      await page.waitForFunction(() => window.Module.SDL2.audioContext.state === 'running');
    },
  });
  // out[f] is the number printed at the end of frame f. The clock counts 32 ms per frame, so a
  // clock that starts over at the top of frame r prints from there what frames 1, 2, ... printed.
  const printed = web.out.slice(1, frames + 1);
  const opening = printed.slice(0, 40).join();
  let restart = -1;
  for (let r = clicked; r < frames - 40; r++) {
    if (printed.slice(r, r + 40).join() === opening) {
      restart = r;
      break;
    }
  }
  assert.ok(restart >= clicked, `the clock did not start over after frame ${clicked}`);
  assert.ok(restart - clicked <= 10, `the clock started over ${restart - clicked} frames late`);
});
