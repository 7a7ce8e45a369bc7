// Takes the README's pictures of the page: docs/web.png, a browser window a little taller than
// the canvas, the note asking for a click, and the figure talking; docs/web-settings.png, the
// settings panel (F1) over the canvas of a page with the mouth shapes on green. Needs build-web/
// (tools/web.sh). Run from tests/web: node screenshot.js
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, SITE, serve, launch, open, lines, decodepng } from './page.js';

// Rows with a run of 35 or more black pixels: only the mouth is that wide (40 pixels).
function mouthrows(png) {
  const image = decodepng(png);
  let rows = 0;
  for (let y = 0; y < image.height; y++) {
    let run = 0;
    let longest = 0;
    for (let x = 0; x < image.width; x++) {
      run = image.at(x, y).every((c) => c < 16) ? run + 1 : 0;
      longest = Math.max(longest, run);
    }
    if (longest >= 35) rows++;
  }
  return rows;
}

const server = await serve(SITE);
const browser = await launch();
try {
  const page = await open(browser, server.url, { viewport: { width: 1280, height: 800 } });
  await lines(page, 90); // assembled and settled
  let best = null;
  for (let shot = 0; shot < 40; shot++) {
    const png = await page.screenshot();
    const rows = mouthrows(png);
    if (!best || rows > best.rows) best = { png, rows };
    if (rows >= 8) break;
    await page.waitForTimeout(100);
  }
  fs.writeFileSync(path.join(ROOT, 'docs/web.png'), best.png);
  console.log(`docs/web.png: mouth ${best.rows} px tall`);
  const panel = await open(browser, server.url + '?mouth=shapes&background=00FF00');
  await lines(panel, 30);
  await panel.keyboard.press('F1');
  await panel.waitForTimeout(1500);
  await panel.screenshot({ path: path.join(ROOT, 'docs/web-settings.png') });
  console.log('docs/web-settings.png');
} finally {
  await browser.close();
  await server.close();
}
