// Measures the frame period of the page in headless Chromium beside that of the desktop program
// in a private Xvfb, in turns (desktop, page, desktop, page, ...) so that background load falls
// on both alike. Both print one line a frame; each line is timed as it arrives (in the page, by
// the page's own clock). Needs build/figure and build-web/ (tools/web.sh). Run from tests/web:
//
//     node period.js [--rounds 3] [--seconds 10] [--site DIR] [--program FILE]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { ROOT, SITE, serve, launch, open, lines } from './page.js';

const { values: args } = parseArgs({
  options: {
    rounds: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '10' },
    warmup: { type: 'string', default: '1' },
    site: { type: 'string', default: SITE },
    program: { type: 'string', default: path.join(ROOT, 'build/figure') },
  },
});
const SECONDS = Number(args.seconds);
const WARMUP = Number(args.warmup);
const FRAME = /^\d+$/;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// (seconds, periods) over the frame times after the warm-up.
function span(times) {
  const kept = times.filter((t) => t >= times[0] + WARMUP * 1000);
  return [(kept[kept.length - 1] - kept[0]) / 1000, kept.length - 1];
}

async function xvfb(scratch) {
  const file = path.join(scratch, 'display');
  const fd = fs.openSync(file, 'w');
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten',
    'tcp'], { stdio: ['ignore', 'ignore', 'ignore', fd] });
  fs.closeSync(fd);
  for (let i = 0; i < 100 && !fs.readFileSync(file, 'utf8').includes('\n'); i++) await sleep(100);
  const number = fs.readFileSync(file, 'utf8').trim();
  if (!number) throw new Error('Xvfb did not start');
  return { display: ':' + number, stop: () => server.kill() };
}

async function desktop(display) {
  const program = spawn('stdbuf', ['-oL', args.program], {
    cwd: ROOT, stdio: ['ignore', 'pipe', 'ignore'],
    env: { ...process.env, DISPLAY: display, SDL_AUDIODRIVER: 'dummy', SDL_VIDEODRIVER: 'x11' },
  });
  const times = [];
  let rest = '';
  program.stdout.on('data', (chunk) => {
    const now = performance.now();
    const parts = (rest + chunk).split('\n');
    rest = parts.pop();
    for (const line of parts) if (FRAME.test(line)) times.push(now);
  });
  const ended = new Promise((resolve) => program.on('exit', resolve));
  await sleep(SECONDS * 1000);
  program.kill('SIGTERM'); // a quit event: the program ends its frame and cleans up
  if ((await ended) !== 0) throw new Error(`${args.program} did not end cleanly`);
  return times;
}

async function page(browser, url) {
  const tab = await open(browser, url);
  await lines(tab, 1);
  await tab.waitForTimeout(SECONDS * 1000);
  const times = await tab.evaluate(() => window.frametimes);
  await tab.close();
  return times;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'figure-period-'));
const server = await serve(path.resolve(args.site));
const browser = await launch();
// The page's own clock at each line of the program's output.
await browser.addInitScript(() => {
  window.frametimes = [];
  const log = console.log;
  console.log = (...text) => {
    if (/^\d+$/.test(String(text[0]))) window.frametimes.push(performance.now());
    log(...text);
  };
});
const x = await xvfb(scratch);
const totals = { desktop: [0, 0], page: [0, 0] };
try {
  for (let round = 1; round <= Number(args.rounds); round++) {
    for (const [name, run] of [['desktop', () => desktop(x.display)],
                               ['page', () => page(browser, server.url)]]) {
      const [seconds, periods] = span(await run());
      totals[name][0] += seconds;
      totals[name][1] += periods;
      console.log(`round ${round} ${name.padEnd(8)} ${String(periods + 1).padStart(4)} frames ` +
                  `${(1000 * seconds / periods).toFixed(2)} ms/frame`);
    }
  }
} finally {
  x.stop();
  await browser.close();
  await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
const mean = (name) => 1000 * totals[name][0] / totals[name][1];
for (const name of ['desktop', 'page']) {
  console.log(`${name.padEnd(8)} mean frame period ${mean(name).toFixed(2)} ms`);
}
console.log(`page / desktop: ${(mean('page') / mean('desktop')).toFixed(3)}`);
