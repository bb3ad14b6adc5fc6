// The song's page in a real browser: Debian's Chromium, headless, driven by puppeteer-core,
// offline, one launch for every check. Pages are made by the program itself from generated
// songs.
//
//   node tests/view/ViewPageBrowserTest.mjs PROGRAM WORKDIR
//
// Exits 0 when every check passes, 1 on the first failure, 77 (CTest's skip) when Chromium or
// puppeteer-core is not installed (the test command installs both), or 1 then too when
// TAVLO_REQUIRE_BROWSER is set (CI sets it, so that a missing browser never passes as a skip).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const kChromium = "/usr/bin/chromium";
const here = path.dirname(fileURLToPath(import.meta.url));
const [programArgument, workdirArgument] = process.argv.slice(2);
const program = path.resolve(programArgument);
const workdir = path.resolve(workdirArgument);

// A missing browser: skipped, or a failure where the run requires the browser.
function missing(why) {
  const required = Boolean(process.env.TAVLO_REQUIRE_BROWSER);
  console.log((required ? "FAIL: " : "SKIP: ") + why);
  process.exit(required ? 1 : 77);
}

let puppeteer;
try {
  const require = createRequire(path.join(here, "../../view/package.json"));
  puppeteer = require("puppeteer-core");
} catch {
  missing("puppeteer-core is not installed in view/ (npm ci there)");
}
if (!fs.existsSync(kChromium)) {
  missing(kChromium + " is not installed (Debian's chromium)");
}

// A mono 16-bit WAV: a decaying tone every half second (cut hints) and a short noise burst
// every second, a quarter beat later (flash hints).
function writeSong(file, seconds, beatSeconds = 0.5) {
  const rate = 22050;
  const frames = Math.round(seconds * rate);
  const bytes = Buffer.alloc(44 + 2 * frames);
  bytes.write("RIFF", 0);
  bytes.writeUInt32LE(36 + 2 * frames, 4);
  bytes.write("WAVEfmt ", 8);
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(2 * rate, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write("data", 36);
  bytes.writeUInt32LE(2 * frames, 40);
  let noise = 12345;
  for (let i = 0; i < frames; ++i) {
    const t = i / rate;
    noise = (noise * 1103515245 + 12345) % 2147483648;
    const tone = 0.55 * Math.sin(2 * Math.PI * 220 * t) * Math.exp(-12 * (t % beatSeconds));
    const burst = 0.3 * (noise / 2147483648 - 0.5) * Math.exp(-50 * ((t + 0.25) % 1));
    bytes.writeInt16LE(Math.round(32767 * Math.max(-1, Math.min(1, tone + burst))), 44 + 2 * i);
  }
  fs.writeFileSync(file, bytes);
}

function run(args) {
  execFileSync(program, args, { cwd: workdir, stdio: ["ignore", "ignore", "inherit"] });
}

fs.mkdirSync(workdir, { recursive: true });
const kSongSeconds = 12;
writeSong(path.join(workdir, "song.wav"), kSongSeconds);
run(["-q", "-o", "song.json", "--view", "song.html", "song.wav"]);
const data = JSON.parse(fs.readFileSync(path.join(workdir, "song.json"), "utf8"));

// The editors' thinning: the flash hints of at least 0.8 of the strongest, nothing else.
run(["-q", "--view", "thinned.html", "--marker-kinds", "flash", "--min-strength", "0.8", "song.wav"]);

// A name that is markup: its script must never run, and the page must show it as it is.
const hostileName = "</script><script>window.pwned=1</script>.wav";
fs.mkdirSync(path.join(workdir, path.dirname(hostileName)), { recursive: true });
writeSong(path.join(workdir, hostileName), 3);
run(["-q", "--view", "hostile.html", "--view-audio", "none", "--", hostileName]);

// Several songs: one page each and a sortable index.
writeSong(path.join(workdir, "slow.wav"), 4, 0.6);
run(["-q", "--view", "pages/", "song.wav", "slow.wav"]);
// A WAV file embedded: compressed by the program, played from the page's data: URL.
run(["-q", "--view", "embedded.html", "--view-audio", "embed", "slow.wav"]);

const browser = await puppeteer.launch({
  executablePath: kChromium,
  headless: true,
  userDataDir: fs.mkdtempSync(path.join(workdir, "profile-")),
  args: [
    "--headless",
    "--disable-gpu",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--autoplay-policy=no-user-gesture-required",
    "--mute-audio",
    ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []),
  ],
});

const failures = [];
async function check(name, body) {
  try {
    await body();
    console.log("ok: " + name);
  } catch (error) {
    failures.push(name);
    console.log("FAILED: " + name + "\n  " + String(error.stack || error).replace(/\n/g, "\n  "));
  }
}

// Opens a page and keeps what it asked for and what it complained about.
async function open(file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  const seen = { requests: [], errors: [] };
  page.on("request", (request) => seen.requests.push(request.url()));
  page.on("console", (message) => {
    if (message.type() === "error") seen.errors.push(message.text());
  });
  page.on("pageerror", (error) => seen.errors.push(String(error)));
  // (A media element drops its own reads when it seeks: that is no failure.)
  page.on("requestfailed", (request) => {
    if (request.failure()?.errorText !== "net::ERR_ABORTED")
      seen.errors.push("failed: " + request.url() + ": " + request.failure()?.errorText);
  });
  await page.goto(pathToFileURL(path.join(workdir, file)).href, { waitUntil: "load" });
  return { page, seen };
}

async function waitReady(page) {
  await page.waitForFunction(() => window.tavloView && window.tavloView.ready, { timeout: 10000 });
}

const time = (page) => page.evaluate(() => window.tavloView.time());

try {
  const { page, seen } = await open("song.html");
  await waitReady(page);

  // The page marks every hint of the data file (the song has no silence to gate) but the
  // closing cut hint, which marks the song's end.
  const cutTimes = data.cutHints.time.slice(0, -1);
  assert.equal(data.cutHints.time.at(-1), kSongSeconds);
  await check("markers of each kind are the data file's hints", async () => {
    assert.deepEqual(await page.evaluate(() => tavloView.markerTimes("cut")), cutTimes);
    assert.deepEqual(await page.evaluate(() => tavloView.markerTimes("flash")), data.flashHints.time);
    // And drawn, in the waveform's shadow root.
    await page.waitForFunction(
      (cuts, flashes) => {
        const root = document.querySelector("#waveform > div").shadowRoot;
        const count = (kind) => root.querySelectorAll(`[part~="marker"][part*=" ${kind}-"]`).length;
        return count("cut") === cuts && count("flash") === flashes;
      },
      { timeout: 5000 },
      cutTimes.length,
      data.flashHints.time.length
    );
  });

  // The marker element of a hint, in the shadow root.
  const markerBox = (id) =>
    page.evaluate((id) => {
      const root = document.querySelector("#waveform > div").shadowRoot;
      const box = root.querySelector(`[part~="${id}"]`).getBoundingClientRect();
      return { x: box.left, y: box.top, width: box.width, height: box.height };
    }, id);

  await check("clicking the fifth cut marker seeks to its hint", async () => {
    const box = await markerBox("cut-4");
    await page.mouse.click(box.x + 1.5, box.y + box.height / 2);
    assert.ok(Math.abs((await time(page)) - data.cutHints.time[4]) <= 0.01, String(await time(page)));
  });

  await check("the right arrow moves to the next hint", async () => {
    const hints = [...data.cutHints.time, ...data.flashHints.time].sort((a, b) => a - b);
    const next = hints.find((t) => t > data.cutHints.time[4] + 0.001);
    await page.focus("#waveform");
    await page.keyboard.press("ArrowRight");
    assert.ok(Math.abs((await time(page)) - next) <= 0.01, (await time(page)) + " for " + next);
  });

  await check("a screenshot shows the marker colours at the markers", async () => {
    const shot = path.join(workdir, "song-page.png");
    await page.keyboard.press("Home");
    await page.screenshot({ path: shot });
    console.log("screenshot: " + shot);
    const boxes = {};
    for (const id of ["cut-2", "cut-6", "flash-1", "flash-5"]) boxes[id] = await markerBox(id);
    const shotPage = await browser.newPage();
    const pixels = await shotPage.evaluate(
      async (png, boxes) => {
        const image = new Image();
        image.src = "data:image/png;base64," + png;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        const at = (x, y) => [...context.getImageData(Math.round(x), Math.round(y), 1, 1).data];
        const result = {};
        for (const [id, box] of Object.entries(boxes)) {
          const y = box.y + box.height * 0.1;
          result[id] = { marker: at(box.x + 1, y), beside: at(box.x - 4, y) };
        }
        return result;
      },
      fs.readFileSync(shot).toString("base64"),
      boxes
    );
    await shotPage.close();
    const colours = { cut: [200, 30, 30], flash: [0, 110, 220] };
    for (const [id, { marker, beside }] of Object.entries(pixels)) {
      const [kind, index] = id.split("-");
      const strength = data[kind + "Hints"].value[Number(index)];
      const alpha = 0.25 + 0.75 * strength;
      const expected = colours[kind].map((c, i) => alpha * c + (1 - alpha) * beside[i]);
      const off = Math.max(...expected.map((c, i) => Math.abs(c - marker[i])));
      assert.ok(off <= 24, `${id}: pixel ${marker.slice(0, 3)} for ${expected.map(Math.round)}`);
    }
  });

  await check("playing advances the time", async () => {
    const before = await time(page);
    await page.click("#play");
    await page.waitForFunction((t) => window.tavloView.time() > t + 0.2, { timeout: 10000 }, before);
    await page.click("#play");
  });

  await check("every control is reached by Tab and has an accessible name", async () => {
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const controls = await page.$$eval(
      "button:not([disabled]), input:not([disabled]), select, a[href], [tabindex='0']",
      (elements) => elements.map((e) => e.id)
    );
    const reached = [];
    // Round the page once: past the last control focus leaves the page, then starts over.
    for (let i = 0; i < 2 * controls.length + 4; ++i) {
      await page.keyboard.press("Tab");
      const id = await page.evaluate(() => document.activeElement.id);
      if (id === "") continue;
      if (reached.includes(id)) break;
      reached.push(id);
      const element = await page.$("#" + id);
      const node = await page.accessibility.snapshot({ root: element, interestingOnly: false });
      assert.ok(node && node.name && node.name.trim().length > 0, "no accessible name: #" + id);
    }
    assert.deepEqual([...reached].sort(), [...controls].sort());
  });

  await check("the page asked for nothing but itself and its song, without an error", async () => {
    const allowed = new Set(["song.html", "song.wav"].map((f) => pathToFileURL(path.join(workdir, f)).href));
    assert.deepEqual(seen.requests.filter((url) => !allowed.has(url)), []);
    assert.ok(seen.requests.includes(pathToFileURL(path.join(workdir, "song.wav")).href));
    assert.deepEqual(seen.errors, []);
  });
  await page.close();

  await check("a page marks the hints the marker options choose", async () => {
    const { page, seen } = await open("thinned.html");
    await waitReady(page);
    const strong = data.flashHints.time.filter((t, i) => data.flashHints.value[i] >= 0.8);
    assert.ok(strong.length > 0 && strong.length < data.flashHints.time.length);
    assert.deepEqual(await page.evaluate(() => tavloView.markerTimes("flash")), strong);
    assert.deepEqual(await page.evaluate(() => tavloView.markerTimes("cut")), []);
    assert.equal(await page.evaluate(() => tavloView.beatCount), 0);
    assert.deepEqual(seen.errors, []);
    await page.close();
  });

  await check("a name that is markup is shown and runs nothing", async () => {
    const { page, seen } = await open("hostile.html");
    await waitReady(page);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(await page.$eval("#file-name", (e) => e.textContent), hostileName);
    assert.ok((await page.title()).startsWith(hostileName));
    assert.deepEqual(seen.errors, []);
    assert.equal(seen.requests.length, 1);
    await page.close();
  });

  await check("an embedded WAV song plays from the page itself", async () => {
    const { page, seen } = await open("embedded.html");
    await waitReady(page);
    await page.waitForFunction(() => document.querySelector("audio").readyState >= 1, { timeout: 10000 });
    const duration = await page.evaluate(() => document.querySelector("audio").duration);
    assert.ok(Math.abs(duration - 4) <= 0.05, "duration " + duration);
    await page.click("#play");
    await page.waitForFunction(() => window.tavloView.time() > 0.2, { timeout: 10000 });
    await page.click("#play");
    assert.deepEqual(seen.requests.filter((url) => !url.startsWith("data:")),
                     [pathToFileURL(path.join(workdir, "embedded.html")).href]);
    assert.deepEqual(seen.errors, []);
    await page.close();
  });

  await check("the index lists the pages and sorts by a column", async () => {
    const { page, seen } = await open("pages/index.html");
    const names = () => page.$$eval("#songs tbody tr td:first-child", (c) => c.map((e) => e.textContent));
    assert.deepEqual(await names(), ["song.wav", "slow.wav"]);
    const durationButton = await page.$('th[data-key="duration"] button');
    await durationButton.click();
    assert.deepEqual(await names(), ["slow.wav", "song.wav"]);
    await durationButton.click();
    assert.deepEqual(await names(), ["song.wav", "slow.wav"]);
    const links = await page.$$eval("#songs a", (a) => a.map((e) => e.href));
    for (const link of links) assert.ok(fs.existsSync(fileURLToPath(link)), link);
    assert.deepEqual(seen.errors, []);
    await page.close();
  });
} finally {
  await browser.close();
}

console.log(failures.length === 0 ? "all browser checks passed" : failures.length + " failed");
process.exit(failures.length === 0 ? 0 : 1);
