/* The run report's page: every chart shares one x axis (the run's own time
 * or distance, which go on growing across jumps and restarts), zoomed and
 * panned together, and one cursor whose frame the cab table shows. The
 * run's data stands in the page as JSON (#run-data): the frames kept for
 * the screen, and for a long run each bucket's least and greatest gauge
 * values between them. */
(function () {
  "use strict";

  const run = JSON.parse(document.getElementById("run-data").textContent);
  const n = run.t.length;
  const AXIS = 52; /* px of every chart's y axis, so that all plot areas line up */
  const LANE_CLASSES = ["lit", "blinking", "once", "looping", "other"];
  const SOUND_STOP = -10000, SOUND_ONCE = 1, SOUND_CONTINUE = 2;

  /* [frame, value, frame, value, ...] to one value per frame. */
  function expand(changes) {
    const out = new Array(n);
    for (let k = 0; k < changes.length; k += 2) {
      const end = k + 2 < changes.length ? changes[k + 2] : n;
      out.fill(changes[k + 1], changes[k], end);
    }
    return out;
  }

  /* Per bucket to per kept frame. */
  function perFrame(perBucket) {
    const out = new Array(n), starts = run.buckets;
    for (let b = 0; b < starts.length; b++)
      out.fill(perBucket[b], starts[b], b + 1 < starts.length ? starts[b + 1] : n);
    return out;
  }

  const handles = {}, causes = {};
  for (const name in run.handles) handles[name] = expand(run.handles[name]);
  for (const name in run.causes) causes[name] = expand(run.causes[name]);
  const columns = run.columns.map((c) => Object.assign({}, c, { series: expand(c.values) },
    c.low ? { low: perFrame(c.low), high: perFrame(c.high) } : {}));
  const segmentStarts = new Set(run.segments);

  let axis = "time";
  let X = run.t;
  const charts = [];
  let syncing = false;
  let pinned = null; /* a frame chosen by a jump, until the mouse moves the cursor again */
  let shown = -1;
  let ready = false; /* the charts' own first scaling is not a zoom */

  function css(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  }

  function el(tag, attrs, text) {
    const e = document.createElement(tag);
    for (const a in attrs || {}) e.setAttribute(a, attrs[a]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  /* ---- words for values ---- */

  function brakeText(b) {
    const notches = run.train.brakeNotches;
    return b > notches ? b + " (emergency)" : b === notches ? b + " (full service)"
      : b === 0 ? "0 (released)" : String(b);
  }

  function reverserText(r) {
    return r === 1 ? "forward" : r === 0 ? "neutral" : r === -1 ? "reverse" : String(r);
  }

  function soundText(v) {
    return v === SOUND_STOP ? "stop" : v === SOUND_ONCE ? "play once" : v === SOUND_CONTINUE ? "continue"
      : v === 0 ? "looping" : v > SOUND_STOP && v < 0 ? "looping at " + v : String(v);
  }

  function valueText(column, v) {
    return column.sound ? soundText(v) : String(v);
  }

  /* ---- frames and the x axis ---- */

  /* The frame nearest to x on the current axis (time rises; a train that
   * runs forwards makes distance rise too). */
  function frameNear(x) {
    let lo = 0, hi = n - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (X[mid] < x) lo = mid + 1; else hi = mid;
    }
    if (lo > 0 && Math.abs(X[lo - 1] - x) <= Math.abs(X[lo] - x)) lo--;
    return lo;
  }

  function fullRange() {
    let min = Infinity, max = -Infinity;
    for (const x of X) { if (x < min) min = x; if (x > max) max = x; }
    return max > min ? [min, max] : [min - 1, min + 1];
  }

  /* A chart's data with a gap before each new segment, so that no line
   * joins the frames before a jump or a restart to those after it. */
  function gapped(series, x) {
    if (!run.segments.length) return series;
    const out = [];
    let s = 0;
    for (let i = 0; i < series.length; i++) {
      if (run.segments[s] === i) { out.push(x ? series[i] : null); s++; }
      out.push(series[i]);
    }
    return out;
  }

  function chartData(...series) {
    return [gapped(X, true)].concat(series.map((s) => gapped(s, false)));
  }

  /* Kept here: a chart applies a new scale only when it next draws. */
  let view = [0, 1];

  function currentRange() {
    return view.slice();
  }

  function setRange(min, max) {
    const [lo, hi] = fullRange();
    const width = Math.min(Math.max(max - min, (hi - lo) / 5000), hi - lo);
    min = Math.max(lo, Math.min(min, hi - width));
    syncing = true;
    for (const u of charts) u.setScale("x", { min: min, max: min + width });
    syncing = false;
    view = [min, min + width];
    document.body.dataset.range = view.join(",");
    placeMarkers();
  }

  function zoom(factor, around) {
    const [min, max] = currentRange();
    const at = around === undefined ? (min + max) / 2 : around;
    setRange(at - (at - min) * factor, at + (max - at) * factor);
  }

  function pan(fraction) {
    const [min, max] = currentRange();
    const shift = (max - min) * fraction;
    setRange(min + shift, max + shift);
  }

  /* ---- charts ---- */

  function chartWidth() {
    const row = document.querySelector("#charts .row");
    return Math.max(300, row.clientWidth - row.querySelector(".name").offsetWidth);
  }

  function axisLabel() {
    return axis === "time" ? "s" : "m";
  }

  function baseOptions(height, extra) {
    return Object.assign({
      width: chartWidth(),
      height: height,
      /* a fixed right padding: else the x axis's last label widens one chart's */
      padding: [4, 18, 0, 0],
      legend: { show: false },
      cursor: {
        y: false,
        sync: { key: "run" },
        drag: { x: true, y: false, setScale: true },
        points: { show: false },
      },
      scales: { x: { time: false } },
      hooks: {
        setScale: [(u, key) => {
          if (key !== "x" || !ready) return;
          if (!syncing) setRange(u.scales.x.min, u.scales.x.max);
          /* now that the new scale is in force */
          if (pinned !== null) cursorAt(u, pinned);
        }],
        setCursor: [(u) => {
          if (!ready || u.cursor.left === undefined || u.cursor.left < 0 || pinned !== null) return;
          showFrame(frameNear(u.posToVal(u.cursor.left, "x")));
        }],
      },
    }, extra);
  }

  function xAxis(show) {
    return { show: show, size: show ? 30 : 0, grid: { stroke: "#e4e4e4" }, values: (u, splits) => splits.map((s) => s + " " + axisLabel()) };
  }

  function yAxis(values) {
    return Object.assign({ size: AXIS, grid: { stroke: "#eee" } }, values ? { values: values } : {});
  }

  const stepped = uPlot.paths.stepped({ align: 1 });

  /* The gap at a jump is a frame wide, often less than a pixel: widened,
   * it hides the stroke that would join the two segments. */
  function widenGaps(u, seriesIdx, idx0, idx1, gaps) {
    return gaps.map(([from, to]) => [Math.min(from, to) - 2, Math.max(from, to) + 2]);
  }

  function addChart(options, data, target) {
    options.series.forEach((s, i) => { if (i > 0) s.gaps = widenGaps; });
    const u = new uPlot(options, data, target);
    u.over.addEventListener("mousemove", () => { pinned = null; });
    /* The cab keeps the last frame the mouse showed: so does the cursor. */
    u.over.addEventListener("mouseleave", () => { if (shown >= 0) holdCursor(shown); });
    u.over.addEventListener("wheel", (e) => {
      e.preventDefault();
      if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
        pan((e.deltaX || e.deltaY) > 0 ? 0.1 : -0.1);
      } else {
        const rect = u.over.getBoundingClientRect();
        zoom(e.deltaY < 0 ? 0.8 : 1.25, u.posToVal(e.clientX - rect.left, "x"));
      }
    }, { passive: false });
    u.over.addEventListener("dblclick", () => setRange(...fullRange()));
    charts.push(u);
    return u;
  }

  function speedChart() {
    const top = run.v.reduce((a, v) => Math.max(a, v), run.train.topSpeed * 1.1) || 10;
    const bottom = run.v.reduce((a, v) => Math.min(a, v), 0);
    const options = baseOptions(260, {
      scales: { x: { time: false }, y: { range: [bottom, top] } },
      axes: [xAxis(true), yAxis()],
      series: [{}, { label: "speed", stroke: "#1f4e9c", width: 2 }],
    });
    options.hooks.draw = [drawJumps];
    return addChart(options, speedData(), document.getElementById("chart-speed"));
  }

  function speedData() {
    return chartData(run.v);
  }

  /* A dashed line where a jump or a restart begins a new segment. */
  function drawJumps(u) {
    const ctx = u.ctx, left = u.bbox.left, right = u.bbox.left + u.bbox.width;
    ctx.save();
    ctx.strokeStyle = css("--jump");
    ctx.lineWidth = 1;
    ctx.setLineDash([4, 3]);
    for (const k of run.segments) {
      const x = Math.round(u.valToPos(X[k], "x", true));
      if (x < left || x > right) continue;
      ctx.beginPath();
      ctx.moveTo(x, u.bbox.top);
      ctx.lineTo(x, u.bbox.top + u.bbox.height);
      ctx.stroke();
    }
    ctx.restore();
  }

  function handlesChart() {
    const top = Math.max(run.train.brakeNotches + 1, run.train.powerNotches) + 0.5;
    const line = (label, color, dash, width) => ({ label: label, stroke: css(color), width: width, dash: dash, paths: stepped });
    const options = baseOptions(150, {
      scales: { x: { time: false }, y: { range: [-1.5, top] } },
      axes: [xAxis(false), Object.assign(yAxis(), { incrs: [1, 2, 5, 10] })],
      series: [{},
        line("brake", "--brake", undefined, 2), line("power", "--power", undefined, 2),
        line("reverser", "--reverser", undefined, 1.5),
        line("driver's brake", "--brake", [5, 4], 1), line("driver's power", "--power", [5, 4], 1)],
    });
    options.hooks.draw = [drawJumps];
    return addChart(options, handlesData(), document.getElementById("chart-handles"));
  }

  function handlesData() {
    return chartData(handles.brake, handles.power, handles.reverser, handles.driverBrake, handles.driverPower);
  }

  /* A lane draws its segments itself: its data is only the x range. */
  function laneChart(column, target) {
    const drawLane = (u) => {
      const ctx = u.ctx, top = u.bbox.top, h = u.bbox.height;
      const left = u.bbox.left, right = u.bbox.left + u.bbox.width;
      ctx.save();
      for (const [from, to, state] of column.lane) {
        let x0 = u.valToPos(X[from], "x", true);
        let x1 = u.valToPos(X[Math.min(to, n - 1)], "x", true);
        if (x1 < x0) [x0, x1] = [x1, x0];
        if (x1 < left || x0 > right) continue;
        x0 = Math.max(x0, left);
        x1 = Math.min(Math.max(x1, x0 + 1), right);
        ctx.fillStyle = css("--" + LANE_CLASSES[state]);
        if (state === 1) {
          /* blinking: stripes */
          for (let x = x0; x < x1; x += 6) ctx.fillRect(x, top + 2, Math.min(3, x1 - x), h - 4);
        } else if (state === 2) {
          ctx.globalAlpha = 0.35;
          ctx.fillRect(x0, top + h / 3, x1 - x0, h / 3);
          ctx.globalAlpha = 1;
          ctx.beginPath();
          ctx.moveTo(x0, top + 1); ctx.lineTo(x0 + 8, top + h / 2); ctx.lineTo(x0, top + h - 1);
          ctx.fill();
        } else {
          ctx.fillRect(x0, top + 2, x1 - x0, h - 4);
        }
      }
      ctx.restore();
    };
    const options = baseOptions(22, {
      /* no y axis: its room is padding, so the plot lines up with the others */
      padding: [2, 18, 0, AXIS],
      scales: { x: { time: false }, y: { range: [0, 1] } },
      axes: [xAxis(false), { show: false }],
      series: [{}, { stroke: "transparent", points: { show: false } }],
    });
    options.hooks.draw = [drawLane];
    return addChart(options, laneData(), target);
  }

  function laneData() {
    return [[X[0], X[n - 1]], [null, null]];
  }

  /* Gauge readings run into the tens of thousands: short labels fit the axis. */
  function compact(u, splits) {
    return splits.map((v) => (Math.abs(v) >= 10000 ? v / 1000 + "k" : String(v)));
  }

  /* Where frames were thinned out, a band shows the least and greatest
   * value between the kept ones. */
  function gaugeChart(column, target) {
    /* a gauge that never moves still shows its line, at the foot */
    const range = (u, min, max) => [Math.min(0, min), Math.max(min + 1, max) * 1.05];
    const series = [{}, { label: column.label, stroke: "#16a085", width: 1.5, paths: stepped }];
    const extra = {};
    if (column.low) {
      const edge = (label) => ({ label: label, stroke: "transparent", paths: stepped, points: { show: false } });
      series.push(edge("least"), edge("greatest"));
      extra.bands = [{ series: [3, 2], fill: "rgba(22, 160, 133, 0.25)" }];
    }
    return addChart(baseOptions(64, Object.assign({
      scales: { x: { time: false }, y: { range: range } },
      axes: [xAxis(false), Object.assign(yAxis(compact), { space: 18 })],
      series: series,
    }, extra)), gaugeData(column), target);
  }

  function gaugeData(column) {
    return column.low ? chartData(column.series, column.low, column.high) : chartData(column.series);
  }

  function buildRows() {
    const lanes = document.getElementById("lanes"), gauges = document.getElementById("gauges");
    columns.forEach((c, k) => {
      const row = el("div", { class: "row " + (c.gauge ? "gauge" : "lane"), "data-label": c.label, "data-column": k });
      row.appendChild(el("div", { class: "name", title: c.label }, c.label));
      const chart = row.appendChild(el("div", { class: "chart" }));
      (c.gauge ? gauges : lanes).appendChild(row);
      c.chart = c.gauge ? gaugeChart(c, chart) : laneChart(c, chart);
    });
    if (!lanes.children.length) lanes.appendChild(el("p", {}, "No lamp or sound is configured."));
    if (!gauges.children.length) gauges.appendChild(el("p", {}, "No gauge is configured."));
  }

  function setAxis(name) {
    axis = name;
    X = name === "time" ? run.t : run.d;
    document.getElementById("axis-time").classList.toggle("on", name === "time");
    document.getElementById("axis-distance").classList.toggle("on", name === "distance");
    syncing = true;
    charts[0].setData(speedData(), false);
    charts[1].setData(handlesData(), false);
    for (const c of columns) c.chart.setData(c.gauge ? gaugeData(c) : laneData(), false);
    syncing = false;
    setRange(...fullRange());
    if (shown >= 0) placeCursor(shown);
  }

  /* ---- markers ---- */

  const tooltip = document.getElementById("tooltip");

  function hover(marker, text) {
    marker.addEventListener("mouseenter", (e) => {
      tooltip.textContent = text;
      tooltip.hidden = false;
      tooltip.style.left = Math.min(e.clientX + 12, innerWidth - 530) + "px";
      tooltip.style.top = e.clientY + 14 + "px";
    });
    marker.addEventListener("mouseleave", () => { tooltip.hidden = true; });
  }

  function eventKind(frame, items) {
    if (segmentStarts.has(frame)) return "jump";
    if (items.some((i) => /^(brake|power|reverser) /.test(i))) return "effect";
    if (items.some((i) => i.startsWith("beacon "))) return "beacon";
    return "event";
  }

  const markers = [];

  function addMarker(strip, frame, classes, text, onClick) {
    const m = strip.appendChild(el("div", { class: "marker " + classes, "data-frame": frame }));
    hover(m, text);
    m.addEventListener("click", onClick || (() => jump(frame)));
    markers.push(m);
    return m;
  }

  function buildMarkers() {
    const events = document.getElementById("event-strip");
    for (const e of run.events) {
      const head = run.t[e.frame].toFixed(2) + " s  " + run.d[e.frame].toFixed(1) + " m run  (clock " +
        run.clock[e.frame].toFixed(2) + " s, at " + run.x[e.frame].toFixed(1) + " m)";
      addMarker(events, e.frame, eventKind(e.frame, e.items), head + "\n" + e.items.join("\n"));
    }
    const strip = document.getElementById("expect-strip");
    run.expectations.forEach((x, k) => {
      if (x.frame !== null)
        addMarker(strip, x.frame, x.passed ? "passed" : "failed", x.text, () => jumpToExpectation(k));
    });
  }

  function placeMarkers() {
    const u = charts[0];
    const strip = document.getElementById("event-strip").getBoundingClientRect();
    const over = u.over.getBoundingClientRect();
    const [min, max] = currentRange();
    for (const m of markers) {
      const x = X[Number(m.dataset.frame)];
      m.hidden = x < min || x > max;
      m.style.left = over.left - strip.left + u.valToPos(x, "x") + "px";
    }
  }

  /* ---- the cab at the cursor ---- */

  function cabRows() {
    const cab = document.getElementById("cab");
    const section = (title) => {
      const tr = cab.appendChild(el("tr", { class: "section" }));
      tr.appendChild(el("th", { colspan: 2 }, title));
    };
    const row = (key, label) => {
      const tr = cab.appendChild(el("tr", { "data-key": key }));
      tr.appendChild(el("th", {}, label));
      tr.appendChild(el("td", { "data-key": key }));
    };
    section("train");
    row("time", "run time s");
    row("distance", "distance run m");
    row("clock", "clock s");
    row("location", "location m");
    row("speed", "speed km/h");
    section("effective handles");
    row("brake", "brake");
    row("brakeCause", "why");
    row("power", "power");
    row("powerCause", "why");
    row("reverser", "reverser");
    row("reverserCause", "why");
    section("driver's handles");
    row("driverBrake", "brake");
    row("driverPower", "power");
    row("driverReverser", "reverser");
    section("panel and sounds");
    columns.forEach((c, k) => row("column-" + k, c.label));
  }

  function setCell(key, value, text, changed) {
    const td = document.querySelector('#cab td[data-key="' + key + '"]');
    td.dataset.value = value;
    td.textContent = text;
    td.parentElement.classList.toggle("changed", changed);
  }

  function showFrame(i) {
    if (i === shown) return;
    shown = i;
    const changed = (series) => i > 0 && series[i] !== series[i - 1];
    setCell("time", run.t[i], run.t[i].toFixed(2), false);
    setCell("distance", run.d[i], run.d[i].toFixed(1), false);
    setCell("clock", run.clock[i], run.clock[i].toFixed(2), false);
    setCell("location", run.x[i], run.x[i].toFixed(1), false);
    setCell("speed", run.v[i], run.v[i].toFixed(1), false);
    setCell("brake", handles.brake[i], brakeText(handles.brake[i]), changed(handles.brake));
    setCell("power", handles.power[i], String(handles.power[i]), changed(handles.power));
    setCell("reverser", handles.reverser[i], reverserText(handles.reverser[i]), changed(handles.reverser));
    for (const h of ["brake", "power", "reverser"])
      setCell(h + "Cause", causes[h][i], causes[h][i] || "—", changed(causes[h]));
    setCell("driverBrake", handles.driverBrake[i], brakeText(handles.driverBrake[i]), changed(handles.driverBrake));
    setCell("driverPower", handles.driverPower[i], String(handles.driverPower[i]), changed(handles.driverPower));
    setCell("driverReverser", handles.driverReverser[i], reverserText(handles.driverReverser[i]), changed(handles.driverReverser));
    columns.forEach((c, k) => setCell("column-" + k, c.series[i], valueText(c, c.series[i]), changed(c.series)));
    const here = run.events.filter((e) => e.frame === i);
    document.getElementById("cab-events").textContent =
      here.length ? "At this frame: " + here.map((e) => e.items.join("; ")).join("; ") : "";
    document.body.dataset.frame = i;
  }

  /* A chart's cursor on frame i, hidden while the frame is out of view. */
  function cursorAt(u, i) {
    const x = X[i];
    const left = x < u.scales.x.min || x > u.scales.x.max ? -10 : u.valToPos(x, "x");
    u.setCursor({ left: left, top: u.over.clientHeight / 2 }, false, false);
  }

  /* Every chart's cursor on frame i, and the cab held on it even where
   * several frames share one position, until the mouse moves again;
   * a zoom or a pan moves the cursors with it (the setScale hook). */
  function holdCursor(i) {
    pinned = i;
    for (const u of charts) cursorAt(u, i);
    showFrame(i);
  }

  /* Brings the frame into view and holds the cursor on it. */
  function placeCursor(i) {
    const [min, max] = currentRange();
    if (X[i] < min || X[i] > max) setRange(X[i] - (max - min) / 2, X[i] + (max - min) / 2);
    holdCursor(i);
  }

  function jump(i) {
    document.querySelectorAll("#expectations li.current").forEach((li) => li.classList.remove("current"));
    placeCursor(i);
  }

  function jumpToExpectation(k) {
    jump(run.expectations[k].frame);
    document.querySelector('#expectations li[data-expectation="' + k + '"]').classList.add("current");
  }

  function buildExpectations() {
    const list = document.getElementById("expectations");
    run.expectations.forEach((x, k) => {
      const li = list.appendChild(el("li", { class: x.passed ? "passed" : "failed", "data-expectation": k }));
      /* the file is the page's own: the line is enough */
      const shortText = x.text.replace(/^.*?:(\d+): (ok|FAILED) /, "line $1: ");
      const button = li.appendChild(el("button", { "data-frame": x.frame === null ? "" : x.frame, title: x.text }, shortText));
      if (x.frame !== null) button.addEventListener("click", () => jumpToExpectation(k));
    });
    if (!run.expectations.length) list.appendChild(el("li", {}, "The route expects nothing."));
    const failed = run.expectations.filter((x) => !x.passed).length;
    const summary = document.getElementById("summary");
    summary.textContent = run.expectations.length
      ? "expectations met: " + (run.expectations.length - failed) + " of " + run.expectations.length : "";
    summary.classList.toggle("failed", failed > 0);
  }

  /* ---- the page ---- */

  function build() {
    document.getElementById("title").textContent = run.title;
    const jumps = run.segments.length;
    document.getElementById("meta").textContent = run.file + " — configuration " + run.cfg + " — " +
      run.frames + " frames, " + (run.t[n - 1] - run.t[0]).toFixed(1) + " s, " +
      (run.d[n - 1] - run.d[0]).toFixed(0) + " m run" +
      (jumps ? ", " + jumps + (jumps === 1 ? " jump or restart" : " jumps or restarts") : "") +
      (run.buckets.length ? " (" + n + " frames kept for the screen)" : "");
    speedChart();
    handlesChart();
    buildRows();
    cabRows();
    buildMarkers();
    buildExpectations();
    ready = true;
    setRange(...fullRange());
    showFrame(0);
    document.getElementById("axis-time").addEventListener("click", () => setAxis("time"));
    document.getElementById("axis-distance").addEventListener("click", () => setAxis("distance"));
    document.getElementById("zoom-in").addEventListener("click", () => zoom(0.5));
    document.getElementById("zoom-out").addEventListener("click", () => zoom(2));
    document.getElementById("pan-left").addEventListener("click", () => pan(-0.25));
    document.getElementById("pan-right").addEventListener("click", () => pan(0.25));
    document.getElementById("zoom-all").addEventListener("click", () => setRange(...fullRange()));
    document.addEventListener("keydown", (e) => {
      if (e.key === "ArrowLeft") pan(-0.1);
      if (e.key === "ArrowRight") pan(0.1);
    });
    addEventListener("resize", () => {
      for (const u of charts) u.setSize({ width: chartWidth(), height: u.height });
      placeMarkers();
    });
    document.body.dataset.ready = "yes";
  }

  build();
})();
