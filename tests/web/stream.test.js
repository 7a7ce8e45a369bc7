// The page as a live avatar in a streaming program's browser source: the microphone (at its
// real level, the options' sensitivity and threshold, refusals said on the page), a transparent
// background around the figure, and the view of a browser source.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  SITE, WIDTH, HEIGHT, TONEPEAK, serve, launch, open, lines, audiostate, decodepng, shot, wav,
  tonefile, fakemic, listen, wholetone, letterbox,
} from './page.js';

let server;
let folder;
let tonebrowser;
let browser;

before(async () => {
  server = await serve(SITE);
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'figure-mic-'));
  // A browser source lets sound out without a click, as here.
  tonebrowser = await launch({ autoplay: true, flags: fakemic(tonefile(path.join(folder, 'tone.wav'))) });
  // An ordinary browser window holds sound back until a click.
  browser = await launch();
});

after(async () => {
  await tonebrowser.close();
  await browser.close();
  await server.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

// The numbers the program printed, one a frame, with the time each was printed.
function frames(printed) {
  return printed.filter(([, text]) => /^\d+$/.test(text)).map(([time, text]) => [time, +text]);
}

test('?mic: the mouth is shut through silence and open at the tone\'s real level to its end',
     async () => {
  const page = await open(tonebrowser, server.url + '?mic', { init: listen });
  const { start, end, tone, arrivals } = await wholetone(page);
  await lines(page, page.out.length + 5); // frames after the tone's end
  const printed = frames(await page.evaluate(() => window.printed));
  const level = TONEPEAK >> 7;

  // The browser's voice processing is off: it would fade a steady sound within seconds.
  const settings = await page.evaluate(
    () => window.Module.SDL2.capture.stream.getAudioTracks()[0].getSettings());
  assert.deepEqual([settings.echoCancellation, settings.noiseSuppression, settings.autoGainControl],
                   [false, false, false]);
  // Through the page the tone keeps its level: what the mouth reads is the microphone's own.
  // A block the browser could not hand over in time comes silent, rarely.
  assert.ok(tone.length > 100, `${tone.length} blocks of tone`);
  const lost = tone.filter((peak) => peak < 100);
  assert.ok(lost.length < tone.length / 20, `${lost.length} of ${tone.length} blocks silent`);
  // A frame reads the newest values, those of the last block or two before its sleep.
  const lostat = arrivals.filter(([time, peak]) => time > start && time < end && peak < 100)
    .map(([time]) => time);
  const afterloss = ([time]) => lostat.some((at) => at > time - 80 && at < time);
  assert.deepEqual(tone.filter((peak) => peak >= 100 && Math.abs(peak - TONEPEAK) > 60), [],
                   'blocks of the tone off its level');

  // Silence before the tone; the tone at one level from the fourth frame after it reaches the
  // page to its end; silence again from the fourth frame after the tone's end: the mouth follows
  // within three frames, the goal for the page (the frame's line is printed after its sleep).
  const before = printed.filter(([time]) => time > arrivals[0][0] && time < start);
  const during = printed.filter(([time]) => time > start && time < end).slice(3);
  const afterwards = printed.filter(([time]) => time > end).slice(3);
  assert.ok(before.length > 10 && during.length > 40 && afterwards.length > 0,
            `${before.length}, ${during.length}, ${afterwards.length} frames`);
  assert.deepEqual(before.filter(([, n]) => n !== 0), [], 'the mouth opened in the silence');
  assert.deepEqual(during.filter((frame) => Math.abs(frame[1] - level) > 1 && !afterloss(frame)), [],
                   `not at the tone's level ${level} throughout`);
  assert.deepEqual(afterwards.filter(([, n]) => n !== 0), [], 'the mouth stayed open after the tone');
  assert.deepEqual(page.err, []);
  assert.equal(await page.isVisible('#warning'), false);
  await page.close();
});

// The mouth in a screenshot: the number of rows that hold a black run at least 30 pixels wide,
// which only the mouth (40 wide) has; the eyes and eyebrows are 15 wide.
function mouthheight(image) {
  let rows = 0;
  for (let y = 150; y < 600; y++) {
    let run = 0;
    let longest = 0;
    for (let x = 400; x < 880; x++) {
      const [r, g, b] = image.at(x, y);
      run = r < 16 && g < 16 && b < 16 ? run + 1 : 0;
      longest = Math.max(longest, run);
    }
    if (longest >= 30) rows++;
  }
  return rows;
}

// The mouth rule of the desktop: a peak of 6000 times the sensitivity opens it 15 pixels; a peak
// at or below the threshold keeps it shut.
for (const [query, height] of [
  ['?mic', 15],
  ['?mic&sensitivity=2&threshold=300', 30],
  ['?mic&threshold=6500', 0],
]) {
  test(`${query}: the mouth is ${height} pixels high in the tone`, async () => {
    const page = await open(tonebrowser, server.url + query, { init: listen });
    const level = TONEPEAK >> 7;
    // A screenshot between frames that all read the tone.
    let measured = null;
    for (let tries = 0; measured === null && tries < 40; tries++) {
      await page.waitForTimeout(100);
      const recent = () => page.evaluate(() => window.printed.slice(-4).map(([, text]) => +text));
      if ((await recent()).some((n) => Math.abs(n - level) > 1)) continue;
      const image = await shot(page);
      if ((await recent()).some((n) => Math.abs(n - level) > 1)) continue;
      measured = mouthheight(image);
    }
    assert.notEqual(measured, null, 'the tone never held over a screenshot');
    assert.ok(Math.abs(measured - height) <= 1, `mouth ${measured} pixels high`);
    await page.close();
  });
}

test('a microphone that delivers only zeros is named after five seconds, on the console and the page',
     async () => {
  const zeros = path.join(folder, 'zeros.wav');
  fs.writeFileSync(zeros, wav(new Array(48000).fill(0)));
  const zerobrowser = await launch({ autoplay: true, flags: fakemic(zeros) });
  const page = await open(zerobrowser, server.url + '?mic');
  await page.waitForSelector('#warning', { state: 'visible', timeout: 20000 });
  const said = await page.textContent('#warning');
  assert.match(said, /capture device .*only silence \(exact zeros\) for five seconds/);
  assert.match(said, /browser's settings/);
  assert.equal(page.err.length, 1);
  assert.match(page.err[0], /^figure: .*only silence/);
  assert.ok(page.out.length > 100, 'the program stopped');
  await zerobrowser.close();
});

// What the browser refuses, said on the page in one line that names the microphone and what to
// do. The figure keeps moving with its mouth shut, unless there can be no microphone at all.
for (const { what, flags, host, said, runs } of [
  { what: 'the visitor says no', flags: ['--use-fake-device-for-media-stream',
    '--deny-permission-prompts'], said: /^The microphone was refused: allow it .* reload$/, runs: true },
  { what: 'no device', flags: ['--use-fake-ui-for-media-stream'],
    said: /^No microphone found: connect one, then reload the page$/, runs: true },
  { what: 'neither https nor localhost', flags: ['--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream', '--host-resolver-rules=MAP figure.test 127.0.0.1'],
    host: 'figure.test', said: /^The microphone works only in a page from https:\/\/ or http:\/\/localhost/,
    runs: false },
]) {
  test(`a refused microphone is explained on the page: ${what}`, async () => {
    const refusing = await launch({ autoplay: true, flags });
    const url = new URL(server.url + '?mic');
    if (host) url.hostname = host;
    const page = await open(refusing, url.href);
    const shown = runs ? '#warning' : '#failure';
    await page.waitForSelector(shown, { state: 'visible', timeout: 20000 });
    assert.match(await page.textContent(shown), said);
    if (runs) {
      // After five seconds of nothing the program's line about zeros goes to the console only:
      // the refusal says more.
      const count = page.out.length;
      for (let waited = 0; !page.err.some((line) => /only silence/.test(line)); waited += 100) {
        assert.ok(waited < 20000, 'no line about zeros on the console');
        await page.waitForTimeout(100);
      }
      assert.match(await page.textContent(shown), said);
      assert.ok(page.out.length > count + 20, 'the program stopped');
      assert.ok(page.out.slice(1).every((line) => line === '0'), 'the mouth opened');
    }
    await refusing.close();
  });
}

// Everything but the figure is transparent for the browser source to composite: the canvas and
// the page around it, with no note and no scroll bars, in any window size; the figure is opaque
// and its edges keep its own colours, not the white of the images' key.
for (const viewport of [{ width: 1280, height: 720 }, { width: 640, height: 600 },
                        { width: 1600, height: 700 }]) {
  test(`?background=transparent: only the figure shows (${viewport.width} x ${viewport.height})`,
       async () => {
    const page = await open(browser, server.url + '?background=transparent', { viewport });
    await lines(page, 60);
    const image = decodepng(await page.screenshot({ omitBackground: true }));
    assert.deepEqual([image.width, image.height], [viewport.width, viewport.height]);
    const { scale, left, top } = await letterbox(page, viewport, assert);

    // The figure stands within x 400 to 880 of the canvas, below y 150.
    let shown = 0;
    let edges = 0;
    let whitish = 0;
    for (let y = 0; y < image.height; y++) {
      for (let x = 0; x < image.width; x++) {
        const a = image.alpha(x, y);
        const cx = (x - left) / scale;
        const cy = (y - top) / scale;
        const figure = cx >= 400 && cx < 880 && cy >= 150 && cy < HEIGHT;
        if (!figure && a !== 0) shown++;
        if (a > 0 && a < 255) {
          edges++;
          if (Math.min(...image.at(x, y)) > 240) whitish++;
        }
      }
    }
    assert.equal(shown, 0, 'pixels shown outside the figure');
    const torso = [Math.round(left + 640 * scale), Math.round(top + 650 * scale)];
    assert.equal(image.alpha(...torso), 255, 'the lower torso is not opaque');
    assert.ok(edges > 100 * scale, `${edges} pixels of edges`);
    assert.equal(whitish, 0, `${whitish} of ${edges} edge pixels are nearly white`);

    // Sound is held back here, which shows a note on a page with a background.
    assert.equal(await audiostate(page), 'suspended');
    assert.equal(await page.isVisible('#note'), false);
    assert.deepEqual(await page.evaluate(() => {
      const root = document.documentElement;
      return [root.scrollWidth <= innerWidth, root.scrollHeight <= innerHeight];
    }), [true, true], 'scroll bars');
    await page.close();
  });
}
