// What the browser tests share: a static server for a built page, headless Chromium from Debian
// driven by playwright-core, the program's output as the page prints it, and screenshot pixels.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const SITE = path.resolve(process.env.WEB_SITE || path.join(ROOT, 'build-web'));
export const RECORD_SITE = path.resolve(
  process.env.WEB_RECORD_SITE || path.join(ROOT, 'build-web-cache/record'));
export const OWN_SITE = path.resolve(
  process.env.WEB_OWN_SITE || path.join(ROOT, 'build-web-cache/own'));
export const FOX_SITE = path.resolve(
  process.env.WEB_FOX_SITE || path.join(ROOT, 'build-web-cache/fox'));
export const WIDTH = 1280;
export const HEIGHT = 720;

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves one folder on a free loopback port, as python3 -m http.server would.
export async function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    fs.readFile(file, (error, data) => {
      if (error || !file.startsWith(root)) {
        response.writeHead(404).end();
        return;
      }
      const type = TYPES[path.extname(file)] || 'application/octet-stream';
      response.writeHead(200, { 'content-type': type }).end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Debian's Chromium, never a downloaded one, in a fresh profile that is removed on close;
// `flags` are Chromium's switches for a test, such as a fake microphone.
export async function launch({ autoplay = false, flags = [] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'figure-chromium-'));
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-gpu',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic'];
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  args.push(...flags);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, chromiumSandbox: false, args,
    viewport: { width: WIDTH, height: HEIGHT },
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// The built page served, and two browsers: one that holds sound back until a click, as browsers
// do, and one that plays it at once. A test file calls usebrowsers() to have them for its tests.
export let server;
export let browser;
export let autoplaybrowser;

export function usebrowsers() {
  before(async () => {
    server = await serve(SITE);
    browser = await launch();
    autoplaybrowser = await launch({ autoplay: true });
  });
  after(async () => {
    await browser.close();
    await autoplaybrowser.close();
    await server.close();
  });
}

// Opens the page and collects what the program writes: `out` holds its standard output, line by
// line, `err` its standard error. `init(initarg)` runs in the page before its own scripts.
export async function open(context, url, { viewport, init, initarg } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  if (init) await page.addInitScript(init, initarg);
  page.out = [];
  page.err = [];
  page.on('console', (message) => {
    if (message.type() === 'log') page.out.push(message.text());
    else if (message.type() === 'error') page.err.push(message.text());
  });
  await page.goto(url);
  return page;
}

// Waits until the program has printed at least `count` lines of standard output.
export async function lines(page, count, timeout = 20000) {
  const end = Date.now() + timeout;
  while (page.out.length < count) {
    if (Date.now() > end) {
      throw new Error(`${page.out.length} of ${count} lines in ${timeout} ms; errors: ` +
                      page.err.join(' | '));
    }
    await page.waitForTimeout(20);
  }
  return page.out;
}

// The state of the audio context SDL made, or 'none'.
export function audiostate(page) {
  return page.evaluate(() => {
    const context = window.Module.SDL2 && window.Module.SDL2.audioContext;
    return context ? context.state : 'none';
  });
}

// A screenshot of the viewport as pixels: at(x, y) is [r, g, b].
export async function shot(page) {
  return decodepng(await page.screenshot());
}

// Decodes an 8-bit, non-interlaced RGB or RGBA PNG, the kind Chromium's screenshots are.
export function decodepng(png) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const chunks = [];
  while (pos < png.length) {
    const length = png.readUInt32BE(pos);
    const type = png.toString('ascii', pos + 4, pos + 8);
    const body = png.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) {
        throw new Error('not an 8-bit RGB(A) PNG without interlacing');
      }
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      chunks.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const data = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? data[y * stride + i - channels] : 0;
      const up = y > 0 ? data[(y - 1) * stride + i] : 0;
      const upleft = y > 0 && i >= channels ? data[(y - 1) * stride + i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upleft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upleft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upleft;
      }
      data[y * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  const at = (x, y) => {
    const i = y * stride + x * channels;
    return [data[i], data[i + 1], data[i + 2]];
  };
  const alpha = (x, y) => (channels === 4 ? data[y * stride + x * channels + 3] : 255);
  return { width, height, at, alpha };
}

// A mono 16-bit WAV file at 48 kHz of the given values.
export function wav(values) {
  const rate = 48000;
  const body = Buffer.alloc(values.length * 2);
  values.forEach((value, i) => body.writeInt16LE(value, 2 * i));
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + body.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20); // PCM
  head.writeUInt16LE(1, 22); // mono
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(body.length, 40);
  return Buffer.concat([head, body]);
}

// Where the canvas must stand in a viewport: scaled to fit with its aspect kept, centred.
// Checks the canvas's box and returns the scale and its top-left corner.
export async function letterbox(page, viewport, assert) {
  const scale = Math.min(viewport.width / WIDTH, viewport.height / HEIGHT);
  const left = (viewport.width - WIDTH * scale) / 2;
  const top = (viewport.height - HEIGHT * scale) / 2;
  const box = await page.locator('#canvas').boundingBox();
  assert.deepEqual([box.x, box.y, box.width, box.height].map(Math.round),
                   [left, top, WIDTH * scale, HEIGHT * scale].map(Math.round));
  return { scale, left, top };
}

export const GREY = [125, 125, 125];

export function isgrey(pixel) {
  return pixel[0] === 125 && pixel[1] === 125 && pixel[2] === 125;
}

// Pixels that are not the background, in the rectangle [x0, x1) x [y0, y1).
export function figurepixels(image, x0, y0, x1, y1) {
  let count = 0;
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) if (!isgrey(image.at(x, y))) count++;
  return count;
}

// The microphone a test plays to the page (Chromium's fake capture device loops the file): two
// seconds of exact zeros, then two of a steady 500 Hz tone whose peak, 6000, opens the mouth
// fully at sensitivity 1: 15 pixels, 46 on the console (6000 / 128).
export const TONEPEAK = 6000;
export function tonefile(file) {
  const values = new Array(4 * 48000).fill(0);
  for (let i = 2 * 48000; i < values.length; i++) {
    values[i] = Math.round(TONEPEAK * Math.sin((2 * Math.PI * 500 * i) / 48000));
  }
  fs.writeFileSync(file, wav(values));
  return file;
}

// Chromium's switches for a fake microphone that plays `file` and is allowed without a prompt.
export function fakemic(file) {
  return ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    `--use-file-for-fake-audio-capture=${file}`];
}

// An init script that notes, on the page's clock, every line the program prints
// (window.printed: [time, text]) and every block of sound the microphone hands the page before
// SDL takes it (window.arrivals: [time, peak as a 16-bit value]).
export function listen() {
  window.printed = [];
  const log = console.log;
  console.log = function (...args) {
    window.printed.push([performance.now(), String(args[0])]);
    return log.apply(this, args);
  };
  window.arrivals = [];
  const create = AudioContext.prototype.createScriptProcessor;
  AudioContext.prototype.createScriptProcessor = function (size, inputs, outputs) {
    const node = create.call(this, size, inputs, outputs);
    if (inputs > 0) { // SDL's capture node; its playback node has no inputs
      node.addEventListener('audioprocess', (event) => {
        let peak = 0;
        for (const value of event.inputBuffer.getChannelData(0)) peak = Math.max(peak, Math.abs(value));
        window.arrivals.push([performance.now(), Math.round(peak * 32768)]);
      });
    }
    return node;
  };
}

// Waits until the page has received a whole tone of the fake microphone, silence before and
// after it, and returns when it arrived, on the page's clock: `start`, the first block with
// sound, `end`, the first of a tenth of a second of silent ones after it; `tone`, the peaks of
// the blocks with sound in between but the first and the last, which hold only part of it; and
// the printed lines and the blocks so far. Chromium's fake device may hand over a silent block
// just after the tone's start; it is no silence.
export async function wholetone(page, timeout = 20000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const { printed, arrivals } = await page.evaluate(() => ({
      printed: window.printed, arrivals: window.arrivals,
    }));
    // A page may open in the middle of the tone: it counts after a quarter second of silence.
    let first = null;
    let quietsince = null; // the first block of the silence so far
    for (let i = 0; i < arrivals.length; i++) {
      const [time, peak] = arrivals[i];
      if (peak > 0) {
        if (first === null && quietsince !== null && time - quietsince > 250) first = i;
        quietsince = null;
        continue;
      }
      if (quietsince === null) quietsince = time;
      if (first !== null && time - quietsince >= 100) {
        const blocks = arrivals.slice(first, i).filter(([t]) => t < quietsince);
        const sound = blocks.filter(([, p]) => p > 0).map(([, p]) => p);
        return { start: arrivals[first][0], end: quietsince, printed, arrivals,
                 tone: sound.slice(1, -1) };
      }
    }
    if (Date.now() > deadline) {
      throw new Error(`no whole tone in ${timeout} ms: ${arrivals.length} blocks; errors: ` +
                      page.err.join(' | '));
    }
    await page.waitForTimeout(200);
  }
}
