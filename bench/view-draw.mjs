// How long a song's page takes to draw in Chromium (headless, offline): from the start of the
// navigation to the waveform's first complete drawing, and to the markers' being placed.
//
//   node bench/view-draw.mjs PAGE.html [LOADS]
//
// Prints the median and the range over LOADS fresh loads (default 5), in milliseconds.
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const puppeteer = createRequire(path.join(here, "../view/package.json"))("puppeteer-core");
const [pagePath, loadsText] = process.argv.slice(2);
const loads = Number(loadsText || 5);

const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), "view-draw-")),
  args: [
    "--headless", "--disable-gpu", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--no-first-run",
    ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
  ],
});
const drawn = [];
const ready = [];
try {
  for (let i = 0; i < loads; ++i) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(pathToFileURL(path.resolve(pagePath)).href);
    await page.waitForFunction(() => window.tavloView && window.tavloView.ready && window.tavloView.drawnAt, { timeout: 30000 });
    const times = await page.evaluate(() => ({ drawn: window.tavloView.drawnAt, ready: performance.now() }));
    drawn.push(times.drawn);
    ready.push(times.ready);
    await page.close();
  }
} finally {
  await browser.close();
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const range = (values) => Math.min(...values).toFixed(0) + "-" + Math.max(...values).toFixed(0);
console.log(`drawn: ${median(drawn).toFixed(0)} ms (${range(drawn)}), markers placed by ${median(ready).toFixed(0)} ms (${range(ready)}) over ${loads} loads`);
