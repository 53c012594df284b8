// The run reports of the example routes, loaded in headless chromium: no
// script error or request, a chart and a row for every element of the trace,
// lanes drawn where the trace says an element is lit or sounding, a marker
// for every moment of the timeline, and the cursor at each expectation
// showing the same cab state as the trace at that moment, also after a zoom.
// A route with a jump and a restart is drawn on the run's own time and
// distance, a segment at a time.
//   node report_test.mjs ATSHOST EXAMPLES_DIR OUT_DIR
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

import { launch, openReport } from "./browser.mjs";

const [atshost, examples, outDir] = process.argv.slice(2);
mkdirSync(outDir, { recursive: true });

const SOUND_STOP = -10000, SOUND_CONTINUE = 2;
// after run time, distance run, segment, clock, location, speed, six handles
const FIRST_COLUMN = 12;
const RUN_TIME = 0, RUN_DISTANCE = 1, SEGMENT = 2, CLOCK = 3, LOCATION = 4, HANDLES = 6;
const SOUND_WORDS = { loop: 0, once: 1, stop: SOUND_STOP };

// A trace cell as the element's value: sounds are written in words.
function traceValue(trace, row, column) {
  const text = row[FIRST_COLUMN + column];
  return trace.labels[column].startsWith("sound ") && text in SOUND_WORDS ? SOUND_WORDS[text] : Number(text);
}

function parseCsv(text) {
  const rows = [];
  let row = [], field = "", quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") { row.push(field); field = ""; }
    else if (c === "\n") { row.push(field); rows.push(row); row = []; field = ""; }
    else field += c;
  }
  return rows;
}

// The route through the command line, with the report and the trace.
function runRoute(route, name, train = []) {
  const html = path.join(outDir, name + ".html"), csv = path.join(outDir, name + ".csv");
  const r = spawnSync(atshost, ["run", "--quiet", route, ...train, "--report", html, "--csv", csv], { encoding: "utf8" });
  const rows = parseCsv(readFileSync(csv, "utf8"));
  const header = rows.shift();
  const causes = header.indexOf("brake_cause");
  return { status: r.status, stdout: r.stdout, html, header, rows, causes, labels: header.slice(FIRST_COLUMN, causes) };
}

function rowAt(trace, time) {
  const row = trace.rows.find((r) => Number(r[0]).toFixed(3) === Number(time).toFixed(3));
  assert.ok(row, "the trace has a frame at " + time + " s");
  return row;
}

async function cab(page) {
  const cells = await page.$$eval("#cab td[data-key]", (tds) => tds.map((td) => [td.dataset.key, td.dataset.value]));
  const shown = Object.fromEntries(cells.map(([key, value]) => [key, Number(value)]));
  shown.causeTexts = {};
  for (const [key, value] of cells)
    if (key.endsWith("Cause")) shown.causeTexts[key.slice(0, -5)] = value;
  return shown;
}

async function range(page) {
  return (await page.$eval("body", (b) => b.dataset.range)).split(",").map(Number);
}

// Each chart's cursor line (-10 when hidden) and its plot's width, in CSS px.
async function cursors(page) {
  return page.$$eval(".u-over", (overs) => overs.map((o) => {
    const line = o.querySelector(".u-cursor-x");
    const m = /translate\((-?[\d.]+)px/.exec(line ? line.style.transform : "");
    return { left: m ? Number(m[1]) : -10, width: o.getBoundingClientRect().width };
  }));
}

// Every chart's cursor stands where the cab's frame lies in the view, or is
// hidden when that frame is out of view.
async function assertCursorOnCab(page, axisKey, what) {
  const [min, max] = await range(page);
  const x = (await cab(page))[axisKey];
  for (const c of await cursors(page)) {
    if (x < min || x > max) {
      assert.ok(c.left < 0, what + ": the cab's frame is out of view, its cursor too");
      continue;
    }
    const want = (x - min) / (max - min) * c.width;
    assert.ok(Math.abs(c.left - want) <= 1.5, what + ": cursor at " + c.left + " px, the cab's frame at " + want);
  }
}

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser.close(); });

for (const name of ["emu", "diesel", "steam"]) {
  describe(name + " report", () => {
    let trace, page, problems;
    before(async () => {
      trace = runRoute(path.join(examples, name + ".toml"), name, ["--train", path.join(examples, name)]);
      assert.equal(trace.status, 0, trace.stdout);
      ({ page, problems } = await openReport(browser, trace.html));
    });
    after(async () => { await page.close(); });

    test("loads without script errors and asks for nothing over the network", () => {
      assert.deepEqual(problems, []);
    });

    test("has the speed and handle charts and one row per element of the trace, in order", async () => {
      for (const id of ["#chart-speed", "#chart-handles"]) {
        const width = await page.$eval(id + " canvas", (c) => c.width);
        assert.ok(width > 300, id + " is drawn");
      }
      const rows = await page.$$eval("#lanes .row, #gauges .row", (rs) =>
        rs.map((r) => ({ label: r.dataset.label, column: Number(r.dataset.column), canvas: !!r.querySelector("canvas") }))
          .sort((a, b) => a.column - b.column));
      assert.deepEqual(rows.map((r) => r.label), trace.labels);
      assert.ok(rows.every((r) => r.canvas), "every row has its chart");
      assert.ok(await page.$("#lanes .lane"), "lamps and sounds have lanes");
    });

    test("draws a lane exactly where the trace shows its lamp lit or its sound playing", async () => {
      const lanes = await page.$$eval("#lanes .lane", (rows) => rows.map((r) => {
        const c = r.querySelector("canvas");
        const pixels = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let painted = false;
        for (let i = 3; i < pixels.length && !painted; i += 4) painted = pixels[i] > 0;
        return { label: r.dataset.label, column: Number(r.dataset.column), painted };
      }));
      assert.ok(lanes.length > 0);
      for (const lane of lanes) {
        const sound = lane.label.startsWith("sound ");
        const active = trace.rows.some((r) => {
          const v = traceValue(trace, r, lane.column);
          return sound ? v !== SOUND_STOP && v !== SOUND_CONTINUE : v !== 0;
        });
        assert.equal(lane.painted, active, lane.label);
      }
    });

    test("marks every moment of the timeline, with its text on hover", async () => {
      const moments = trace.rows.filter((r) => r[r.length - 1] !== "");
      const markers = await page.$$("#event-strip .marker");
      assert.equal(markers.length, moments.length);
      const last = markers[markers.length - 1];
      await last.hover();
      const tip = await page.$eval("#tooltip", (t) => (t.hidden ? "" : t.textContent));
      for (const item of moments[moments.length - 1].at(-1).split("; "))
        assert.ok(tip.includes(item), "the tooltip names " + item);
    });

    test("the cursor at each expectation shows the cab of that moment", async () => {
      const data = await page.$eval("#run-data", (s) => JSON.parse(s.textContent));
      const items = await page.$$("#expectations li");
      assert.match(trace.stdout, new RegExp("expectations met: " + items.length + " of " + items.length));
      const start = Number(trace.rows[0][0]);
      for (let k = 0; k < items.length; k++) {
        const text = await items[k].evaluate((li) => li.textContent);
        await (await items[k].$("button")).click();
        const shown = await cab(page);
        const [, at, where] = text.match(/at (-?[\d.]+) s (-?[\d.]+) m:/);
        assert.ok(Math.abs(shown.time - start - Number(at)) < 0.006, text + ": cursor at " + shown.time);
        assert.ok(Math.abs(shown.location - Number(where)) < 0.06, text + ": cursor at " + shown.location + " m");
        const row = rowAt(trace, shown.time);
        const handles = ["brake", "power", "reverser", "driverBrake", "driverPower", "driverReverser"];
        handles.forEach((h, i) => assert.equal(shown[h], Number(row[HANDLES + i]), text + ": " + h));
        assert.equal(shown.clock, Number(row[CLOCK]), text + ": the host's clock");
        assert.ok(Math.abs(shown.distance - Number(row[RUN_DISTANCE])) < 0.006, text + ": distance run");
        trace.labels.forEach((label, c) =>
          assert.equal(shown["column-" + c], traceValue(trace, row, c), text + ": " + label));
        ["brake", "power", "reverser"].forEach((h, i) =>
          assert.equal(shown.causeTexts[h], row[trace.causes + i], text + ": why " + h));
        const want = data.expectations[k].want;
        for (const h of ["brake", "power", "reverser"])
          if (want[h] !== undefined) assert.equal(shown[h], want[h], text);
        if (want.speed_min !== undefined) assert.ok(shown.speed >= want.speed_min - 0.01, text);
        if (want.speed_max !== undefined) assert.ok(shown.speed <= want.speed_max + 0.01, text);
        if (want.element) {
          const c = data.columns.findIndex((col) => col.sound === want.element.sound && col.index === want.element.index);
          const v = c >= 0 ? shown["column-" + c] : undefined;
          /* "once" is met by a start since the last such check, which the
           * host has turned into 2 ("continue") by this moment. */
          if (want.element.sound && want.element.value === 1) assert.match(text, /played once at/);
          else if (want.element.value !== undefined) assert.equal(v, want.element.value, text);
          if (want.element.min !== undefined) assert.ok(v >= want.element.min, text);
          if (want.element.max !== undefined) assert.ok(v <= want.element.max, text);
        }
        assert.equal(await items[k].evaluate((li) => li.className), "passed current");
      }
    });

    test("zooms and pans the time axis, and switches to distance", async () => {
      await page.click("#zoom-all");
      const [min, max] = await range(page);
      assert.equal(min, Number(trace.rows[0][0]));
      assert.equal(max, Number(trace.rows.at(-1)[0]));
      await page.click("#zoom-in");
      const [zMin, zMax] = await range(page);
      assert.ok(Math.abs((zMax - zMin) - (max - min) / 2) < 1e-6, "zoomed to half");
      await page.click("#pan-right");
      const [pMin, pMax] = await range(page);
      assert.ok(pMin > zMin && Math.abs((pMax - pMin) - (zMax - zMin)) < 1e-6, "panned later");
      const box = await (await page.$("#chart-speed .u-over")).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.wheel({ deltaY: -100 });
      const [wMin, wMax] = await range(page);
      assert.ok(wMax - wMin < pMax - pMin, "the wheel zooms in");
      await page.click("#axis-distance");
      const distances = trace.rows.map((r) => Number(r[RUN_DISTANCE]));
      const [dMin, dMax] = await range(page);
      assert.ok(Math.abs(dMin - distances[0]) < 0.01 && Math.abs(dMax - distances.at(-1)) < 0.01,
        "the whole distance run: " + [dMin, dMax]);
      await page.click("#axis-time");
    });
  });
}

describe("report of a route with a jump and a restart", () => {
  let trace, page, problems, data;
  before(async () => {
    trace = runRoute(path.join(examples, "..", "tests", "routes", "jump.toml"), "jump");
    assert.equal(trace.status, 0, trace.stdout);
    ({ page, problems } = await openReport(browser, trace.html));
    data = await page.$eval("#run-data", (s) => JSON.parse(s.textContent));
  });
  after(async () => { await page.close(); });

  test("the header gives the run's frames, duration and distance run", async () => {
    assert.deepEqual(problems, []);
    const last = trace.rows.at(-1);
    const meta = await page.$eval("#meta", (m) => m.textContent);
    assert.ok(meta.includes(trace.rows.length + " frames, " + Number(last[RUN_TIME]).toFixed(1) + " s, " +
      Number(last[RUN_DISTANCE]).toFixed(0) + " m run, 2 jumps or restarts"), meta);
    assert.ok(Number(last[RUN_DISTANCE]) > Number(last[LOCATION]) + 40, "the distance run is more than the position");
  });

  test("the axes are the run's own time and distance, and grow across the jumps", async () => {
    const grows = (xs) => xs.every((x, i) => i === 0 || x >= xs[i - 1]);
    assert.ok(grows(data.t) && grows(data.d), "run time and distance never go back");
    assert.ok(!grows(data.clock) && !grows(data.x), "the host's clock and position do");
    await page.click("#zoom-all");
    assert.deepEqual(await range(page), [0, 40]);
    await page.click("#axis-distance");
    const [dMin, dMax] = await range(page);
    assert.equal(dMin, 0);
    assert.ok(Math.abs(dMax - Number(trace.rows.at(-1)[RUN_DISTANCE])) < 0.01, "to the distance run: " + dMax);
    await page.click("#axis-time");
    // the segments begin where the trace's do, and are marked as events
    const starts = trace.rows.map((r, i) => [r, i]).filter(([r, i]) => i > 0 && r[SEGMENT] !== trace.rows[i - 1][SEGMENT]);
    assert.deepEqual(data.segments.map((k) => data.t[k]), starts.map(([r]) => Number(r[RUN_TIME])));
    const jumps = await page.$$eval("#event-strip .marker.jump", (ms) => ms.map((m) => Number(m.dataset.frame)));
    assert.deepEqual(jumps, data.segments);
  });

  test("no line joins the speed before a jump to the speed after it", async () => {
    await page.click("#zoom-all");
    const k = data.segments[0];
    const [min, max] = await range(page);
    const before = data.v[k - 1], after = data.v[k];
    assert.ok(before > 20 && after === 0, "the train ran into the jump and stood after it");
    const blue = await page.$eval("#chart-speed", (chart, at) => {
      const canvas = chart.querySelector("canvas"), over = chart.querySelector(".u-over");
      const c = canvas.getBoundingClientRect(), o = over.getBoundingClientRect();
      const scale = canvas.width / c.width;
      const x = Math.round((o.left - c.left + at.x * o.width) * scale);
      const top = Math.round((o.top - c.top + o.height * 0.35) * scale), bottom = Math.round((o.top - c.top + o.height * 0.9) * scale);
      const px = canvas.getContext("2d").getImageData(x - 2, top, 5, bottom - top).data;
      let n = 0;
      for (let i = 0; i < px.length; i += 4) if (px[i + 3] > 0 && px[i + 2] > 120 && px[i] < 90) n++;
      return n;
    }, { x: (data.t[k] - min) / (max - min) });
    assert.equal(blue, 0, "speed-coloured pixels on the jump's line");
  });

  test("lanes and gauges never reach across a jump, on either axis", async () => {
    const segmentOf = (k) => data.segments.filter((s) => s <= k).length;
    for (const c of data.columns)
      for (const [from, to] of c.lane || [])
        assert.equal(segmentOf(from), segmentOf(to), c.label + ": a lane from " + data.t[from] + " s to " + data.t[to] + " s");
    // the warning loops from the restart on: on the distance axis its lane
    // begins where the run was then, not at the route's 0 m
    await page.click("#axis-distance");
    const lane = await page.$eval('#lanes .row[data-label="sound 1 awswarningsound="]', (row) => {
      const canvas = row.querySelector("canvas"), over = row.querySelector(".u-over");
      const c = canvas.getBoundingClientRect(), o = over.getBoundingClientRect();
      const scale = canvas.width / c.width;
      const px = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let first = Infinity;
      for (let i = 3; i < px.length; i += 4) if (px[i] > 0) first = Math.min(first, (i >> 2) % canvas.width);
      return (first / scale - (o.left - c.left)) / o.width;
    });
    const restart = data.segments[1];
    const [min, max] = await range(page);
    const want = (data.d[restart] - min) / (max - min);
    assert.ok(want > 0.2 && Math.abs(lane - want) < 0.01, "the lane begins at " + lane + " of the axis, the restart at " + want);
    await page.click("#axis-time");
  });

  test("the cab shows the run's time and distance beside the host's clock and position", async () => {
    const items = await page.$$("#expectations li button");
    await items[3].click(); // back at the start
    const shown = await cab(page);
    const row = rowAt(trace, shown.time);
    assert.equal(row[SEGMENT], "2");
    assert.equal(shown.clock, Number(row[CLOCK]));
    assert.equal(shown.location, Number(row[LOCATION]));
    assert.ok(Math.abs(shown.distance - Number(row[RUN_DISTANCE])) < 0.006);
    assert.ok(shown.clock < 36001 && shown.time > 20, "clock " + shown.clock + " s at run time " + shown.time + " s");
  });

  test("the cursor stays on the cab's frame however the view is zoomed and panned", async () => {
    await page.click("#zoom-all");
    await (await page.$$("#expectations li button"))[3].click();
    await assertCursorOnCab(page, "time", "on the expectation");
    await page.click("#zoom-in");
    await assertCursorOnCab(page, "time", "zoomed in");
    await page.click("#pan-right");
    await assertCursorOnCab(page, "time", "panned");
    await page.click("#zoom-in");
    await page.click("#pan-right");
    await assertCursorOnCab(page, "time", "out of view");
    await page.click("#zoom-out");
    await page.click("#zoom-out");
    await assertCursorOnCab(page, "time", "zoomed out");
    // where the mouse left a chart, the cursor stays with the cab
    const box = await (await page.$("#chart-speed .u-over")).boundingBox();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
    const under = (await cab(page)).time;
    await page.mouse.move(box.x + box.width * 0.3, box.y - 80);
    assert.equal((await cab(page)).time, under);
    await page.click("#zoom-in");
    await assertCursorOnCab(page, "time", "zoomed after the mouse left");
    // a drag zooms to the stretch dragged over; the cab is the frame under the mouse
    await page.click("#zoom-all");
    await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2, { steps: 5 });
    await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const [min, max] = await range(page);
    assert.ok(Math.abs(min - 8) < 0.2 && Math.abs(max - 24) < 0.2, "dragged over 8 … 24 s: " + [min, max]);
    await assertCursorOnCab(page, "time", "after the drag");
    await page.click("#axis-distance");
    await assertCursorOnCab(page, "distance", "on the distance axis");
    await page.click("#zoom-in");
    await assertCursorOnCab(page, "distance", "zoomed on the distance axis");
  });
});

describe("report of a route whose expectation fails", () => {
  test("shows the failed expectation as failed, and jumps to it", async () => {
    const route = path.join(outDir, "failing.toml");
    writeFileSync(route, [
      'title = "One expectation met, one not"',
      `cfg = ${JSON.stringify(path.join(examples, "emu", "Varn_Zad1.cfg"))}`,
      "[train]", "brake_notches = 8", "power_notches = 4",
      "[run]", "until_time = 4",
      "[[expect]]", "time = 1", "power = 0",
      "[[expect]]", "time = 2", "power = 4", 'note = "the driver never takes power"', "",
    ].join("\n"));
    const trace = runRoute(route, "failing");
    assert.equal(trace.status, 1, trace.stdout);
    const { page, problems } = await openReport(browser, trace.html);
    assert.deepEqual(problems, []);
    const classes = await page.$$eval("#expectations li", (lis) => lis.map((li) => li.className));
    assert.deepEqual(classes, ["passed", "failed"]);
    assert.equal(await page.$$eval("#expect-strip .marker.failed", (m) => m.length), 1);
    assert.equal(await page.$eval("#summary", (s) => s.className + ": " + s.textContent),
      "failed: expectations met: 1 of 2");
    await page.click("#expect-strip .marker.failed");
    const shown = await cab(page);
    assert.ok(Math.abs(shown.time - Number(trace.rows[0][0]) - 2) < 0.03);
    assert.equal(shown.power, 0);
    await page.close();
  });
});
