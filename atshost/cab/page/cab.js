// The cab page of `atshost cab` (docs/cab.md): draws the train's panel2.cfg
// as the simulator does, plays the plug-in's sounds as the host plays them,
// and turns the simulator's default keys and the desk's buttons into the
// run's messages. Everything but the pictures and sounds arrives over /ws.
"use strict";
(() => {
  const $ = (id) => document.getElementById(id);
  const cab = { connected: false, layout: null, frame: null, audioLog: [], send };
  window.cab = cab;

  let socket = null;
  let notches = { power: 0, brake: 0 };
  let handles = { power: 0, brake: 0, reverser: 0 };
  let state = { paused: false, rate: 1 };
  let drawn = []; // {spec, update(value)} of every element on the panel
  let routeBeacons = [];
  const placed = [];

  function send(message) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return false;
    socket.send(typeof message === "string" ? message : JSON.stringify(message));
    return true;
  }

  // ------------------------------------------------------------ values

  const num = (v, fallback) => (v === null || v === undefined || v === "" || isNaN(Number(v)) ? fallback : Number(v));
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  // The subject's value before its digit suffix: a plug-in element (0 from
  // 256 on, as a DLL's array has 256) or one of the desk's subjects.
  function baseValue(spec, frame) {
    if (spec.index !== null) return spec.index >= 0 && spec.index < 256 ? num(frame.panel[spec.index], 0) : 0;
    const v = frame.host[spec.host];
    if (v === undefined) return spec.host === "true" ? 1 : 0;
    return num(v, 0);
  }

  // dK: d0 the units always; a higher digit 10 (the blank frame) while the
  // value has no such digit. The modulo is floored, as the simulator's.
  function digitOf(v, k) {
    const p = 10 ** k;
    if (k > 0 && !(v >= p)) return 10;
    return ((Math.floor(v / p) % 10) + 10) % 10;
  }

  function valueOf(spec, frame) {
    const v = baseValue(spec, frame);
    return spec.digit === null ? v : digitOf(v, spec.digit);
  }

  // Clockwise from 12 o'clock, degrees; not clamped unless Backstop.
  function angleOf(spec, v) {
    const { minimum: lo, maximum: hi, initialAngle: first, lastAngle: last } = spec;
    if (spec.backstop) v = clamp(v, Math.min(lo, hi), Math.max(lo, hi));
    return hi === lo ? first : first + ((v - lo) * (last - first)) / (hi - lo);
  }

  // ---------------------------------------------------------- pictures

  const pictures = new Map();

  function rgbOf(colour) {
    const m = /^#?([0-9a-f]{6})$/i.exec(colour);
    if (!m) return null;
    const n = parseInt(m[1], 16);
    return [n >> 16, (n >> 8) & 255, n & 255];
  }

  function loadImage(url) {
    return new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error("cannot load " + url));
      img.src = url;
    });
  }

  // The picture on a canvas with its transparent colour (exact RGB) cut out.
  function cutOut(img, transparent) {
    const c = document.createElement("canvas");
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const g = c.getContext("2d", { willReadFrequently: true });
    g.drawImage(img, 0, 0);
    const rgb = rgbOf(transparent);
    if (rgb && c.width && c.height) {
      const data = g.getImageData(0, 0, c.width, c.height);
      const px = data.data;
      for (let i = 0; i < px.length; i += 4)
        if (px[i] === rgb[0] && px[i + 1] === rgb[1] && px[i + 2] === rgb[2]) px[i + 3] = 0;
      g.putImageData(data, 0, 0);
    }
    return c;
  }

  // One load and cut per file and colour; null when the file is missing.
  function picture(url, transparent) {
    if (!url) return Promise.resolve(null);
    const key = url + "|" + transparent;
    if (!pictures.has(key))
      pictures.set(key, loadImage(url).then((img) => cutOut(img, transparent), () => null));
    return pictures.get(key);
  }

  function copyOf(source) {
    const c = document.createElement("canvas");
    c.width = source ? source.width : 0;
    c.height = source ? source.height : 0;
    if (source && c.width && c.height) c.getContext("2d").drawImage(source, 0, 0);
    return c;
  }

  // ------------------------------------------------------------- panel

  let panelSize = null; // [width, height] in panel pixels; null for a grid

  function box(node, x, y, w, h) {
    Object.assign(node.style, { left: x + "px", top: y + "px", width: w + "px", height: h + "px" });
  }

  function elementNode(spec) {
    const node = document.createElement("div");
    node.className = "element";
    node.dataset.type = spec.type;
    node.dataset.subject = spec.subject;
    node.dataset.index = spec.index ?? "";
    node.dataset.line = spec.line;
    node.title = spec.subject + (spec.name ? " " + spec.name : "");
    return node;
  }

  // Each type at its Location, in panel pixels relative to the panel's
  // top-left corner (dx, dy); update() shows a value.
  const MAKERS = {
    PilotLamp(spec, pic, node, [x, y]) {
      const c = copyOf(pic);
      box(node, x, y, c.width, c.height);
      node.append(c);
      return (v) => node.classList.toggle("lit", v === 1);
    },
    DigitalNumber(spec, pic, node, [x, y]) {
      const c = copyOf(pic);
      const interval = spec.interval;
      const frames = interval > 0 ? Math.floor(c.height / interval) : 0;
      node.classList.add("clip");
      box(node, x, y, c.width, interval > 0 ? interval : 0);
      node.append(c);
      return (v) => {
        const k = Math.round(v);
        const shown = k >= 0 && k < frames;
        node.classList.toggle("blank", !shown);
        if (shown) c.style.top = -k * interval + "px";
      };
    },
    Needle(spec, pic, node, [x, y]) {
      const c = copyOf(pic);
      const [ox, oy] = spec.origin ?? [c.width / 2, c.height / 2];
      const k = spec.radius && oy ? Math.abs(spec.radius) / oy : 1;
      box(node, x - ox * k, y - oy * k, c.width * k, c.height * k);
      node.style.transformOrigin = `${ox * k}px ${oy * k}px`;
      Object.assign(c.style, { width: "100%", height: "100%" });
      node.append(c);
      return (v) => { node.style.transform = `rotate(${angleOf(spec, v)}deg)`; };
    },
    DigitalGauge(spec, pic, node, [x, y]) {
      const r = Math.abs(spec.radius);
      const c = document.createElement("canvas");
      const sharp = 2;
      c.width = c.height = Math.ceil(2 * r * sharp);
      Object.assign(c.style, { width: "100%", height: "100%" });
      box(node, x - r, y - r, 2 * r, 2 * r);
      node.append(c);
      const g = c.getContext("2d");
      const radians = (deg) => ((deg - 90) * Math.PI) / 180;
      return (v) => {
        const stepped = spec.step === 1 ? Math.floor(v) : spec.step ? Math.floor(v / spec.step) * spec.step : v;
        const from = angleOf(spec, stepped), to = spec.lastAngle;
        g.clearRect(0, 0, c.width, c.height);
        if (from === to) return;
        const m = c.width / 2;
        g.fillStyle = spec.color;
        g.beginPath();
        g.moveTo(m, m);
        g.arc(m, m, m * 1.5, radians(from), radians(to), to < from);
        g.closePath();
        g.fill();
      };
    },
    LinearGauge(spec, pic, node, [x, y]) {
      const c = copyOf(pic);
      node.classList.add("clip");
      box(node, x, y, c.width, c.height);
      node.append(c);
      const [dx, dy] = spec.direction;
      const share = c.width ? 1 - spec.width / c.width : 0;
      return (v) => {
        const { minimum: lo, maximum: hi } = spec;
        const f = hi === lo ? (v >= hi ? 1 : 0) : clamp((v - lo) / (hi - lo), 0, 1);
        c.style.left = f * share * c.width * dx + "px";
        c.style.top = f * share * c.height * dy + "px";
      };
    },
  };

  async function drawPanel2d(layout, panel, names) {
    const t = layout.this;
    const background = await picture(t.image, t.transparent);
    const { left, top } = t;
    let width = t.right - left, height = t.bottom - top;
    if (!(width > 0)) width = background ? background.width : 1024;
    if (!(height > 0)) height = background ? background.height : 1024;
    panelSize = [width, height];
    Object.assign(panel.dataset, { left, top, width, height });
    box(panel, 0, 0, width, height);
    if (background) {
      const c = copyOf(background);
      c.className = "background";
      box(c, -left, -top, background.width, background.height);
      panel.append(c);
    }
    const specs = layout.elements.map((e) => ({ ...e, name: e.index === null ? "" : names[e.index] }));
    // Array.prototype.sort is stable: the file's order within a layer.
    specs.sort((a, b) => a.layer - b.layer);
    const pics = await Promise.all(specs.map((s) => (s.type === "DigitalGauge" ? null : picture(s.image, s.transparent))));
    specs.forEach((spec, i) => {
      const make = MAKERS[spec.type];
      if (!make) return;
      const node = elementNode(spec);
      const update = make(spec, pics[i], node, [spec.location[0] - left, spec.location[1] - top]);
      panel.append(node);
      drawn.push({ spec, update });
    });
  }

  // A 3D cab: the plug-in elements its objects read, each with its value.
  function drawGrid(layout, panel, names) {
    panelSize = null;
    panel.classList.add("grid");
    for (const index of layout.plugin) {
      const spec = { type: "plugin", subject: "ats" + index, index, digit: null, line: "", name: names[index] };
      const node = elementNode(spec);
      panel.append(node);
      const label = `ats${index}${spec.name ? " " + spec.name : ""}: `;
      drawn.push({ spec, update: (v) => { node.textContent = label + v; } });
    }
    if (!drawn.length) panel.textContent = "The 3D cab's objects read no plug-in element.";
  }

  async function drawPanel(layout, names) {
    const panel = $("panel");
    panel.replaceChildren();
    drawn = [];
    if (layout.kind === "2d") await drawPanel2d(layout, panel, names);
    else if (layout.kind === "3d") drawGrid(layout, panel, names);
    else {
      panelSize = null;
      const note = document.createElement("div");
      note.className = "note";
      note.textContent = "This train folder has no cab the page can draw (no panel2.cfg, no animated cab).";
      panel.append(note);
    }
    fit();
  }

  // The panel as large as the window allows, its proportions kept.
  function fit() {
    const panel = $("panel"), holder = $("panelBox");
    if (!panelSize) {
      panel.style.transform = "";
      holder.style.height = holder.style.width = "";
      delete panel.dataset.scale;
      return;
    }
    const [w, h] = panelSize;
    const room = $("cab").clientWidth;
    const scale = Math.max(0.1, Math.min(room / w, (window.innerHeight * 0.62) / h));
    panel.style.transform = `scale(${scale})`;
    panel.dataset.scale = scale;
    holder.style.width = w * scale + "px";
    holder.style.height = h * scale + "px";
  }

  function showPanel(frame) {
    for (const d of drawn) d.update(valueOf(d.spec, frame));
  }

  // ------------------------------------------------------------ sounds

  // index -> {url, current: the instance later commands act on, playing,
  // wanted: the loop's volume while one should sound, else null}
  const sounds = new Map();
  let unlocked = false;

  function logAudio(index, call, audio) {
    cab.audioLog.push({ index, call, loop: audio.loop, volume: audio.volume });
  }

  function play(index, s, audio) {
    s.current = audio;
    s.playing = true;
    audio.onended = () => { if (s.current === audio) s.playing = false; };
    logAudio(index, "play", audio);
    audio.play().catch(() => { if (s.current === audio) s.playing = false; });
  }

  function setVolume(index, s, volume) {
    s.current.volume = volume;
    logAudio(index, "volume", s.current);
  }

  function startLoop(index, s, volume) {
    const audio = s.current ?? new Audio(s.url);
    audio.loop = true;
    audio.volume = volume;
    audio.currentTime = 0;
    play(index, s, audio);
  }

  function soundCommand(c) {
    const index = Number(c.index), s = sounds.get(index);
    if (!s) return;
    const volume = clamp(num(c.volume, 1), 0, 1);
    switch (c.command) {
      case "loop":
        s.wanted = volume;
        if (!unlocked) return;
        if (s.playing) setVolume(index, s, volume);
        else startLoop(index, s, volume);
        break;
      case "volume":
        if (s.wanted !== null) s.wanted = volume;
        if (unlocked && s.playing) setVolume(index, s, volume);
        break;
      case "once": {
        s.wanted = null;
        if (!unlocked) return;
        const audio = new Audio(s.url);
        audio.volume = volume;
        play(index, s, audio);
        break;
      }
      case "stop":
        s.wanted = null;
        if (unlocked && s.playing) {
          s.current.pause();
          s.current.currentTime = 0;
          s.playing = false;
          logAudio(index, "pause", s.current);
        }
        break;
    }
  }

  // Browsers play only after a gesture: the loops that should sound by
  // then start at the first click or key.
  function unlockSound() {
    if (unlocked) return;
    unlocked = true;
    $("soundNote").hidden = true;
    for (const [index, s] of sounds)
      if (s.wanted !== null && !s.playing) startLoop(index, s, s.wanted);
  }

  // -------------------------------------------------------------- keys

  // A frame may have been run before the run read the handles just sent:
  // a handle sent stays the page's until a frame shows it (or some frames
  // have passed without), so that quick presses count from it.
  const sent = {};
  const SENT_FRAMES = 30;

  function setHandles(change) {
    const limits = { power: [0, notches.power], brake: [0, notches.brake + 1], reverser: [-1, 1] };
    const message = { type: "handles" };
    for (const [name, value] of Object.entries(change)) {
      const v = clamp(value, ...limits[name]);
      if (v === handles[name]) continue;
      handles[name] = v;
      message[name] = v;
    }
    if (Object.keys(message).length > 1 && send(message))
      for (const name of Object.keys(message).slice(1)) sent[name] = { value: handles[name], frames: 0 };
  }

  function takeHandles(driver) {
    for (const name of ["power", "brake", "reverser"]) {
      const mine = sent[name], theirs = num(driver[name], 0);
      if (mine && mine.value !== theirs && ++mine.frames < SENT_FRAMES) continue;
      delete sent[name];
      handles[name] = theirs;
    }
  }

  const atsKey = (key) => ({
    down: () => send({ type: "key", key, down: true }),
    up: () => send({ type: "key", key, down: false }),
  });
  const horn = (n) => ({
    down: () => send({ type: "horn", horn: n, down: true }),
    up: () => send({ type: "horn", horn: n, down: false }),
  });
  const ATS_KEYS = [
    ["Space", "Space", "S"], ["Insert", "Insert", "A1"], ["Delete", "Delete", "A2"],
    ["Home", "Home", "B1"], ["End", "End", "B2"], ["PageUp", "Page Up", "C1"], ["PageDown", "Page Down", "C2"],
    ["Digit2", "2", "D"], ["Digit3", "3", "E"], ["Digit4", "4", "F"], ["Digit5", "5", "G"], ["Digit6", "6", "H"],
    ["Digit7", "7", "I"], ["Digit8", "8", "J"], ["Digit9", "9", "K"], ["Digit0", "0", "L"],
  ];
  const KEYS = [
    ...ATS_KEYS.map(([code, label, name], key) => ({ code, label, does: `${name} (key ${key})`, ...atsKey(key) })),
    { code: "KeyZ", label: "Z", does: "power up", down: () => setHandles({ power: handles.power + 1 }) },
    { code: "KeyA", label: "A", does: "power down", down: () => setHandles({ power: handles.power - 1 }) },
    { code: "Period", label: ".", does: "brake up", down: () => setHandles({ brake: handles.brake + 1 }) },
    { code: "Comma", label: ",", does: "brake down", down: () => setHandles({ brake: handles.brake - 1 }) },
    { code: "Slash", label: "/", does: "emergency brake", down: () => setHandles({ brake: notches.brake + 1 }) },
    { code: "ArrowUp", label: "↑", does: "reverser forward", down: () => setHandles({ reverser: handles.reverser + 1 }) },
    { code: "ArrowDown", label: "↓", does: "reverser backward", down: () => setHandles({ reverser: handles.reverser - 1 }) },
    { code: "Enter", shift: false, label: "Enter", does: "primary horn", ...horn(0) },
    { code: "Enter", shift: true, label: "Shift+Enter", does: "secondary horn", ...horn(1) },
    { code: "Backspace", label: "Backspace", does: "music horn", ...horn(2) },
    { code: "KeyQ", label: "Q", does: "doors open / close", down: () => send({ type: "doors", open: !doorsOpen() }) },
    { code: "KeyP", label: "P", does: "pause / run", down: togglePause },
    { code: "KeyN", label: "N", does: "one frame on (while paused)", down: () => send({ type: "step" }) },
  ];

  const doorsOpen = () => cab.frame?.host.door === 1;
  const held = new Map(); // code -> the key entry its press started

  function onKeyDown(ev) {
    unlockSound();
    if (ev.ctrlKey || ev.altKey || ev.metaKey || ev.target instanceof HTMLInputElement) return;
    const entry = KEYS.find((k) => k.code === ev.code && (k.shift === undefined || k.shift === ev.shiftKey));
    if (!entry) return;
    ev.preventDefault();
    if (ev.repeat || held.has(ev.code)) return;
    held.set(ev.code, entry);
    entry.down();
  }

  function onKeyUp(ev) {
    const entry = held.get(ev.code);
    if (!entry) return;
    ev.preventDefault();
    held.delete(ev.code);
    entry.up?.();
  }

  // A key held while the page loses focus would never come up.
  function releaseAll() {
    for (const entry of held.values()) entry.up?.();
    held.clear();
  }

  function listKeys() {
    const table = $("keys");
    for (const k of KEYS) {
      const row = table.insertRow();
      row.insertCell().textContent = k.label;
      row.insertCell().textContent = k.does;
    }
  }

  // ---------------------------------------------------------- controls

  function togglePause() {
    send({ type: state.paused ? "run" : "pause" });
  }

  function showState() {
    $("pause").textContent = state.paused ? "run" : "pause";
    for (const b of document.querySelectorAll("#controls [data-rate]"))
      b.classList.toggle("on", Number(b.dataset.rate) === state.rate);
  }

  function setState(m) {
    if (typeof m.paused === "boolean") state.paused = m.paused;
    if (m.rate !== undefined) state.rate = num(m.rate, state.rate);
    showState();
  }

  // The host's clock, ms since midnight, as hh:mm:ss.
  function clockOf(ms) {
    const s = Math.floor(((Math.floor(ms / 1000) % 86400) + 86400) % 86400);
    return [s / 3600, (s / 60) % 60, s % 60].map((x) => String(Math.floor(x)).padStart(2, "0")).join(":");
  }

  const REVERSER = { "-1": "B", 0: "N", 1: "F" };

  function showStatus(f) {
    const d = f.driver, a = f.applied;
    $("status").textContent = [
      `${num(f.host.kmph, 0).toFixed(1)} km/h`,
      `power ${d.power}/${notches.power} (applied ${a.power})`,
      `brake ${d.brake}/${notches.brake} (applied ${a.brake})`,
      `reverser ${REVERSER[d.reverser] ?? d.reverser}`,
      clockOf(num(f.time, 0)),
      `run ${(num(f.elapsed, 0) / 1000).toFixed(1)} s, ${num(f.distance, 0).toFixed(0)} m, frame ${f.n}`,
      state.paused ? "paused" : `running ×${state.rate}`,
    ].join("   ");
  }

  const MAX_TIMELINE = 400;

  function addTimeline(lines) {
    const list = $("timeline");
    for (const line of lines) {
      const div = document.createElement("div");
      div.textContent = line;
      list.prepend(div);
    }
    while (list.childElementCount > MAX_TIMELINE) list.lastElementChild.remove();
  }

  // The next beacon, the next that reads a signal (with its aspect), the next gap.
  function showAhead(ahead, shown) {
    const one = (name, x, aspect) =>
      !x ? `${name}: none`
        : `${name}: ${x.type} ${x.meaning ?? ""} in ${num(x.distance, 0).toFixed(0)} m` + (aspect ? `, aspect ${x.aspect}` : "");
    const lines = [one("beacon", ahead.beacon), one("signal", ahead.signal, true), one("gap", ahead.gap)];
    if (shown !== null && shown !== undefined) lines.push(`the signal ahead shows ${shown}`);
    $("ahead").textContent = lines.join("\n");
  }

  // ------------------------------------------------------------- track

  const TRACK_METRES = 2000;
  // What the menu places; aspect: it reads the signal; value: its optional
  const PLACES = {
    44000: { meaning: "AWS magnet", aspect: true },
    44001: { meaning: "permanent AWS magnet" },
    44002: { meaning: "TPWS overspeed sensor", aspect: true, value: "km/h", initial: 60 },
    44003: { meaning: "TPWS train stop", aspect: true },
    20: { meaning: "power gap", value: "length m", initial: 100, kind: "gap" },
    rain: { meaning: "rain", value: "intensity", initial: 60, kind: "rain" },
  };
  const ASPECTS = ["0 red", "1 yellow", "2 double yellow", "3", "4 green", "5"];

  function fillAspects() {
    for (const select of document.querySelectorAll("select.aspects"))
      ASPECTS.forEach((label, i) => select.add(new Option(label, String(i))));
    $("placeAspect").value = "1";
    $("signalAspect").value = "0";
  }

  function showPlaceFields() {
    const p = PLACES[$("placeWhat").value];
    $("placeAspectLabel").hidden = !p.aspect;
    $("placeValueLabel").hidden = !p.value;
    if (p.value) {
      $("placeValueName").textContent = p.value;
      $("placeValue").value = p.initial;
    }
  }

  function place(ahead) {
    const what = $("placeWhat").value, p = PLACES[what];
    const value = num($("placeValue").value, 0), aspect = num($("placeAspect").value, 0);
    const sent = what === "rain"
      ? send({ type: "place", what: "rain", ahead, intensity: value })
      : send({ type: "place", what: "beacon", ahead, beaconType: Number(what),
               signal: p.aspect ? aspect : 0, optional: p.value ? value : 0 });
    if (sent && cab.frame)
      placed.push({ at: num(cab.frame.location, 0) + ahead, type: what === "rain" ? 21 : Number(what),
                    meaning: p.meaning, kind: p.kind, placed: true });
  }

  function onTrackClick(ev) {
    const r = $("track").getBoundingClientRect();
    place(clamp(Math.round(((ev.clientX - r.left) / r.width) * TRACK_METRES), 1, 10000));
  }

  function beaconKind(b) {
    return b.type === 20 ? "gap" : b.type === 21 ? "rain" : "";
  }

  function showTrack(f) {
    const track = $("track"), here = num(f.location, 0);
    const parts = [];
    const at = (m) => (m / TRACK_METRES) * 100 + "%";
    for (let m = 0; m < TRACK_METRES; m += 500) {
      const tick = document.createElement("div");
      tick.className = "tick";
      tick.style.left = at(m);
      tick.textContent = m + " m";
      parts.push(tick);
    }
    for (const b of [...routeBeacons, ...placed]) {
      const ahead = num(b.at, 0) - here;
      if (ahead < 0 || ahead > TRACK_METRES) continue;
      const mark = document.createElement("div");
      mark.className = ["beacon", b.kind ?? beaconKind(b), b.placed ? "placed" : ""].join(" ").trim();
      mark.style.left = at(ahead);
      mark.dataset.type = b.type;
      mark.title = `${b.type} ${b.meaning ?? ""} at ${num(b.at, 0).toFixed(0)} m`;
      parts.push(mark);
    }
    const train = document.createElement("div");
    train.className = "train";
    parts.push(train);
    track.replaceChildren(...parts);
  }

  // ------------------------------------------------------------ socket

  async function onHello(m) {
    cab.layout = m.panel;
    notches = m.notches;
    routeBeacons = m.route.beacons;
    $("title").textContent = m.title || m.train || "atshost cab";
    document.title = "cab: " + $("title").textContent;
    for (const [index, url] of Object.entries(m.sounds))
      sounds.set(Number(index), { url, current: null, playing: false, wanted: null });
    setState(m);
    await drawPanel(cab.layout, m.names.panel);
    if (cab.frame) showPanel(cab.frame);
    document.body.dataset.ready = "yes";
  }

  function onFrame(f) {
    cab.frame = f;
    takeHandles(f.driver);
    setState(f);
    for (const c of f.sounds) soundCommand(c);
    showPanel(f);
    showStatus(f);
    addTimeline(f.timeline);
    showAhead(f.ahead, f.signal);
    showTrack(f);
  }

  function onEnd(m) {
    $("connection").textContent = "the run ended" + (m.why ? ": " + m.why : "");
    $("connection").classList.remove("on");
  }

  const HANDLERS = { hello: onHello, frame: onFrame, state: setState, end: onEnd };

  function connect() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    socket = new WebSocket(`${scheme}//${location.host}/ws`);
    socket.onopen = () => {
      cab.connected = true;
      $("connection").textContent = "connected";
      $("connection").classList.add("on");
    };
    socket.onmessage = (ev) => {
      let m;
      try { m = JSON.parse(ev.data); } catch { return; }
      HANDLERS[m?.type]?.(m);
    };
    socket.onclose = () => {
      cab.connected = false;
      if ($("connection").classList.contains("on")) $("connection").textContent = "disconnected";
      $("connection").classList.remove("on");
    };
  }

  // ------------------------------------------------------------- start

  function wire() {
    listKeys();
    fillAspects();
    showPlaceFields();
    showState();
    $("pause").addEventListener("click", togglePause);
    $("step").addEventListener("click", () => send({ type: "step" }));
    for (const b of document.querySelectorAll("#controls [data-rate]"))
      b.addEventListener("click", () => send({ type: "rate", rate: Number(b.dataset.rate) }));
    $("track").addEventListener("click", onTrackClick);
    $("placeWhat").addEventListener("change", showPlaceFields);
    $("signalAspect").addEventListener("change", () =>
      send({ type: "place", what: "signal", aspect: num($("signalAspect").value, 0) }));
    // a control clicked keeps no focus: Space and the arrows stay the cab's
    for (const c of document.querySelectorAll("button, select"))
      c.addEventListener("change", () => c.blur());
    for (const b of document.querySelectorAll("button")) b.addEventListener("click", () => b.blur());
    window.addEventListener("pointerdown", unlockSound, true);
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("blur", releaseAll);
    window.addEventListener("resize", fit);
    connect();
  }

  wire();
})();
