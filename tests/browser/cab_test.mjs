// The cab page of `atshost cab` in headless chromium, against the real run:
// every element of the examples' panel2.cfg (and of cabgauges/, the keys
// they leave out) drawn at its place with its
// transparent colour cut out, a key reaching the plug-in (the AWS horn
// silenced, the sunflower lit), pause and one frame on, bad messages that
// leave the run going, and the run ending with its last page.
//   node cab_test.mjs ATSHOST EXAMPLES_DIR ROUTES_DIR [--dll FILE]
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";

import { launch } from "./browser.mjs";
import { startCab as start } from "./cab_run.mjs";

const [atshost, examples, routes, ...backend] = process.argv.slice(2);
const trainFolders = path.join(routes, "..", "trainfolders");
const here = path.dirname(new URL(import.meta.url).pathname);
const startCab = (args) => start(atshost, [...backend, ...args]);

// Before the page's own script: every message the page receives, in short.
function recordMessages() {
  const Socket = window.WebSocket;
  window.received = [];
  window.WebSocket = class extends Socket {
    constructor(...args) {
      super(...args);
      this.addEventListener("message", (ev) => {
        const m = JSON.parse(ev.data);
        if (m.type === "hello") window.hello = m;
        window.received.push({ type: m.type, n: m.n, paused: m.paused, sounds: m.type === "frame" ? m.sounds.map((c) => c.command) : [] });
      });
    }
  };
}

// The page with its script errors and any request beyond the server noted.
async function openCab(browser, url) {
  const page = await browser.newPage();
  const problems = [];
  const host = new URL(url).host;
  page.on("console", (m) => { if (m.type() === "error") problems.push("console: " + m.text()); });
  page.on("pageerror", (e) => problems.push("script error: " + e.message));
  page.on("request", (r) => { if (new URL(r.url()).host !== host) problems.push("request: " + r.url()); });
  await page.evaluateOnNewDocument(recordMessages);
  await page.setViewport({ width: 1400, height: 1000 });
  await page.goto(url);
  await page.waitForSelector("body[data-ready=yes]");
  return { page, problems };
}

// ------------------------------------------------------------ the files

// panel2.cfg as the test reads it: each section's type, header line and
// keys, the first of a repeated key winning.
function readPanel(file) {
  const sections = [];
  let section = null;
  readFileSync(file, "utf8").split(/\r?\n/).forEach((raw, i) => {
    const text = raw.replace(/;.*/, "").trim();
    const head = /^\[(.*)\]$/.exec(text);
    const eq = text.indexOf("=");
    if (head) sections.push((section = { type: head[1].replace(/\s/g, "").toLowerCase(), line: i + 1, keys: {} }));
    else if (section && eq > 0) section.keys[text.slice(0, eq).replace(/\s/g, "").toLowerCase()] ??= text.slice(eq + 1).trim();
  });
  return sections;
}

const numbers = (text) => text.split(",").map(Number);

function pngSize(file) {
  const b = readFileSync(file);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

// A setting of the plug-in's configuration (its first value).
function setting(folder, key) {
  const m = new RegExp(`^${key}=(-?\\d+)`, "m").exec(readFileSync(path.join(folder, "Varn_Zad1.cfg"), "utf8"));
  assert.ok(m, `${key}= in ${folder}`);
  return Number(m[1]);
}

// What the subject reads in a frame (the examples use atsN and kmph).
function subjectValue(subject, frame) {
  const ats = /^ats(\d+)$/i.exec(subject);
  return ats ? frame.panel[Number(ats[1])] : frame.host[subject.toLowerCase()];
}

// Where the simulator puts a section's picture, in panel pixels: lamps,
// numbers and linear gauges by their top-left corner, a DigitalGauge's
// square about Location, a needle turned about its pivot at Location (the
// picture's Origin, its centre by default; Radius scales it to that
// length above the pivot; Backstop holds it within its range).
function expectedBox(folder, s, frame) {
  const [x, y] = numbers(s.keys.location);
  if (s.type === "digitalgauge") {
    const r = Number(s.keys.radius);
    return { left: x - r, top: y - r, width: 2 * r, height: 2 * r };
  }
  const [w, h] = pngSize(path.join(folder, s.keys.daytimeimage.replaceAll("\\", "/")));
  if (s.type === "digitalnumber") return { left: x, top: y, width: w, height: Number(s.keys.interval) };
  if (s.type !== "needle") return { left: x, top: y, width: w, height: h };
  const [ox, oy] = s.keys.origin ? numbers(s.keys.origin) : [w / 2, h / 2];
  const k = s.keys.radius ? Number(s.keys.radius) / oy : 1;
  const [first, last, lo, hi] = [s.keys.initialangle, s.keys.lastangle, s.keys.minimum, s.keys.maximum].map(Number);
  let v = subjectValue(s.keys.subject, frame);
  if (s.keys.backstop === "true") v = Math.min(hi, Math.max(lo, v));
  const a = ((first + ((v - lo) * (last - first)) / (hi - lo)) * Math.PI) / 180;
  const corners = [[0, 0], [w, 0], [0, h], [w, h]].map(([cx, cy]) => [
    x + k * ((cx - ox) * Math.cos(a) - (cy - oy) * Math.sin(a)),
    y + k * ((cx - ox) * Math.sin(a) + (cy - oy) * Math.cos(a)),
  ]);
  const xs = corners.map((c) => c[0]), ys = corners.map((c) => c[1]);
  return { left: Math.min(...xs), top: Math.min(...ys), width: Math.max(...xs) - Math.min(...xs), height: Math.max(...ys) - Math.min(...ys) };
}

// ------------------------------------------------------------ the page

// The panel's box on the screen and the elements' boxes, by section line.
async function drawnBoxes(page) {
  return page.evaluate(() => {
    const box = (r) => ({ left: r.left, top: r.top, width: r.width, height: r.height });
    const panel = document.getElementById("panel");
    const elements = [...panel.querySelectorAll(".element")].map((e) => ({
      ...e.dataset, className: e.className, box: box(e.getBoundingClientRect()),
    }));
    return { panel: box(panel.getBoundingClientRect()), elements };
  });
}

// Each picture on the page against the file as the browser decodes it:
// exactly the pixels of the transparent colour made clear, no other.
async function cutOutFaults(page) {
  return page.evaluate(async () => {
    const faults = [];
    let cleared = 0;
    const layout = window.cab.layout;
    const pictures = [{ what: "background", canvas: document.querySelector("#panel > canvas"), image: layout.this.image, transparent: layout.this.transparent }];
    for (const e of layout.elements)
      if (e.image) pictures.push({ what: "line " + e.line, canvas: document.querySelector(`#panel .element[data-line="${e.line}"] canvas`), image: e.image, transparent: e.transparent });
    for (const p of pictures) {
      const img = new Image();
      img.src = p.image;
      await img.decode();
      const plain = document.createElement("canvas");
      plain.width = img.naturalWidth;
      plain.height = img.naturalHeight;
      plain.getContext("2d").drawImage(img, 0, 0);
      const want = plain.getContext("2d").getImageData(0, 0, plain.width, plain.height).data;
      if (!p.canvas || p.canvas.width !== plain.width || p.canvas.height !== plain.height) {
        faults.push(`${p.what}: no picture of ${plain.width}x${plain.height}`);
        continue;
      }
      const got = p.canvas.getContext("2d").getImageData(0, 0, plain.width, plain.height).data;
      const key = parseInt(p.transparent.slice(1), 16);
      let clear = 0;
      for (let i = 0; i < want.length; i += 4) {
        const isKey = ((want[i] << 16) | (want[i + 1] << 8) | want[i + 2]) === key;
        clear += isKey;
        if (got[i + 3] !== (isKey ? 0 : want[i + 3])) { faults.push(`${p.what}: pixel ${i / 4} alpha ${got[i + 3]}`); break; }
      }
      cleared += clear;
    }
    if (!cleared) faults.push("no picture has a transparent pixel to check");
    return faults;
  });
}

function assertAt(got, want, panel, scale, origin, what) {
  const place = {
    left: panel.left + (want.left - origin[0]) * scale, top: panel.top + (want.top - origin[1]) * scale,
    width: want.width * scale, height: want.height * scale,
  };
  for (const k of Object.keys(place))
    assert.ok(Math.abs(got[k] - place[k]) < 0.75, `${what}: ${k} ${got[k].toFixed(2)}, expected ${place[k].toFixed(2)}`);
}

// The page's frame, one frame on when the paused run has sent none yet.
async function pausedFrame(page) {
  if (!(await page.evaluate(() => window.cab.frame))) await page.click("#step");
  await page.waitForFunction(() => window.cab.frame);
  return page.evaluate(() => window.cab.frame);
}

// The panel's origin and scale as the test reads [This]: Left, Top and
// the panel's width on the screen over Right - Left.
function panelFrame(sections, panelBox) {
  const t = sections.find((s) => s.type === "this").keys;
  const [left, right, top] = [t.left, t.right, t.top].map(Number);
  return { origin: [left, top], scale: panelBox.width / (right - left) };
}

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// The examples, and a folder of the keys they leave out.
const PANELS = [
  ["emu", path.join(examples, "emu")], ["diesel", path.join(examples, "diesel")],
  ["steam", path.join(examples, "steam")], ["gauges", path.join(here, "cabgauges")],
];

// A DigitalGauge's colour at a point of its square (fractions of it).
async function gaugeAlpha(page, line, fx, fy) {
  return page.$eval(`#panel .element[data-line="${line}"] canvas`, (c, fx, fy) =>
    Array.from(c.getContext("2d").getImageData(Math.floor(c.width * fx), Math.floor(c.height * fy), 1, 1).data), fx, fy);
}

describe("every element of the panels at its place", { concurrency: 1 }, () => {
  for (const [name, folder] of PANELS) {
    test(name, async () => {
      const run = startCab(["--train", folder, "--paused"]);
      const { page, problems } = await openCab(browser, await run.url);
      const frame = await pausedFrame(page);
      const sections = readPanel(path.join(folder, "panel2.cfg"));
      const parts = sections.filter((s) => s.type !== "this");
      const { panel, elements } = await drawnBoxes(page);
      const { origin, scale } = panelFrame(sections, panel);
      assert.equal(elements.length, parts.length, "one drawn element for each section");
      for (const s of parts) {
        const e = elements.find((d) => Number(d.line) === s.line);
        assert.ok(e, `${name} line ${s.line}: drawn`);
        assert.equal(e.type.toLowerCase(), s.type, `line ${s.line}: type`);
        assert.equal(e.subject, s.keys.subject, `line ${s.line}: subject`);
        const ats = /^ats(\d+)/i.exec(s.keys.subject);
        assert.equal(e.index, ats ? String(Number(ats[1])) : "", `line ${s.line}: index`);
        assertAt(e.box, expectedBox(folder, s, frame), panel, scale, origin, `${name} line ${s.line} ${s.type} ${s.keys.subject}`);
        if (s.type === "pilotlamp")
          assert.equal(e.className.includes("lit"), subjectValue(s.keys.subject, frame) === 1, `line ${s.line}: lit at 1 only`);
        if (s.type === "digitalgauge") {
          // the fixture's gauge: shown from 12 to 3 o'clock, nothing else
          assert.deepEqual(await gaugeAlpha(page, s.line, 0.75, 0.25), [255, 0, 0, 255], "upper right");
          for (const [fx, fy] of [[0.25, 0.25], [0.75, 0.75], [0.25, 0.75]])
            assert.equal((await gaugeAlpha(page, s.line, fx, fy))[3], 0, `clear at ${fx}, ${fy}`);
        }
      }
      assert.deepEqual(await cutOutFaults(page), []);
      await page.close();
      assert.equal(await run.exit, 0, run.stderr);
      assert.deepEqual(problems, []);
    });
  }
});

test("a 3D cab: a plain panel of the plug-in elements its objects read, each with its value", async () => {
  const run = startCab(["--train", path.join(trainFolders, "cab3d"), "--paused"]);
  const { page, problems } = await openCab(browser, await run.url);
  const frame = await pausedFrame(page);
  const plugin = await page.evaluate(() => window.cab.layout.plugin);
  assert.ok(plugin.length > 0, "the fixture's objects read plug-in elements");
  const cells = await page.$$eval("#panel .element", (es) => es.map((e) => [Number(e.dataset.index), e.textContent]));
  assert.deepEqual(cells.map((c) => c[0]), plugin);
  for (const [index, text] of cells) assert.match(text, new RegExp(`^ats${index}\\b.*: ${frame.panel[index]}$`));
  await page.close();
  assert.equal(await run.exit, 0, run.stderr);
  assert.deepEqual(problems, []);
});

describe("a run driven from the page", { concurrency: 1 }, () => {
  const emu = path.join(examples, "emu");
  let run, page, problems;
  before(async () => {
    run = startCab(["--train", emu, path.join(routes, "cab", "aws_warning.toml")]);
    ({ page, problems } = await openCab(browser, await run.url));
  });

  test("no sound before the first click; Space reaches the plug-in: the AWS horn stops, the sunflower lights at its place", async () => {
    const horn = setting(emu, "awswarningsound"), sunflower = "ats" + setting(emu, "awsindicator");
    await page.waitForFunction(() => window.received.some((m) => m.sounds.includes("loop")));
    assert.deepEqual(await page.evaluate(() => window.cab.audioLog), [], "silent until a gesture");
    assert.equal(await page.$eval("#soundNote", (n) => n.hidden), false, "the page says why");
    await page.click("#keys");
    await page.waitForFunction((i) => window.cab.audioLog.some((a) => a.index === i && a.call === "play" && a.loop), {}, horn);
    assert.equal(await page.$eval("#soundNote", (n) => n.hidden), true);
    assert.equal(await page.$(`#panel .element.lit[data-subject="${sunflower}"]`), null, "dark while the horn sounds");
    await page.keyboard.press("Space");
    await page.waitForFunction((i) => window.cab.audioLog.some((a) => a.index === i && a.call === "pause"), {}, horn);
    await page.waitForSelector(`#panel .element.lit[data-subject="${sunflower}"]`);
    const sections = readPanel(path.join(emu, "panel2.cfg"));
    const lamp = sections.find((s) => s.keys.subject === sunflower);
    const { panel, elements } = await drawnBoxes(page);
    const { origin, scale } = panelFrame(sections, panel);
    const [w, h] = pngSize(path.join(emu, lamp.keys.daytimeimage.replaceAll("\\", "/")));
    const [x, y] = numbers(lamp.keys.location);
    assertAt(elements.find((e) => e.subject === sunflower).box, { left: x, top: y, width: w, height: h }, panel, scale, origin, "sunflower");
  });

  test("pause stops the frames, one frame on gives the next, P runs again", async () => {
    await page.click("#pause");
    await page.waitForFunction(() => window.received.some((m) => m.type === "state" && m.paused));
    // the page's own animation frames, a second of them, with the run paused:
    // the last frame run before the pause may still come, then none
    const second = () => page.evaluate(() => new Promise((done) => {
      let k = 0;
      const on = () => (++k < 60 ? requestAnimationFrame(on) : done());
      requestAnimationFrame(on);
    }));
    await second();
    const seen = await page.evaluate(() => window.received.length), last = await page.evaluate(() => window.cab.frame.n);
    await second();
    assert.deepEqual(await page.evaluate((k) => window.received.slice(k), seen), [], "no frame while paused");
    const next = async (act) => {
      const seen = await page.evaluate(() => window.received.length);
      await act();
      await page.waitForFunction((k) => window.received.slice(k).some((m) => m.type === "frame"), {}, seen);
      return page.evaluate((k) => window.received.slice(k).filter((m) => m.type === "frame"), seen);
    };
    assert.deepEqual((await next(() => page.click("#step"))).map((m) => m.n), [last + 1]);
    assert.deepEqual((await next(() => page.keyboard.press("KeyN"))).map((m) => m.n), [last + 2]);
    const running = await next(() => page.keyboard.press("KeyP"));
    // running, the frames between two messages are carried in the next
    assert.ok(running[0].n >= last + 3, `frame ${running[0].n} after ${last + 2}`);
    assert.equal(running[0].paused, false);
  });

  test("a click on the track places the chosen beacon that far ahead; the signal shows the aspect chosen", async () => {
    await page.select("#placeWhat", "20");
    const strip = await (await page.$("#track")).boundingBox();
    const from = await page.evaluate(() => window.cab.frame.location);
    await page.mouse.click(strip.x + strip.width / 4, strip.y + strip.height / 2);
    await page.waitForFunction(() => window.cab.frame.ahead.gap);
    const gap = await page.evaluate(() => window.cab.frame.ahead.gap);
    assert.equal(gap.type, 20);
    // a quarter of the strip's 2000 m, from about where the train was
    assert.ok(Math.abs(gap.at - from - 500) < 10, `the gap at ${gap.at} m, the train at ${from} m`);
    assert.ok(await page.$("#track .beacon.placed[data-type='20']"), "drawn on the strip");
    await page.select("#signalAspect", "4");
    await page.waitForFunction(() => window.cab.frame.signal === 4);
  });

  test("the handles' keys and the horn's", async () => {
    const notches = await page.evaluate(() => window.hello.notches);
    // each key, then what the run's frames show of the driver
    const CASES = [
      ["Period", { brake: 1 }], ["Period", { brake: 2 }], ["Slash", { brake: notches.brake + 1 }],
      ["Comma", { brake: notches.brake }], ["ArrowUp", { reverser: 1 }], ["ArrowUp", { reverser: 1 }],
      ["KeyZ", { power: 1 }], ["KeyA", { power: 0 }], ["KeyA", { power: 0 }], ["ArrowDown", { reverser: 0 }],
    ];
    for (const [key, want] of CASES) {
      await page.keyboard.press(key);
      const [name, value] = Object.entries(want)[0];
      await page.waitForFunction((k, v) => window.cab.frame.driver[k] === v, {}, name, value);
    }
    // presses quicker than the frames each count
    for (let i = 0; i < notches.power; i++) await page.keyboard.press("KeyZ");
    await page.waitForFunction((p) => window.cab.frame.driver.power === p, {}, notches.power);
    for (let i = 0; i < notches.power; i++) await page.keyboard.press("KeyA");
    await page.waitForFunction(() => window.cab.frame.driver.power === 0);
    await page.keyboard.down("Enter");
    await page.waitForFunction(() => window.cab.frame.host.primaryklaxon === 1);
    await page.keyboard.up("Enter");
    await page.waitForFunction(() => window.cab.frame.host.primaryklaxon === 0);
  });

  test("bad messages leave the run going, each told on standard error", async () => {
    const BAD = ["not json", "[1, 2]", { type: "warp" }, { type: "key", key: 99, down: true },
                 { type: "key", key: "S", down: true }, { type: "rate", rate: 3 }, { type: "handles", power: "full" }, { type: "handles", power: 99 }];
    const lines = () => run.stderr.split("\n").filter(Boolean).length;
    const before = lines(), power = await page.evaluate(() => window.cab.frame.driver.power);
    for (const m of BAD) assert.ok(await page.evaluate((x) => window.cab.send(x), m), "sent");
    const n = await page.evaluate(() => window.cab.frame.n);
    await page.waitForFunction((k) => window.cab.frame.n > k + 10, {}, n);
    assert.ok(lines() - before >= BAD.length, `a line for each of ${BAD.length}:\n${run.stderr}`);
    const { rate, driver } = await page.evaluate(() => window.cab.frame);
    assert.equal(rate, 1);
    assert.equal(driver.power, power, "the power handle as it was");
    assert.equal(await page.evaluate(() => window.cab.connected), true);
  });

  test("closing the page ends the run", async () => {
    await page.close();
    assert.equal(await run.exit, 0, run.stderr);
    assert.deepEqual(problems, []);
  });
});
