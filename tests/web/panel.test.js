// The page's settings panel (F1, drawn over the canvas) and a file dropped on the canvas, in
// headless Chromium: what the panel changes and what a drop does are read from screenshots and
// from the bytes the program prints.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  open, lines, shot, figurepixels, wav, usebrowsers, server, browser, autoplaybrowser, serve,
  FOX_SITE,
} from './page.js';

usebrowsers();

// Where the panel's controls stand on the canvas (the top right, 460 pixels wide, in Dear ImGui's
// own font): a point on each, in canvas pixels, as the page is shown at 1280 x 720.
const THRESHOLD = { left: [826, 113], right: [1117, 113] };
const GREEN = [885, 207];

// An init script that stops the program after `stopat` frames by keeping its frame's sleep from
// ever ending: the canvas keeps the last frame for a screenshot.
function holdat(stopat) {
  window.frames = 0;
  const settimeout = window.setTimeout;
  window.setTimeout = (callback, delay, ...rest) => {
    if (delay === 32 && ++window.frames >= stopat) return 0;
    return settimeout(callback, delay, ...rest);
  };
}

// Frame 100 of a page that never opens its mouth (so the clock does not show in the picture),
// with F1 pressed after frame 30 if `panel`.
async function frame100(panel) {
  const page = await open(browser, server.url + '?mute&threshold=32767',
                          { init: holdat, initarg: 100 });
  await lines(page, 30);
  if (panel) await page.keyboard.press('F1');
  await page.waitForFunction(() => window.frames >= 100, null, { timeout: 20000 });
  await page.waitForTimeout(200);
  const image = await shot(page);
  await page.close();
  return image;
}

// The rectangle [x0, x1] x [y0, y1] that holds every pixel where two shots differ, and how many.
function difference(a, b) {
  const box = { x0: Infinity, y0: Infinity, x1: -1, y1: -1, count: 0 };
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (a.at(x, y).join() === b.at(x, y).join()) continue;
      box.count++;
      box.x0 = Math.min(box.x0, x);
      box.y0 = Math.min(box.y0, y);
      box.x1 = Math.max(box.x1, x);
      box.y1 = Math.max(box.y1, y);
    }
  }
  return box;
}

test('F1 draws the panel over the top right of the same frame and leaves every other pixel',
     async () => {
  const plain = await frame100(false);
  const again = await frame100(false);
  const panel = await frame100(true);
  assert.equal(difference(plain, again).count, 0, 'frame 100 is not the same twice');
  const box = difference(plain, panel);
  assert.ok(box.x0 >= 800 && box.x1 <= 1272 && box.y0 <= 10 && box.y1 < 400,
            `the panel covers ${JSON.stringify(box)}`);
  // The panel is opaque where it stands: nearly all of its rectangle differs from the figure's
  // grey, and the figure is drawn under and beside it.
  const area = (box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1);
  assert.ok(box.count > 0.9 * area, `${box.count} of ${area} pixels`);
  assert.ok(figurepixels(panel, 400, 150, 800, 720) > 20000);
});

test('F1 shows the panel, a second F1 hides it; Escape hides it while it has the focus, and ' +
     'quits once the figure has it', async () => {
  const page = await open(browser, server.url + '?mute');
  await lines(page, 30);
  const corner = async () => figurepixels(await shot(page), 812, 8, 1272, 300);
  const show = async (key, shown) => {
    await page.keyboard.press(key);
    await page.waitForTimeout(300);
    assert.equal((await corner()) > 100000, shown, `after ${key}`);
  };
  assert.equal(await corner(), 0);
  await show('F1', true);
  await show('F1', false);
  await show('F1', true);
  await show('Escape', false); // the panel had the focus since it opened
  assert.equal(await page.isVisible('#note'), false);
  await show('F1', true);
  await page.mouse.click(200, 500); // the figure's canvas, beside the panel: the figure has the keys
  await page.waitForTimeout(200);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => /reload/.test(document.getElementById('note').textContent),
                             null, { timeout: 5000 });
  assert.equal(page.out[page.out.length - 1], 'Performing cleanup!');
  await page.close();
});

// How far the drawn mouth is open, in pixels, in each of `count` shots a tenth of a second apart:
// the rows that hold a black bar 40 pixels wide (the eyes and eyebrows are 15 wide).
async function mouths(page, count) {
  const seen = [];
  for (let i = 0; i < count; i++) {
    const image = await shot(page);
    let rows = 0;
    for (let y = 250; y < 500; y++) {
      let run = 0;
      let widest = 0;
      for (let x = 450; x < 830; x++) {
        run = image.at(x, y).every((c) => c < 16) ? run + 1 : 0;
        widest = Math.max(widest, run);
      }
      if (widest === 40) rows++;
    }
    seen.push(rows);
    await page.waitForTimeout(100);
  }
  return seen;
}

test('the Threshold slider dragged to its top keeps the mouth shut while the clip plays',
     async () => {
  const page = await open(autoplaybrowser, server.url);
  await lines(page, 40);
  await page.keyboard.press('F1');
  const wide = Math.max(...await mouths(page, 20));
  assert.ok(wide >= 5, `the mouth opened no more than ${wide} pixels`);
  // At a hand's pace: ImGui reads where the pointer is once a frame.
  await page.mouse.move(...THRESHOLD.left);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.move(...THRESHOLD.right, { steps: 5 });
  await page.waitForTimeout(100);
  await page.mouse.up();
  await page.waitForTimeout(200);
  assert.deepEqual([...new Set(await mouths(page, 20))], [0]);
  await page.close();
});

test('the panel\'s Green button turns the background green; a click on the panel moves no arm',
     async () => {
  const page = await open(browser, server.url + '?mute');
  await lines(page, 30);
  await page.keyboard.press('F1');
  await page.waitForTimeout(200);
  await page.mouse.move(...GREEN);
  await page.mouse.down(); // with the pointer's arrival, before a frame of ImGui's has seen it
  await page.waitForTimeout(1000); // held: over the figure's canvas, arm A would reach for it
  await page.mouse.up();
  await page.waitForTimeout(200);
  const image = await shot(page);
  for (const [x, y] of [[10, 10], [10, 710], [1270, 710], [300, 400]]) {
    assert.deepEqual(image.at(x, y), [0, 255, 0], `background at ${x}, ${y}`);
  }
  // Arm A hangs: reaching for the pointer, it would cross the canvas between the head and the
  // panel on its way up.
  let hand = 0;
  for (let y = 200; y < 400; y++) {
    for (let x = 730; x < 810; x++) {
      const [r, g, b] = image.at(x, y);
      if (!(r === 0 && g === 255 && b === 0)) hand++;
    }
  }
  assert.equal(hand, 0);
  await page.close();
});

// Drops a file of `bytes` named `name` on the canvas, as a browser does when a file is dragged
// onto it from the desktop.
async function drop(page, name, bytes) {
  await page.evaluate(([name, bytes]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    const canvas = document.getElementById('canvas');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      canvas.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true,
                                                 cancelable: true }));
    }
  }, [name, [...bytes]]);
}

test('a .wav dropped on the canvas becomes the voice', async () => {
  const page = await open(browser, server.url);
  await lines(page, 30);
  // Three seconds of one steady value, 0x2A2A: every byte the program prints is 42.
  await drop(page, 'steady.wav', wav(new Array(3 * 48000).fill(0x2a2a)));
  await page.waitForTimeout(300);
  const from = page.out.length;
  await lines(page, from + 20);
  assert.deepEqual([...new Set(page.out.slice(from, from + 20))], ['42']);
  assert.deepEqual(page.err, []);
  assert.equal(await page.isVisible('#warning'), false);
  await page.close();
});

// What is refused leaves the voice as it was, says why on the page and on the console, and
// opens the panel to show it there too, as the desktop does.
for (const [name, bytes, reason] of [
  ['notes.txt', Buffer.from('not a sound\n'), /^cannot use \/dropped\/notes\.txt: drop a WAV voice clip$/],
  ['broken.wav', Buffer.from('RIFF....WAVEjunk'), /^cannot load the voice clip \/dropped\/broken\.wav/],
]) {
  test(`a dropped ${name} changes nothing and says why`, async () => {
    const page = await open(browser, server.url);
    await lines(page, 30);
    await drop(page, name, bytes);
    await page.waitForSelector('#warning', { state: 'visible', timeout: 5000 });
    assert.match(await page.textContent('#warning'), reason);
    assert.equal(page.err.length, 1);
    assert.match(page.err[0], /^figure: /);
    assert.match(page.err[0].slice(8), reason);
    await page.waitForTimeout(300);
    assert.ok(figurepixels(await shot(page), 812, 8, 1272, 300) > 100000, 'no panel');
    // The voice clip plays on: the bytes it prints are not one steady value.
    const from = page.out.length;
    await lines(page, from + 30);
    assert.ok(new Set(page.out.slice(from, from + 30)).size > 3);
    await page.close();
  });
}

// The Figure section on the fox's page (tools/web.sh --resources examples/fox): its header, the
// Rest angle slider's grab at 0 and its right end once the head is picked, and Undo; a pixel of
// the fox's head however it sways.
const FIGURE = [865, 247];
const REST_ANGLE = { grab: [969, 479], right: [1117, 479] };
const UNDO = [838, 617];
const HEAD = [640, 470];

// The mean [x, y] of the pixels about the figure, left of the panel, that `colour` picks, and
// how many.
function where(image, colour) {
  let x = 0, y = 0, count = 0;
  for (let py = 200; py < 720; py++) {
    for (let px = 400; px < 800; px++) {
      if (!colour(image.at(px, py))) continue;
      x += px;
      y += py;
      count++;
    }
  }
  return { x: x / count, y: y / count, count };
}

const outline = ([r, g, b]) => r === 255 && g === 220 && b === 0;
const cross = ([r, g, b]) => r === 255 && g === 40 && b === 40;
const black = ([r, g, b]) => r === 0 && g === 0 && b === 0; // the eyes and eyebrows

// How far the head's pivot cross stands below its eyes and eyebrows, in canvas pixels.
async function eyesabove(page) {
  const image = await shot(page);
  const pivot = where(image, cross);
  assert.ok(pivot.count > 20, 'no pivot cross');
  return pivot.y - where(image, black).y;
}

test('the fox page\'s Figure section picks the head on the figure, turns it with the Rest ' +
     'angle slider and takes the turn back with Undo', async () => {
  const fox = await serve(FOX_SITE);
  const page = await open(browser, fox.url + '?mute&threshold=32767');
  await lines(page, 30);
  await page.keyboard.press('F1');
  await page.waitForTimeout(300);
  await page.mouse.click(...FIGURE);
  await page.waitForTimeout(300);
  // The pointer comes from the panel with the press: the figure takes it.
  await page.mouse.click(...HEAD);
  await page.waitForTimeout(300);
  assert.ok(where(await shot(page), outline).count > 200, 'the head is not outlined');
  // The pivot, (70, 120) of the head's image, 60 pixels below the eyes' centre; the eyebrows
  // stand above the eyes.
  const upright = await eyesabove(page);
  assert.ok(upright > 45 && upright < 75, `${upright}`);
  await page.mouse.move(...REST_ANGLE.grab);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.move(...REST_ANGLE.right, { steps: 5 });
  await page.waitForTimeout(100);
  await page.mouse.up();
  await page.waitForTimeout(4000); // the head eases round to its new rest
  const turned = await eyesabove(page);
  assert.ok(turned < -45 && turned > -75, `upside down: ${turned}`);
  await page.mouse.click(...UNDO);
  await page.waitForTimeout(4000);
  assert.ok(Math.abs(await eyesabove(page) - upright) < 6, 'Undo did not stand the head up');
  // Without the panel, nothing of the editor is drawn over the figure.
  await page.mouse.move(400, 600);
  await page.keyboard.press('F1');
  await page.waitForTimeout(300);
  const image = await shot(page);
  assert.equal(where(image, outline).count + where(image, cross).count, 0);
  assert.deepEqual(page.err, []);
  await page.close();
  await fox.close();
});
