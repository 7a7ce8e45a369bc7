// Measures the microphone's latency in the page, in headless Chromium: Chromium's fake device
// plays two seconds of silence and two of a tone, in a loop, as the microphone of a browser
// source (sound allowed without a click). For each tone: from when its first block reaches the
// page to when the mouth is first drawn open for it (the present just before the loop's 32 ms
// sleep of the frame whose line shows the tone), and to when the mouth is first drawn shut after
// it. Needs build-web/ (tools/web.sh). Run from tests/web:
//
//     node miclatency.js [--tones 5] [--site DIR]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { SITE, TONEPEAK, serve, launch, open, tonefile, fakemic, listen, wholetone } from './page.js';

const { values: args } = parseArgs({
  options: { tones: { type: 'string', default: '5' }, site: { type: 'string', default: SITE } },
});

// The frames: when each frame's sleep began (the mouth was drawn just before) and the number
// printed after that sleep.
function sleeps() {
  window.sleeps = [];
  const settimeout = window.setTimeout;
  window.setTimeout = (callback, delay, ...rest) => {
    if (delay === 32) window.sleeps.push(performance.now());
    return settimeout(callback, delay, ...rest);
  };
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'figure-latency-'));
const server = await serve(path.resolve(args.site));
const browser = await launch({ autoplay: true, flags: fakemic(tonefile(path.join(folder, 'tone.wav'))) });

const measured = [];
const frames = [];
const level = TONEPEAK >> 7;
for (let tone = 0; tone < Number(args.tones); tone++) {
  const tab = await browser.newPage();
  await tab.addInitScript(listen);
  await tab.addInitScript(sleeps);
  tab.out = [];
  tab.err = [];
  await tab.goto(server.url + '?mic');
  const { start, end } = await wholetone(tab);
  await tab.waitForTimeout(500);
  const { printed, drawn } = await tab.evaluate(() => ({ printed: window.printed, drawn: window.sleeps }));
  const numbers = printed.filter(([, text]) => /^\d+$/.test(text));
  // A number is printed right after its frame's sleep: the frame was drawn when the last sleep
  // before the line began.
  const when = (test, after) => {
    for (const [printedat, text] of numbers) {
      const at = drawn.filter((time) => time < printedat).pop();
      if (at > after && test(+text)) return at;
    }
    return null;
  };
  const opened = when((n) => Math.abs(n - level) <= 1, start);
  const shut = when((n) => n === 0, end);
  const period = (drawn[drawn.length - 1] - drawn[1]) / (drawn.length - 2);
  measured.push([opened - start, shut - end]);
  frames.push(period);
  console.log(`tone ${tone + 1}: open after ${(opened - start).toFixed(1)} ms, shut after ` +
              `${(shut - end).toFixed(1)} ms; frame period ${period.toFixed(1)} ms`);
  await tab.close();
}
await browser.close();
await server.close();
fs.rmSync(folder, { recursive: true, force: true });

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const period = median(frames);
for (const [name, index] of [['open', 0], ['shut', 1]]) {
  const list = measured.map((m) => m[index]);
  console.log(`${name}: median ${median(list).toFixed(1)} ms (${(median(list) / period).toFixed(2)} ` +
              `frames), longest ${Math.max(...list).toFixed(1)} ms ` +
              `(${(Math.max(...list) / period).toFixed(2)} frames)`);
}
