// The editor page: wires the field, the timeline, the controls and the
// preview to the module's editor session, and reads and writes the block and
// the clip either through the tool's server (`corvantine edit`) or, opened
// from disk, through file pickers and downloads.
"use strict";

(function () {
  const LEVEL_NAMES = ["L", "C", "R", "S", "Lt", "Rt"];
  const $ = (id) => document.getElementById(id);

  const page = {
    engine: null,
    field: null,
    timeline: null,
    preview: null,
    server: false,
    blockName: "corvantine.blk",
    keyframes: [],      // [{frame, x, y}], in time order
    selectedKey: -1,
    playhead: 0,        // frame
    committed: null,    // the block as OK would write it now
    readyMs: 0,
    frameTimes: [],     // recent field redraws, ms
    ended: false,
  };
  window.corvPage = page;

  function show(message) {
    const m = $("message");
    m.textContent = message;
    m.hidden = !message;
  }

  function status(text) { $("status").textContent = text; }

  // ---- the block and the clip ----

  function clipFrames() { return page.engine.clip ? page.engine.clip.frames : 10 * 44100; }
  function clipRate() { return page.engine.clip ? page.engine.clip.rateHz : 44100; }

  function useClip(clip) {
    page.engine.setClip(clip);
    $("clip-name").textContent = clip ? clip.name + " (" + Corv.formatTime(clip.frames / clip.rateHz) + ", " +
      clip.rateHz + " Hz, " + ((clip.flags & Corv.FLAG_16BIT) ? 16 : 8) + "-bit)" : "no clip: the path is laid out over 10 s at 44100 Hz";
    const t = page.timeline;
    if (clip) t.setClip(clip.audio, clip.frames, (clip.flags & Corv.FLAG_16BIT) !== 0, clip.rateHz);
    else t.setClip(null, 10 * 44100, true, 44100);
    if (page.preview) page.preview.setClip(clip);
    $("play").disabled = !clip;
    seek(0);
  }

  function openBlock(bytes, name) {
    const problem = page.engine.openBlock(bytes);
    if (problem) {
      show(name + ": " + problem);
      page.engine.openBlock(null);
    }
    if (name) page.blockName = name;
    $("block-name").textContent = page.blockName;
    page.keyframes = [];
    page.selectedKey = -1;
    syncControls();
    edited();
  }

  // ---- the controls, always shown as the module holds them ----

  function buildSliders() {
    const box = $("sliders");
    LEVEL_NAMES.forEach((name, i) => {
      const col = document.createElement("div");
      col.className = "slider" + (i === 4 ? " outputs" : "");
      const id = "level-" + name.toLowerCase();
      col.innerHTML = '<label for="' + id + '">' + name + '</label>' +
        '<input type="range" id="' + id + '" min="0" max="1000" step="1" value="172">' +
        '<output for="' + id + '" id="' + id + '-db"></output>';
      box.appendChild(col);
      const input = col.querySelector("input");
      input.addEventListener("input", () => {
        page.engine.setLevel(i, Number(input.value));
        syncControls();
        edited();
      });
    });
  }

  function syncControls() {
    const e = page.engine;
    LEVEL_NAMES.forEach((name, i) => {
      const id = "level-" + name.toLowerCase();
      const p = e.level(i);
      $(id).value = String(p);
      const db = e.levelDb(p);
      $(id + "-db").textContent = (db >= 0 ? "+" : "") + db.toFixed(2) + " dB";
    });
    $("gang").checked = e.gang();
    $("limit").value = String(e.limitPosition());
    $("limit-percent").textContent = e.limitPercent() + " %";
    $("start-delay").value = String(e.startDelay());
    $("end-delay").value = String(e.endDelay());
    $("encoder").value = String(e.encoder());
    for (const r of document.querySelectorAll('input[name="input"]')) r.checked = Number(r.value) === e.input();
    $("bypass").checked = e.bypass();
  }

  function wireControls() {
    const e = page.engine;
    const after = () => { syncControls(); edited(); };
    $("gang").addEventListener("change", () => { e.setGang($("gang").checked); after(); });
    $("reset-levels").addEventListener("click", () => { e.resetLevels(); after(); });
    $("limit").addEventListener("input", () => { e.setLimitPosition(Number($("limit").value)); after(); });
    const delays = () => {
      // The boxes' text as OK reads it: a whole number, or 0; OK clamps it.
      const v = (id) => { const n = parseInt($(id).value, 10); return Number.isFinite(n) ? n : 0; };
      e.setDelays(v("start-delay"), v("end-delay"));
      edited();
    };
    $("start-delay").addEventListener("input", delays);
    $("end-delay").addEventListener("input", delays);
    $("start-delay").addEventListener("change", after);
    $("end-delay").addEventListener("change", after);
    $("encoder").addEventListener("change", () => { e.setEncoder(Number($("encoder").value)); after(); });
    for (const r of document.querySelectorAll('input[name="input"]'))
      r.addEventListener("change", () => { if (r.checked) { e.setInput(Number(r.value)); after(); } });
    $("bypass").addEventListener("change", () => { e.setBypass($("bypass").checked); after(); });
  }

  // ---- the field ----

  function fieldMode() { return document.querySelector('input[name="field-mode"]:checked').value; }

  function wireField() {
    const canvas = $("field");
    canvas.addEventListener("pointerdown", (ev) => {
      if (ev.button !== 0) return;
      const [px, py] = page.field.clientPixel(ev);
      if (fieldMode() === "keyframe") {
        setKeyframeAt(px, py);
        return;
      }
      if (!page.engine.press(px, py)) return;
      canvas.setPointerCapture(ev.pointerId);
      ev.preventDefault();
      // A new drawing drops the keyframes: the two make the same path two ways.
      page.keyframes = [];
      page.selectedKey = -1;
      drawPath();
    });
    canvas.addEventListener("pointermove", (ev) => {
      if (!page.engine.dragging()) return;
      // Every pointer report is one mouse move of the dialog.
      const events = ev.getCoalescedEvents ? ev.getCoalescedEvents() : [ev];
      for (const one of events.length ? events : [ev]) {
        const [px, py] = page.field.clientPixel(one);
        page.engine.move(px, py);
      }
      drawPath();
    });
    const end = (ev) => {
      if (!page.engine.dragging()) return;
      page.engine.release();
      if (canvas.hasPointerCapture(ev.pointerId)) canvas.releasePointerCapture(ev.pointerId);
      edited();
    };
    canvas.addEventListener("pointerup", end);
    canvas.addEventListener("pointercancel", end);
  }

  function drawPath() {
    page.field.path = page.engine.pathPixels();
    page.field.keyframes = page.keyframes.map((k, i) => ({ x: k.x, y: k.y, selected: i === page.selectedKey }));
    page.field.request();
  }

  // ---- keyframes ----

  function keyframeText() {
    // Times in seconds with enough digits that the tool's parser gives back the frame.
    const rate = clipRate();
    return page.keyframes.map((k) => (k.frame / rate).toFixed(9) + "s " + k.x + "," + k.y).join("\n");
  }

  page.keyframeText = keyframeText;

  function applyKeyframes() {
    page.keyframes.sort((a, b) => a.frame - b.frame);
    const problem = page.engine.setKeyframes(keyframeText());
    show(problem ? "keyframes: " + problem : "");
    listKeyframes();
    edited();
  }

  function setKeyframeAt(px, py) {
    if (px < 0 || py < 0 || px > 304 || py > 304) return;  // the dialog's press area
    const { x, y } = page.engine.fieldPosition(px, py);
    const frame = page.playhead;
    const same = page.keyframes.findIndex((k) => k.frame === frame);
    if (same >= 0) page.keyframes[same] = { frame, x, y };
    else page.keyframes.push({ frame, x, y });
    page.keyframes.sort((a, b) => a.frame - b.frame);
    page.selectedKey = page.keyframes.findIndex((k) => k.frame === frame);
    applyKeyframes();
  }

  function listKeyframes() {
    const list = $("keyframe-list");
    list.innerHTML = "";
    page.keyframes.forEach((k, i) => {
      const o = document.createElement("option");
      o.value = String(i);
      o.textContent = Corv.formatTime(k.frame / clipRate()) + "  " + k.x + "," + k.y;
      list.appendChild(o);
    });
    list.value = page.selectedKey >= 0 ? String(page.selectedKey) : "";
    $("delete-keyframe").disabled = page.keyframes.length === 0;
    page.timeline.keyframes = page.keyframes.map((k, i) => ({ frame: k.frame, selected: i === page.selectedKey }));
    page.timeline.request();
    drawPath();
  }

  function wireKeyframes() {
    const t = page.timeline;
    t.onSeek = (frame) => seek(frame);
    t.onKeySelect = (i) => { page.selectedKey = i; listKeyframes(); };
    t.onKeyDrag = (i, frame, done) => {
      const k = page.keyframes[i];
      if (!k) return;
      k.frame = Math.max(0, Math.min(clipFrames(), frame));
      if (done) {
        applyKeyframes();
        page.selectedKey = page.keyframes.indexOf(k);
        listKeyframes();
      } else {
        t.keyframes[i].frame = k.frame;
        t.request();
      }
    };
    $("keyframe-list").addEventListener("change", () => {
      page.selectedKey = Number($("keyframe-list").value);
      const k = page.keyframes[page.selectedKey];
      if (k) seek(k.frame);
      listKeyframes();
    });
    const remove = () => {
      if (page.selectedKey < 0 && page.keyframes.length) page.selectedKey = page.keyframes.length - 1;
      if (page.selectedKey < 0) return;
      page.keyframes.splice(page.selectedKey, 1);
      page.selectedKey = -1;
      applyKeyframes();
    };
    $("delete-keyframe").addEventListener("click", remove);
    $("timeline").addEventListener("keydown", (ev) => { if (ev.key === "Delete" || ev.key === "Backspace") remove(); });
  }

  // ---- time ----

  function seek(frame) {
    page.playhead = Math.max(0, Math.min(clipFrames(), Math.round(frame)));
    if (page.preview && page.preview.playing) page.preview.seek(page.playhead);
    showTime();
  }

  function showTime() {
    page.timeline.playhead = page.playhead;
    page.timeline.request();
    $("time").textContent = Corv.formatTime(page.playhead / clipRate());
    // The position at the playhead walks the whole clip after an edit (60 ms
    // for ten minutes): once per frame at most, and only after the page is up.
    if (page.dotPending || !page.readyMs) return;
    page.dotPending = true;
    requestAnimationFrame(() => {
      page.dotPending = false;
      page.field.dot = page.engine.positionAt(page.playhead);
      page.field.request();
    });
  }

  function followPlayback() {
    if (page.preview && page.preview.playing) {
      page.playhead = page.preview.frame();
      showTime();
    }
    requestAnimationFrame(followPlayback);
  }

  // ---- every edit: what OK would write now, to the preview at once ----

  function edited() {
    const { block, notes } = page.engine.commit();
    page.committed = block;
    status(notes.trim() ? notes.trim().replace(/\n/g, " ") : "");
    if (page.preview) page.preview.setBlock(block);
    const rate = clipRate();
    const ms = (id) => Math.max(0, Math.min(9999, Number($(id).value) || 0));
    page.timeline.delays = [Math.round(ms("start-delay") * rate / 1000), Math.round(ms("end-delay") * rate / 1000)];
    drawPath();
    showTime();
  }

  // ---- saving, exports, the end ----

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  function baseName() { return page.blockName.replace(/\.[^.]*$/, "") || "corvantine"; }

  async function api(method, path, body) {
    const r = await fetch("api/" + path, { method, body, headers: body ? { "Content-Type": "application/octet-stream" } : {} });
    if (!r.ok) throw new Error((await r.text()).trim() || r.statusText);
    return r;
  }

  async function save() {
    const { block, notes } = page.engine.commit();
    page.committed = block;
    if (page.server) {
      await api("PUT", "block", block);
      status("saved " + page.blockName + (notes.trim() ? " (" + notes.trim().replace(/\n/g, " ") + ")" : ""));
    } else {
      download(page.blockName, block, "application/octet-stream");
      status("downloaded " + page.blockName);
    }
  }

  async function end(how) {
    if (page.preview) page.preview.stop();
    if (how === "done") await save();
    if (page.server) {
      await api("POST", how, new Uint8Array(0));
      page.ended = true;
      document.body.classList.add("ended");
      status(how === "done" ? "saved; the editor has ended: this tab can be closed" :
        "cancelled: the block was left as it was; this tab can be closed");
    } else if (how === "cancel") {
      openBlock(page.opened, page.blockName);
      status("cancelled: back to the block as it was opened");
    }
  }

  function wireButtons() {
    const guard = (fn) => async () => {
      try { await fn(); } catch (err) { show(err.message); }
    };
    $("save").addEventListener("click", guard(save));
    $("done").addEventListener("click", guard(() => end("done")));
    $("cancel").addEventListener("click", guard(() => end("cancel")));
    $("export-block").addEventListener("click", () => download(page.blockName, page.engine.commit().block, "application/octet-stream"));
    $("export-keyframes").addEventListener("click", () =>
      download(baseName() + ".keyframes.txt", keyframeText() + "\n", "text/plain"));
    $("export-sendcmd").addEventListener("click", () =>
      download(baseName() + ".cmd", page.engine.exportSendcmd(0), "text/plain"));
    $("export-mlt").addEventListener("click", () => download(baseName() + ".mlt.txt", page.engine.exportMlt(25, 1), "text/plain"));
    $("play").addEventListener("click", guard(async () => {
      if (!page.preview || !page.engine.clip) return;
      await page.preview.play(page.playhead, $("listen").value);
    }));
    $("stop").addEventListener("click", () => { if (page.preview) page.preview.stop(); });
    $("listen").addEventListener("change", () => { if (page.preview) page.preview.setListen($("listen").value); });
  }

  function wireFiles() {
    $("open-clip").addEventListener("change", async () => {
      const f = $("open-clip").files[0];
      if (!f) return;
      try {
        const clip = page.engine.readClip(f.name, new Uint8Array(await f.arrayBuffer()));
        show("");
        useClip(clip);
        edited();
      } catch (err) {
        show(err.message);
      }
    });
    $("open-block").addEventListener("change", async () => {
      const f = $("open-block").files[0];
      if (!f) return;
      const bytes = new Uint8Array(await f.arrayBuffer());
      page.opened = bytes;
      show("");
      openBlock(bytes, f.name);
    });
  }

  // ---- start ----

  async function sessionFromServer() {
    if (location.protocol !== "http:") return null;
    try {
      const r = await fetch("api/session");
      return r.ok ? await r.json() : null;
    } catch (err) {
      return null;
    }
  }

  async function start() {
    const mark = (name) => { page.timings[name] = Math.round(performance.now()); };
    page.timings = {};
    buildSliders();
    page.field = new Corv.Field($("field"));
    page.timeline = new Corv.Timeline($("timeline"));
    // The module compiles while the session and the block come from the
    // server; the clip follows (its download would slow the compile down).
    const served = location.protocol === "http:";
    const fetches = served ? Promise.all([sessionFromServer(), fetch("api/block")]) : null;
    const engine = await Corv.Engine.load();
    mark("module");
    page.engine = engine;
    const [session, blockResponse] = fetches ? await fetches : [null, null];
    const clipResponse = session && session.clip ? await fetch("api/clip") : null;
    page.server = !!session;
    document.body.classList.add(page.server ? "served" : "standalone");
    page.preview = Corv.Preview ? new Corv.Preview(engine) : null;
    let clip = null;
    if (session) {
      page.blockName = session.block;
      if (!blockResponse.ok) throw new Error("the block: " + (await blockResponse.text()).trim());
      page.opened = new Uint8Array(await blockResponse.arrayBuffer());
      if (clipResponse && clipResponse.ok) {
        const bytes = new Uint8Array(await clipResponse.arrayBuffer());
        mark("fetched");
        try {
          clip = engine.readClip(session.clip, bytes);
        } catch (err) {
          show(err.message);
        }
        mark("read");
      }
    }
    wireControls();
    wireField();
    wireKeyframes();
    wireButtons();
    wireFiles();
    page.engine.openBlock(null);
    useClip(clip);
    openBlock(page.opened || null, page.blockName);
    mark("opened");
    requestAnimationFrame(() => {
      page.timeline.draw();
      page.field.draw();
      mark("drawn");
      page.readyMs = performance.now();  // since the navigation began
      document.body.dataset.ready = "1";
      showTime();
      followPlayback();
    });
    window.addEventListener("beforeunload", () => { if (page.preview) page.preview.stop(); });
  }

  start().catch((err) => {
    show(err.message);
    document.body.dataset.ready = "error";
  });
})();
