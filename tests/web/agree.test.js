// The page computes the same frames as the desktop program: both builds, driven by drive.cpp
// (fixed clock, one input script, every drawing call logged), print the same lines and draw the
// same things. And when a click lets the sound out, the clip and its clock start over together.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT, DRIVEN_SITE, serve, launch, open } from './page.js';

const DESKTOP = process.env.FIGURE_DRIVEN || path.join(ROOT, 'build/tests/web/figure_driven');
const FRAMES = 301; // drive.cpp asks to quit after frame 300, and that frame runs to its end

let server;
let browser;

before(async () => {
  server = await serve(DRIVEN_SITE);
  browser = await launch();
});

after(async () => {
  await browser.close();
  await server.close();
});

function desktoprun() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'figure-driven-'));
  const log = path.join(scratch, 'draw.log');
  const run = spawnSync(DESKTOP, [], {
    cwd: ROOT, encoding: 'utf8', timeout: 60000,
    env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_RENDER_DRIVER: 'software',
           SDL_AUDIODRIVER: 'dummy', DRIVE_LOG: log },
  });
  assert.equal(run.status, 0, `${DESKTOP}: ${run.error || run.stderr}`);
  const draw = fs.readFileSync(log, 'utf8');
  fs.rmSync(scratch, { recursive: true });
  return { out: run.stdout.split('\n'), draw: draw.split('\n') };
}

// Runs the driven page to its end; `during` may act on the page while it runs.
async function webrun(during = async () => {}) {
  const page = await open(browser, server.url);
  const ended = page.waitForEvent('console', {
    predicate: (message) => message.text() === 'Performing cleanup!', timeout: 60000,
  });
  await during(page);
  await ended;
  const draw = await page.evaluate(
    () => window.Module.FS.readFile('draw.log', { encoding: 'utf8' }));
  await page.close();
  return { out: page.out, draw: draw.split('\n') };
}

// The first line at which two logs part, with a few lines of context, or null.
function parting(desktop, web) {
  for (let i = 0; i < Math.max(desktop.length, web.length); i++) {
    if (desktop[i] !== web[i]) {
      return { line: i + 1, desktop: desktop.slice(i, i + 3), web: web.slice(i, i + 3) };
    }
  }
  return null;
}

test('the page prints and draws every frame exactly as the desktop program does', async () => {
  const desktop = desktoprun();
  const web = await webrun();
  assert.equal(desktop.out.length, FRAMES + 2); // Hello world!, one number per frame, cleanup
  assert.equal(desktop.draw.filter((line) => line === 'present').length, FRAMES);
  assert.equal(parting(desktop.out, web.out), null);
  assert.equal(parting(desktop.draw, web.draw), null);
});

test('a click lets the sound out: the clip and its clock restart at the next frame', async () => {
  let clicked = 0;
  const web = await webrun(async (page) => {
    while (page.out.length < 60) await page.waitForTimeout(10);
    clicked = page.out.length - 1; // frames printed before the click
    await page.mouse.click(100, 400);
    await page.waitForFunction(() => window.Module.SDL2.audioContext.state === 'running');
  });
  // out[f] is the number printed at the end of frame f. The clock counts 32 ms per frame, so a
  // clock that starts over at the top of frame r prints from there what frames 1, 2, ... printed.
  const frames = web.out.slice(1, FRAMES + 1);
  const opening = frames.slice(0, 40).join();
  let restart = -1;
  for (let r = clicked; r < FRAMES - 40; r++) {
    if (frames.slice(r, r + 40).join() === opening) {
      restart = r;
      break;
    }
  }
  assert.ok(restart >= clicked, `the clock did not start over after frame ${clicked}`);
  assert.ok(restart - clicked <= 10, `the clock started over ${restart - clicked} frames late`);
  const desktop = desktoprun();
  assert.deepEqual(web.out.slice(0, clicked + 1), desktop.out.slice(0, clicked + 1));
});
