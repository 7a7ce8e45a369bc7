// The page in headless Chromium: it starts and prints, draws the figure on grey and keeps it
// moving, takes the keys and the mouse, fits the window, holds sound until a click, turns URL
// parameters into options and shows why a start failed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OWN_SITE, FOX_SITE, WIDTH, HEIGHT, GREY, serve, open, lines, audiostate, shot, isgrey,
  figurepixels, letterbox, usebrowsers, server, browser, autoplaybrowser,
} from './page.js';

usebrowsers();

// The eyebrows from a screenshot: for each eye, the gap in pixels between the eyebrow (a black
// bar 5 pixels high) and the eye below it, the most common over the columns of that eye; eye 1
// first (the left one on screen).
function browgaps(image) {
  const columns = [];
  for (let x = 300; x < 980; x++) {
    const runs = [];
    let start = -1;
    for (let y = 100; y < 600; y++) {
      const [r, g, b] = image.at(x, y);
      const black = r < 16 && g < 16 && b < 16;
      if (black && start < 0) start = y;
      if (!black && start >= 0) {
        runs.push([start, y]);
        start = -1;
      }
    }
    if (runs.length >= 2 && runs[0][1] - runs[0][0] === 5 && runs[1][0] - runs[0][1] <= 12) {
      columns.push({ x, gap: runs[1][0] - runs[0][1] });
    }
  }
  assert.ok(columns.length >= 20, `eyebrows not found (${columns.length} columns)`);
  const middle = (columns[0].x + columns[columns.length - 1].x) / 2;
  const mode = (list) => {
    const counts = new Map();
    for (const { gap } of list) counts.set(gap, (counts.get(gap) || 0) + 1);
    return [...counts].sort((a, b) => b[1] - a[1])[0][0];
  };
  return [mode(columns.filter((c) => c.x < middle)), mode(columns.filter((c) => c.x > middle))];
}

test('starts with "Hello world!" and then prints one clip byte per frame', async () => {
  const page = await open(browser, server.url);
  const out = await lines(page, 30);
  assert.equal(out[0], 'Hello world!');
  for (const line of out.slice(1, 30)) assert.match(line, /^(25[0-5]|2[0-4]\d|1?\d?\d)$/);
  assert.deepEqual(page.err, []);
  await page.close();
});

test('draws the figure on the grey background and keeps it moving', async () => {
  const page = await open(browser, server.url);
  await lines(page, 60); // the figure has assembled from the corner
  const first = await shot(page);
  await page.waitForTimeout(500);
  const second = await shot(page);

  assert.deepEqual([first.width, first.height], [WIDTH, HEIGHT]);
  // Well away from the figure, which stands at the bottom centre: the top right corner, the
  // bottom left, the bottom right (the note for sound sits at the top left).
  for (const [x, y] of [[1270, 10], [1100, 300], [10, 710], [200, 500], [1270, 710]]) {
    assert.deepEqual(first.at(x, y), GREY, `background at ${x}, ${y}`);
  }
  // Three torso segments, two arms and a head fill tens of thousands of pixels here.
  assert.ok(figurepixels(first, 400, 150, 880, 720) > 20000);
  assert.equal(figurepixels(first, 0, 100, 300, 720), 0);

  let moved = 0;
  for (let y = 150; y < 720; y++) {
    for (let x = 400; x < 880; x++) {
      if (first.at(x, y).join() !== second.at(x, y).join()) moved++;
    }
  }
  assert.ok(moved > 200, `only ${moved} pixels changed in half a second`);
  await page.close();
});

test('hands control to the browser once a frame, in the 32 ms sleep', async () => {
  const page = await open(browser, server.url, {
    init: () => {
      window.timers = [];
      const settimeout = window.setTimeout;
      window.setTimeout = (callback, delay, ...rest) => {
        window.timers.push(delay);
        return settimeout(callback, delay, ...rest);
      };
    },
  });
  await lines(page, 10);
  const first = await page.evaluate(() => window.timers.length);
  await lines(page, 40);
  const timers = await page.evaluate((first) => window.timers.slice(first), first);
  const frames = page.out.length - 10;
  assert.ok(timers.length >= 25, `${timers.length} timers`);
  assert.deepEqual([...new Set(timers)], [32]);
  assert.ok(Math.abs(timers.length - frames) <= 2, `${timers.length} sleeps in ${frames} frames`);
  await page.close();
});

test('N raises eyebrow 1 and a second N lowers it; the canvas has the keyboard', async () => {
  const page = await open(browser, server.url);
  await lines(page, 60);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
  assert.deepEqual(browgaps(await shot(page)), [4, 4]);
  await page.keyboard.press('KeyN');
  await page.waitForTimeout(200);
  assert.deepEqual(browgaps(await shot(page)), [9, 4]);
  await page.keyboard.press('KeyN');
  await page.waitForTimeout(200);
  assert.deepEqual(browgaps(await shot(page)), [4, 4]);
  await page.close();
});

test('Escape ends the program as on the desktop, and the page says how to start again', async () => {
  const page = await open(browser, server.url);
  await lines(page, 20);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => /reload/.test(document.getElementById('note').textContent),
                             null, { timeout: 5000 });
  assert.equal(await page.isVisible('#note'), true);
  assert.equal(page.out[page.out.length - 1], 'Performing cleanup!');
  assert.equal(await page.isVisible('#failure'), false);
  await page.close();
});

// The pointer in page pixels; the program must see it in canvas pixels however the canvas is
// scaled, so the arm reaches the same spot of the picture.
for (const viewport of [{ width: 1280, height: 720 }, { width: 640, height: 600 }]) {
  test(`a held left button makes arm A reach for the pointer (${viewport.width} x ` +
       `${viewport.height})`, async () => {
    const page = await open(browser, server.url, { viewport });
    await lines(page, 60);
    const { scale, left, top } = await letterbox(page, viewport, assert);

    // Up and to the right of the figure, a little beyond the reach of arm A: the hand comes to
    // rest about 80 pixels short of the pointer, where nothing is drawn while the arms hang.
    const target = [900, 230];
    const region = (image) => {
      let count = 0;
      for (let y = top + 280 * scale; y < top + 340 * scale; y++) {
        for (let x = left + 770 * scale; x < left + 850 * scale; x++) {
          if (!isgrey(image.at(Math.round(x), Math.round(y)))) count++;
        }
      }
      return count;
    };
    assert.equal(region(await shot(page)), 0);
    await page.mouse.move(left + target[0] * scale, top + target[1] * scale);
    await page.mouse.down();
    await page.waitForTimeout(1500);
    assert.ok(region(await shot(page)) > 600 * scale * scale, 'the hand did not come');
    await page.mouse.up();
    await page.close();
  });
}

test('holds sound back with a note until a click, then plays it and drops the note', async () => {
  const page = await open(browser, server.url);
  await lines(page, 40);
  assert.equal(await audiostate(page), 'suspended');
  assert.equal(await page.isVisible('#note'), true);
  const note = await page.locator('#note').boundingBox();
  assert.ok(note.x + note.width < 300 && note.y + note.height < 100, 'the note is in the corner');

  await page.mouse.click(100, 400);
  await page.waitForFunction(() => window.Module.SDL2.audioContext.state === 'running');
  await page.waitForSelector('#note', { state: 'hidden', timeout: 2000 });
  await page.close();
});

test('plays sound at once and shows no note where the browser allows it', async () => {
  const page = await open(autoplaybrowser, server.url);
  await lines(page, 40);
  assert.equal(await audiostate(page), 'running');
  assert.equal(await page.isVisible('#note'), false);
  await page.close();
});

test('URL parameters are the options: ?mute&background=00FF00, green and silent', async () => {
  const page = await open(browser, server.url + '?mute&background=00FF00');
  const out = await lines(page, 40);
  assert.equal(out[0], 'Hello world!');
  assert.equal(await audiostate(page), 'none');
  assert.equal(await page.isVisible('#note'), false);
  const image = await shot(page);
  for (const [x, y] of [[10, 10], [1270, 710]]) assert.deepEqual(image.at(x, y), [0, 255, 0]);
  assert.notDeepEqual(image.at(640, 650), [0, 255, 0]); // the lower torso
  await page.close();
});

// The mouth's width in a screenshot: the widest black bar over 16 pixels about the face (the
// eyes and eyebrows are 15 wide), 0 for none.
function mouthwidth(image) {
  let widest = 0;
  for (let y = 250; y < 500; y++) {
    let run = 0;
    for (let x = 450; x < 830; x++) {
      run = image.at(x, y).every((c) => c < 16) ? run + 1 : 0;
      if (run > 16) widest = Math.max(widest, run);
    }
  }
  return widest;
}

// The shapes come from the clip's own analysis in the page, as on the desktop: outlines of
// several widths, where the open mouth is always 40 wide.
test('?mouth=shapes: the mouth takes the shapes of the clip as it plays', async () => {
  const page = await open(autoplaybrowser, server.url + '?mouth=shapes');
  await lines(page, 20);
  const widths = new Set();
  for (let i = 0; i < 30 && widths.size < 4; i++) {
    widths.add(mouthwidth(await shot(page)));
    await page.waitForTimeout(100);
  }
  assert.ok(widths.size >= 3 && [...widths].some((w) => w !== 40 && w !== 0),
            `mouth widths ${[...widths]}`);
  await page.close();
});

// A start that fails shows the program's own reason over the canvas.
for (const [query, reason] of [
  ['?resources=nowhere', /cannot open the image nowhere\/body\.bmp/],
  ['?voice=/resources/body.bmp', /cannot load the voice clip \/resources\/body\.bmp/],
  ['?colour=red', /unknown option '--colour'/],
  ['?mute=yes', /unexpected argument 'yes'/],
]) {
  test(`a failed start shows its reason on the page: ${query}`, async () => {
    const page = await open(browser, server.url + query);
    await page.waitForSelector('#failure', { state: 'visible', timeout: 20000 });
    assert.match(await page.textContent('#failure'), reason);
    assert.equal(await page.isVisible('#note'), false);
    await page.close();
  });
}

test('a page whose data does not load says so', async () => {
  const page = await browser.newPage();
  await page.route('**/index.data', (route) => route.fulfill({ status: 404, body: '' }));
  await page.goto(server.url);
  await page.waitForSelector('#failure', { state: 'visible', timeout: 20000 });
  assert.match(await page.textContent('#failure'), /index\.data/);
  await page.close();
});

test('beside the page lie the notices of the libraries compiled into it', async () => {
  for (const [name, words] of [['SDL2.txt', /Sam Lantinga/], ['kissfft.txt', /BSD-3-Clause/],
    ['kissfft-BSD-3-Clause.txt', /Redistributions in binary form/], ['imgui.txt', /Omar Cornut/]]) {
    const response = await fetch(new URL('licenses/' + name, server.url));
    assert.equal(response.status, 200, name);
    assert.match(await response.text(), words, name);
  }
});

// tools/web.sh --resources DIR packs DIR's assets: tools/webtest.sh built this page with the
// head's red and blue swapped, so its skin (244, 200, 160) shows as (160, 200, 244); the hands,
// of the arm's image, keep theirs.
test('a page built with assets of its own draws them', async () => {
  const own = await serve(OWN_SITE);
  const page = await open(browser, own.url + '?mute');
  await lines(page, 60);
  const image = await shot(page);
  const count = (colour, y0, y1) => {
    let n = 0;
    for (let y = y0; y < y1; y++) {
      for (let x = 400; x < 880; x++) {
        if (image.at(x, y).every((c, i) => Math.abs(c - colour[i]) <= 3)) n++;
      }
    }
    return n;
  };
  assert.ok(count([160, 200, 244], 150, 420) > 3000, 'no head of its own');
  assert.equal(count([244, 200, 160], 150, 420), 0, 'the usual head');
  assert.ok(count([244, 200, 160], 420, 720) > 200, 'no hands');
  await page.close();
  await own.close();
});

// tools/web.sh --resources examples/fox packs the figure file and the images beside it.
test('a page built from a figure file draws its figure', async () => {
  const fox = await serve(FOX_SITE);
  const page = await open(browser, fox.url + '?mute');
  await lines(page, 60);
  const image = await shot(page);
  let orange = 0, cream = 0;
  for (let y = 300; y < 720; y++) {
    for (let x = 400; x < 880; x++) {
      const [r, g, b] = image.at(x, y);
      if (r > 200 && g > 100 && g < 140 && b < 70) orange++;
      if (r > 240 && g > 225 && b > 200 && b < 225) cream++;
    }
  }
  assert.ok(orange > 15000, `no fox: ${orange} orange pixels`);
  assert.ok(cream > 500, `no muzzle: ${cream} cream pixels`);
  await page.close();
  await fox.close();
});
