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
    keysStored: false,  // the keyframes are the opened block's own, read back, not set since
    selectedKey: -1,
    playhead: 0,        // frame
    committed: null,    // the block as OK would write it now
    readyMs: 0,
    frameTimes: [],     // recent field redraws, ms
    ended: false,
    saved: null,        // the block as last saved (or as opened): unsaved edits differ from it
    undo: [],           // states before each edit: {block, keyframes, selectedKey}
    redo: [],
    editKey: null,      // the control whose drag is one undo step so far
    fps: [25, 1],       // the project's frame rate for the MLT export (the command's --fps)
  };
  window.corvPage = page;

  function show(message) {
    const m = $("message");
    m.textContent = message;
    m.hidden = !message;
  }

  function status(text) { $("status").textContent = text; }

  // ---- the block and the clip ----

  function clipFrames() { return page.engine.clip ? page.engine.clip.frames : page.engine.defaultFrames; }
  function clipRate() { return page.engine.clip ? page.engine.clip.rateHz : page.engine.defaultRateHz; }

  function useClip(clip) {
    page.engine.setClip(clip);
    $("clip-name").textContent = clip ? clip.name + " (" + Corv.formatTime(clip.frames / clip.rateHz) + ", " +
      clip.rateHz + " Hz, " + (clip.bits === 32 ? "32-bit float" : clip.bits + "-bit") + ")" :
      "no clip: the path is laid out over " + clipFrames() / clipRate() + " s at " + clipRate() + " Hz";
    const t = page.timeline;
    t.videoFrames = (clipRate() * page.fps[1]) / page.fps[0];  // the snapping grid
    page.loopRange = null;
    t.loop = null;
    $("loop").checked = false;
    if (page.preview) page.preview.setLoop(null);
    if (!clip) t.setClip(null, clipFrames(), true, clipRate());
    else {
      t.setClip(clip.audio, clip.frames, (clip.flags & Corv.FLAG_16BIT) !== 0, clip.rateHz);
      // A clip taken piece by piece: its waveform as the file streams in.
      if (clip.fillWave) {
        clip.fillWave((bytes) => { if (page.engine.clip === clip) t.addAudio(bytes); })
          .catch((err) => { if (!page.ended) show(err.message); });
      }
    }
    if (page.preview) page.preview.setClip(clip);
    if (Corv.Preview) Corv.Preview.offerHeadphones($("listen"), page.engine.m, clipRate());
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
    // A path the tool wrote with times comes back as its keyframes, to edit
    // again; until one is edited the stored path stays as it is.
    const rate = clipRate();
    page.keyframes = page.engine.storedKeyframes().keys.map((k) => ({ frame: Math.round(k.seconds * rate), x: k.x, y: k.y }));
    page.keysStored = page.keyframes.length > 0;
    page.selectedKey = -1;
    page.undo = [];
    page.redo = [];
    syncControls();
    listKeyframes();
    edited();
    page.saved = page.committed;
  }

  // ---- undo and redo: the state before every edit ----

  function snapshot() {
    return { block: page.committed, keyframes: page.keyframes.map((k) => ({ ...k })), keysStored: page.keysStored,
             selectedKey: page.selectedKey };
  }

  // Called before an edit changes anything. The steps of one control's drag
  // (the same `key` until the control's change event) are one undo step.
  function beginEdit(key) {
    if (key && key === page.editKey) return;
    page.editKey = key || null;
    if (!page.committed) return;
    page.undo.push(snapshot());
    page.redo = [];
    showHistory();
  }

  function endEdit() { page.editKey = null; }

  function restore(state) {
    page.engine.openBlock(state.block);
    page.keyframes = state.keyframes.map((k) => ({ ...k }));
    // Keyframes read from the block are its path already: set, they would write it again.
    page.keysStored = state.keysStored;
    if (page.keyframes.length && !page.keysStored) page.engine.setKeyframes(keyframeText());
    page.selectedKey = state.selectedKey;
    syncControls();
    listKeyframes();
    edited();
  }

  function stepHistory(from, to) {
    if (!from.length || page.engine.dragging()) return;
    endEdit();
    to.push(snapshot());
    restore(from.pop());
    showHistory();
  }

  const undo = () => stepHistory(page.undo, page.redo);
  const redo = () => stepHistory(page.redo, page.undo);
  page.undoEdit = undo;
  page.redoEdit = redo;

  function showHistory() {
    $("undo").disabled = page.undo.length === 0;
    $("redo").disabled = page.redo.length === 0;
  }

  function unsaved() {
    const a = page.committed, b = page.saved;
    if (!a || !b || a.length !== b.length) return !!a;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return true;
    return false;
  }

  // ---- the controls, always shown as the module holds them ----

  function buildSliders() {
    const box = $("sliders");
    LEVEL_NAMES.forEach((name, i) => {
      const col = document.createElement("div");
      col.className = "slider" + (i === 4 ? " outputs" : "");
      const id = "level-" + name.toLowerCase();
      col.innerHTML = '<label for="' + id + '">' + name + '</label>' +
        '<input type="range" id="' + id + '" min="0" max="' + page.engine.levelMax + '" step="1" value="' +
        page.engine.levelZeroDb + '">' +
        '<output for="' + id + '" id="' + id + '-db"></output>';
      box.appendChild(col);
      const input = col.querySelector("input");
      input.addEventListener("change", endEdit);
      input.addEventListener("input", () => {
        beginEdit(id);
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
    // Keyframes carry their own times: the delays do not apply to them.
    const keyed = page.keyframes.length > 0;
    for (const id of ["start-delay", "end-delay"]) {
      $(id).disabled = keyed;
      $(id).max = String(e.delayMaxMs);
    }
    $("delay-note").hidden = !keyed;
    if (document.activeElement !== $("start-delay")) $("start-delay").value = String(e.startDelay());
    if (document.activeElement !== $("end-delay")) $("end-delay").value = String(e.endDelay());
    $("encoder").value = String(e.encoder());
    for (const r of document.querySelectorAll('input[name="input"]')) r.checked = Number(r.value) === e.input();
    $("bypass").checked = e.bypass();
  }

  function wireControls() {
    const e = page.engine;
    const after = () => { syncControls(); edited(); };
    $("gang").addEventListener("change", () => { beginEdit(); e.setGang($("gang").checked); after(); });
    $("reset-levels").addEventListener("click", () => { beginEdit(); e.resetLevels(); after(); });
    $("limit").addEventListener("input", () => { beginEdit("limit"); e.setLimitPosition(Number($("limit").value)); after(); });
    $("limit").addEventListener("change", endEdit);
    const delays = (id) => () => {
      // The boxes' text read one way, as OK reads it ("1e3" is 1 ms), and
      // shown back as the session holds it once the box is left.
      beginEdit(id);
      e.setDelays(e.delayTextValue($("start-delay").value), e.delayTextValue($("end-delay").value));
      edited();
    };
    const leave = () => { endEdit(); after(); };
    $("start-delay").addEventListener("input", delays("start-delay"));
    $("end-delay").addEventListener("input", delays("end-delay"));
    $("start-delay").addEventListener("change", leave);
    $("end-delay").addEventListener("change", leave);
    $("start-delay").addEventListener("blur", leave);
    $("end-delay").addEventListener("blur", leave);
    $("encoder").addEventListener("change", () => { beginEdit(); e.setEncoder(Number($("encoder").value)); after(); });
    for (const r of document.querySelectorAll('input[name="input"]'))
      r.addEventListener("change", () => { if (r.checked) { beginEdit(); e.setInput(Number(r.value)); after(); } });
    $("bypass").addEventListener("change", () => { beginEdit(); e.setBypass($("bypass").checked); after(); });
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
      const before = snapshot();
      if (!page.engine.press(px, py)) return;
      // One stroke is one undo step, the keyframes it replaced included.
      endEdit();
      page.undo.push(before);
      page.redo = [];
      showHistory();
      canvas.setPointerCapture(ev.pointerId);
      ev.preventDefault();
      // A new drawing drops the keyframes: the two make the same path two ways.
      page.keyframes = [];
      page.keysStored = false;
      page.selectedKey = -1;
      listKeyframes();
      syncControls();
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
    page.keysStored = false;
    page.keyframes.sort((a, b) => a.frame - b.frame);
    const problem = page.engine.setKeyframes(keyframeText());
    show(problem ? "keyframes: " + problem : "");
    listKeyframes();
    syncControls();
    edited();
  }

  function setKeyframeAt(px, py) {
    const most = page.engine.pressAreaMax;
    if (px < 0 || py < 0 || px > most || py > most) return;  // the dialog's press area
    beginEdit();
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
    const none = page.selectedKey < 0 || page.selectedKey >= page.keyframes.length;
    $("delete-keyframe").disabled = none;
    // The selected keyframe's time and place, to type over.
    for (const id of ["key-time", "key-x", "key-y"]) $(id).disabled = none;
    if (!none) {
      const k = page.keyframes[page.selectedKey];
      $("key-time").value = Corv.formatTime(k.frame / clipRate());
      $("key-x").value = String(k.x);
      $("key-y").value = String(k.y);
    }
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
      beginEdit("keyframe-drag");
      k.frame = Math.max(0, Math.min(clipFrames(), frame));
      if (done) {
        endEdit();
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
      if (page.selectedKey < 0 || page.selectedKey >= page.keyframes.length) return;
      beginEdit();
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
    const time = Corv.formatTime(page.playhead / clipRate());
    $("time").textContent = time;
    $("timecode").textContent = Corv.formatTimecode(page.playhead / clipRate(), ...page.fps);
    const tl = $("timeline");
    tl.setAttribute("aria-valuemax", String(clipFrames()));
    tl.setAttribute("aria-valuenow", String(page.playhead));
    tl.setAttribute("aria-valuetext", time);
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
      page.timeline.follow(page.playhead);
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
    // The delays shaded as the session holds them; keyframes place the path by their own times.
    const rate = clipRate(), e = page.engine, keyed = page.keyframes.length > 0;
    page.timeline.delays = keyed ? [0, 0] : [Math.round(e.startDelay() * rate / 1000), Math.round(e.endDelay() * rate / 1000)];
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
    let r;
    try {
      r = await fetch("api/" + path, { method, body, headers: body ? { "Content-Type": "application/octet-stream" } : {} });
    } catch (err) {
      // No answer at all: the command that served this page has ended.
      throw new Error("the editor's server does not answer (its command has ended, or was stopped with Ctrl-C): " +
        "nothing was saved; Export block keeps this work as a download");
    }
    if (!r.ok) throw new Error((await r.text()).trim() || r.statusText);
    return r;
  }

  async function save() {
    const { block, notes } = page.engine.commit();
    page.committed = block;
    if (page.server) {
      await api("PUT", "block", block);
      page.saved = block;
      status("saved " + page.blockName + (notes.trim() ? " (" + notes.trim().replace(/\n/g, " ") + ")" : ""));
    } else {
      download(page.blockName, block, "application/octet-stream");
      page.saved = block;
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
    // The keyframes, or with a drawn path every change of position as the render walks it.
    $("export-keyframes").addEventListener("click", () =>
      download(baseName() + ".keyframes.txt", page.keyframes.length ? keyframeText() + "\n" : page.engine.exportKeyframes(),
        "text/plain"));
    $("undo").addEventListener("click", undo);
    $("redo").addEventListener("click", redo);
    document.addEventListener("keydown", (ev) => {
      if (!(ev.ctrlKey || ev.metaKey) || ev.altKey) return;
      const t = ev.target;
      if (t && t.tagName === "INPUT" && (t.type === "number" || t.type === "text")) return;  // the box's own undo
      const k = ev.key.toLowerCase();
      if (k === "z" && !ev.shiftKey) undo();
      else if ((k === "z" && ev.shiftKey) || k === "y") redo();
      else return;
      ev.preventDefault();
    });
    $("export-sendcmd").addEventListener("click", () =>
      download(baseName() + ".cmd", page.engine.exportSendcmd(0), "text/plain"));
    // At the project's frame rate: the command's --fps, 25 without one.
    $("export-mlt").addEventListener("click", () =>
      download(baseName() + ".mlt.txt", page.engine.exportMlt(...page.fps), "text/plain"));
    $("play").addEventListener("click", guard(async () => {
      if (!page.preview || !page.engine.clip) return;
      await page.preview.play(page.playhead, $("listen").value);
    }));
    $("stop").addEventListener("click", () => { if (page.preview) page.preview.stop(); });
    $("listen").addEventListener("change", () => { if (page.preview) page.preview.setListen($("listen").value); });
  }

  // A clip by pieces: `size` bytes in all, read(from, to) giving bytes
  // [from, to) and stream() the whole file (a ReadableStream), read once for
  // the waveform. The host's frames are then never held whole (an hour of 16-bit
  // stereo is 635 MB); any other format is read whole, as the tool reads it.
  const kHeadBytes = 1 << 20;

  async function openClip(name, size, read, stream) {
    const head = new Uint8Array(await read(0, Math.min(size, kHeadBytes)));
    const clip = page.engine.readClipHead(name, head, size);
    if (!clip) return page.engine.readClip(name, new Uint8Array(await read(0, size)));
    clip.head = head;
    clip.fileLength = size;
    // What the preview asks for, in its frames (`sourceFrameBytes` each: the
    // host's frames, or the file's own on the float frames), from the file's
    // frames (`fileFrameBytes` each), a mono 8 or 16-bit file's doubled.
    const src = clip.sourceFrameBytes, file = clip.fileFrameBytes;
    const asSource = clip.widen ? (bytes) => widenMono(bytes, clip.bits === 16) : (bytes) => bytes;
    clip.read = async (from, to) => {
      const f0 = (from / src) * file, f1 = Math.min((to / src) * file, clip.frames * file);
      return asSource(new Uint8Array(await read(clip.dataOffset + f0, clip.dataOffset + f1))).buffer;
    };
    // The waveform from the file read through once, after the page is up, as
    // the host's 8 or 16-bit stereo frames (the float frames' as 16-bit).
    clip.fillWave = async (add) => {
      const reader = (await stream()).getReader();
      const end = clip.dataOffset + clip.frames * file;
      let at = 0, carry = new Uint8Array(0);  // a frame split between two pieces
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return;
        const from = Math.max(0, clip.dataOffset - at), to = Math.min(value.length, end - at);
        at += value.length;
        if (to <= from) continue;
        let piece = value.subarray(from, to);
        if (carry.length) {
          const joined = new Uint8Array(carry.length + piece.length);
          joined.set(carry);
          joined.set(piece, carry.length);
          piece = joined;
        }
        const whole = piece.length - (piece.length % file);
        carry = piece.slice(whole);
        add(waveFrames(piece.subarray(0, whole), clip));
      }
    };
    return clip;
  }

  // A file's whole frames as the waveform takes them: the host's frames as
  // they are or doubled from mono; 24-bit and float samples as 16-bit stereo.
  function waveFrames(bytes, clip) {
    if (!clip.floatFrames) return clip.widen ? widenMono(bytes, clip.bits === 16) : bytes;
    const size = clip.bits / 8, n = bytes.length / clip.fileFrameBytes;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length), out = new Int16Array(2 * n);
    const sample = (at) => clip.bits === 32 ? Math.max(-32768, Math.min(32767, Math.round(view.getFloat32(at, true) * 32768)))
                         : clip.bits === 24 ? view.getInt16(at + 1, true) : clip.bits === 16 ? view.getInt16(at, true)
                         : (view.getUint8(at) - 128) * 256;
    for (let f = 0; f < n; f++) {
      const at = f * clip.fileFrameBytes;
      out[2 * f] = sample(at);
      out[2 * f + 1] = clip.channels === 2 ? sample(at + size) : out[2 * f];
    }
    return new Uint8Array(out.buffer);
  }

  // Mono samples as the stereo frames of each sample twice.
  function widenMono(bytes, sixteenBit) {
    const size = sixteenBit ? 2 : 1, out = new Uint8Array(bytes.length * 2);
    for (let i = 0, o = 0; i + size <= bytes.length; i += size, o += 2 * size) {
      out[o] = out[o + size] = bytes[i];
      if (sixteenBit) out[o + 1] = out[o + 3] = bytes[i + 1];
    }
    return out;
  }

  async function openServedClip(name) {
    const ranged = async (from, to) => {
      const r = await fetch("api/clip", { headers: { Range: "bytes=" + from + "-" + (to - 1) } });
      if (r.status !== 206) throw new Error(name + ": the server did not give the clip's bytes " + from + "-" + (to - 1));
      return r.arrayBuffer();
    };
    const first = await fetch("api/clip", { headers: { Range: "bytes=0-0" } });
    const size = Number((first.headers.get("Content-Range") || "").split("/")[1]);
    await first.arrayBuffer();
    if (!(size > 0)) throw new Error(name + ": the server gave no length for the clip");
    return openClip(name, size, ranged, async () => (await fetch("api/clip")).body);
  }

  async function openClipFile(f) {
    try {
      const clip = await openClip(f.name, f.size, (from, to) => f.slice(from, to).arrayBuffer(), async () => f.stream());
      show("");
      useClip(clip);
      edited();
    } catch (err) {
      show(err.message);
    }
  }

  async function openBlockFile(f) {
    const bytes = new Uint8Array(await f.arrayBuffer());
    page.opened = bytes;
    show("");
    openBlock(bytes, f.name);
  }

  function wireFiles() {
    $("open-clip").addEventListener("change", () => { if ($("open-clip").files[0]) openClipFile($("open-clip").files[0]); });
    $("open-block").addEventListener("change", () => { if ($("open-block").files[0]) openBlockFile($("open-block").files[0]); });
    // Files dropped on the page from disk: a WAV (by its RIFF/RF64 start) is the
    // clip, anything else the block; served, the command's clip and block stay.
    const over = (ev) => {
      if (page.server || !ev.dataTransfer || !Array.from(ev.dataTransfer.types).includes("Files")) return;
      ev.preventDefault();
      document.body.classList.toggle("drop-target", ev.type !== "dragleave");
    };
    for (const type of ["dragenter", "dragover", "dragleave"]) document.addEventListener(type, over);
    document.addEventListener("drop", async (ev) => {
      document.body.classList.remove("drop-target");
      if (page.server || !ev.dataTransfer || !ev.dataTransfer.files.length) return;
      ev.preventDefault();
      for (const f of ev.dataTransfer.files) {
        const magic = new TextDecoder().decode(new Uint8Array(await f.slice(0, 4).arrayBuffer()));
        if (magic === "RIFF" || magic === "RF64") await openClipFile(f);
        else await openBlockFile(f);
      }
    });
  }

  // ---- the meters: a level per channel heard (Lt, Rt, or the decode's speakers) ----

  const kMeterFloorDb = -60;
  // Each meter's accessible name: its channel in words.
  const kChannelWords = { Lt: "Lt", Rt: "Rt", L: "Left", R: "Right", C: "Centre", S: "Surround", LFE: "LFE",
                          Ls: "Left surround", Rs: "Right surround", Cs: "Centre surround" };

  function showLevels(levels) {
    const box = $("meters");
    if (box.children.length !== levels.length || levels.some((l, i) => box.children[i].dataset.name !== l.name)) {
      box.innerHTML = "";
      for (const l of levels) {
        const label = document.createElement("label");
        label.dataset.name = l.name;
        label.innerHTML = "<span></span><meter min=\"" + kMeterFloorDb + "\" max=\"0\" low=\"-18\" high=\"-3\" optimum=\"-24\"></meter><output></output>";
        label.firstChild.textContent = l.name;
        label.querySelector("meter").setAttribute("aria-label", (kChannelWords[l.name] || l.name) + " level");
        box.appendChild(label);
      }
    }
    levels.forEach((l, i) => {
      const db = (v) => (v > 0 ? Math.max(kMeterFloorDb, 20 * Math.log10(v)) : kMeterFloorDb);
      const label = box.children[i];
      label.querySelector("meter").value = db(l.rms);
      label.querySelector("output").textContent = (l.rms > 0 ? db(l.rms).toFixed(1) : "-inf") + " dB";
      label.dataset.rmsDb = String(db(l.rms));
      label.dataset.peakDb = String(db(l.peak));
    });
  }

  // ---- typed times and places, zoom, loop ----

  // A typed time as clip frames: 66150f (frames), 00:00:01:12 (timecode at
  // the project's frame rate), h:mm:ss.fff or m:ss.fff, or seconds (1.5, 1.5s,
  // 1500ms); null for anything else.
  function typedFrames(text) {
    const t = text.trim(), rate = clipRate();
    let m;
    if ((m = /^(\d+)f$/.exec(t))) return Number(m[1]);
    if ((m = /^(\d+):(\d\d):(\d\d):(\d\d)$/.exec(t))) {
      const perSecond = Math.round(page.fps[0] / page.fps[1]);
      const video = ((Number(m[1]) * 60 + Number(m[2])) * 60 + Number(m[3])) * perSecond + Number(m[4]);
      return Math.round((video * rate * page.fps[1]) / page.fps[0]);
    }
    if ((m = /^(?:(\d+):)?(\d+):(\d+(?:\.\d*)?)$/.exec(t)))
      return Math.round(((Number(m[1] || 0) * 60 + Number(m[2])) * 60 + Number(m[3])) * rate);
    if ((m = /^(\d+(?:\.\d*)?)(ms|s)?$/.exec(t))) return Math.round(Number(m[1]) * (m[2] === "ms" ? 0.001 : 1) * rate);
    return null;
  }
  page.typedFrames = typedFrames;

  // The project's frame rate: the command's --fps, or as chosen in the page.
  function setFps(fps) {
    page.fps = fps;
    const value = fps[0] + "/" + fps[1], select = $("fps");
    if (![...select.options].some((o) => o.value === value)) {
      const o = document.createElement("option");
      o.value = value;
      o.textContent = String(Math.round((fps[0] / fps[1]) * 1000) / 1000);
      select.appendChild(o);
    }
    select.value = value;
    page.timeline.videoFrames = (clipRate() * fps[1]) / fps[0];
    showTime();
  }

  function wireTyping() {
    $("fps").addEventListener("change", () => setFps($("fps").value.split("/").map(Number)));
    const typed = () => {
      const k = page.keyframes[page.selectedKey];
      if (!k) return;
      const frame = typedFrames($("key-time").value);
      const x = Number($("key-x").value), y = Number($("key-y").value);
      const ok = frame !== null && frame <= clipFrames() && Number.isInteger(x) && Number.isInteger(y) &&
        x >= 0 && x <= 511 && y >= 0 && y <= 255;
      if (!ok) {
        show("a keyframe takes a time in the clip (h:mm:ss.fff, seconds, 66150f or 00:00:01:12) and x 0..511, y 0..255");
        listKeyframes();
        return;
      }
      show("");
      beginEdit();
      Object.assign(k, { frame, x, y });
      applyKeyframes();
      page.selectedKey = page.keyframes.indexOf(k);
      listKeyframes();
      seek(frame);
    };
    for (const id of ["key-time", "key-x", "key-y"]) $(id).addEventListener("change", typed);

    const t = page.timeline;
    $("zoom-in").addEventListener("click", () => t.zoom(2, page.playhead));
    $("zoom-out").addEventListener("click", () => t.zoom(0.5, page.playhead));
    $("zoom-fit").addEventListener("click", () => t.fit());
    const loop = () => {
      const range = page.loopRange || { from: 0, to: clipFrames() };
      t.loop = $("loop").checked ? range : page.loopRange || null;
      t.request();
      if (page.preview) page.preview.setLoop($("loop").checked ? range : null);
    };
    const end = (which) => {
      const r = page.loopRange || { from: 0, to: clipFrames() };
      r[which] = page.playhead;
      if (r.to <= r.from) r[which === "from" ? "to" : "from"] = which === "from" ? clipFrames() : 0;
      page.loopRange = r;
      loop();
    };
    $("loop").addEventListener("change", loop);
    $("loop-in").addEventListener("click", () => end("from"));
    $("loop-out").addEventListener("click", () => end("to"));
  }

  // ---- the keyboard: every action without a mouse ----
  //
  // The field keeps a pen (the dialog's client pixel it points at), moved by
  // the arrows; Enter sets a keyframe there at the playhead. The timeline is
  // the playhead's slider. Space plays and stops, ? lists the keys.

  function fieldPenStart() {
    const L = page.engine.fieldLayout;
    return { px: L.left + 128, py: L.top + 128 };  // the field's centre: 256, 128
  }

  function announce(text) { $("announce").textContent = text; }

  function movePen(dx, dy) {
    const L = page.engine.fieldLayout;
    const pen = page.pen;
    // Inside the field as the dialog confines its cursor (one pixel in from the clip rectangle's edge).
    pen.px = Math.max(L.left, Math.min(L.right - 1, pen.px + dx));
    pen.py = Math.max(L.top, Math.min(L.bottom - 1, pen.py + dy));
    page.field.pen = pen;
    page.field.request();
    const { x, y } = page.engine.fieldPosition(pen.px, pen.py);
    announce("pen at " + x + ", " + y);
  }

  // One video frame at the project's frame rate, in clip frames.
  function videoFrame() { return Math.max(1, Math.round(clipRate() * page.fps[1] / page.fps[0])); }

  function togglePlay() {
    if (page.preview && page.preview.playing) $("stop").click();
    else $("play").click();
  }

  // Keys that type or choose inside a control stay the control's own.
  function typing(t) {
    if (!t || !t.tagName) return false;
    if (t.tagName === "TEXTAREA" || t.tagName === "SELECT") return true;
    return t.tagName === "INPUT" && !["checkbox", "radio", "range", "button"].includes(t.type);
  }

  // The list of keys (once: a second ? while it shows leaves it).
  function showKeys() { if (!$("help").open) $("help").showModal(); }

  function wireKeyboard() {
    page.pen = fieldPenStart();
    const field = $("field");
    field.addEventListener("focus", () => { page.field.pen = page.pen; page.field.request(); });
    field.addEventListener("blur", () => { page.field.pen = null; page.field.request(); });
    field.addEventListener("keydown", (ev) => {
      const step = ev.shiftKey ? 8 : 1;
      const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
      if (moves[ev.key]) movePen(...moves[ev.key]);
      else if (ev.key === "Enter") {
        setKeyframeAt(page.pen.px, page.pen.py);
        const k = page.keyframes[page.selectedKey];
        announce("keyframe at " + Corv.formatTime(k.frame / clipRate()) + ": " + k.x + ", " + k.y);
      } else return;
      ev.preventDefault();
    });
    const timeline = $("timeline");
    timeline.addEventListener("keydown", (ev) => {
      const frames = clipFrames();
      const step = ev.shiftKey ? clipRate() : videoFrame();
      const keys = page.keyframes.map((k) => k.frame);
      let to = null;
      if (ev.key === "ArrowLeft" || ev.key === "ArrowDown") to = page.playhead - step;
      else if (ev.key === "ArrowRight" || ev.key === "ArrowUp") to = page.playhead + step;
      else if (ev.key === "+" || ev.key === "=") { page.timeline.zoom(2, page.playhead); ev.preventDefault(); return; }
      else if (ev.key === "-") { page.timeline.zoom(0.5, page.playhead); ev.preventDefault(); return; }
      else if (ev.key === "0") { page.timeline.fit(); ev.preventDefault(); return; }
      else if (ev.key === "Home") to = 0;
      else if (ev.key === "End") to = frames;
      else if (ev.key === "PageUp" || ev.key === "PageDown") {
        // The keyframe before or after the playhead, selected.
        const i = ev.key === "PageUp" ? keys.filter((f) => f < page.playhead).length - 1
                                      : keys.findIndex((f) => f > page.playhead);
        if (i < 0 || i >= keys.length) return;
        page.selectedKey = i;
        listKeyframes();
        to = keys[i];
      } else return;
      ev.preventDefault();
      seek(to);
    });
    document.addEventListener("keydown", (ev) => {
      if (ev.ctrlKey || ev.metaKey || ev.altKey || typing(ev.target)) {
        if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && ev.key.toLowerCase() === "s") {
          ev.preventDefault();
          $("save").click();
        }
        return;
      }
      const t = ev.target;
      const pressable = t && (t.tagName === "BUTTON" || (t.tagName === "INPUT" && (t.type === "checkbox" || t.type === "radio")));
      if (ev.key === " " && !pressable) {
        ev.preventDefault();
        togglePlay();
      } else if (ev.key === "i" || ev.key === "o") {
        $(ev.key === "i" ? "loop-in" : "loop-out").click();
      } else if (ev.key === "?") {
        ev.preventDefault();
        showKeys();
      }
    });
    $("help-button").addEventListener("click", showKeys);
    $("help-close").addEventListener("click", () => $("help").close());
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
    page.timeline = new Corv.Timeline($("timeline"));
    // The module compiles while the session and the block come from the
    // server; the clip follows (its download would slow the compile down).
    const served = location.protocol === "http:";
    const fetches = served ? Promise.all([sessionFromServer(), fetch("api/block")]) : null;
    const engine = await Corv.Engine.load();
    mark("module");
    page.engine = engine;
    page.field = new Corv.Field($("field"), engine.fieldLayout);
    buildSliders();
    const [session, blockResponse] = fetches ? await fetches : [null, null];
    page.server = !!session;
    page.fps = session && session.fps ? session.fps : [25, 1];
    document.body.classList.add(page.server ? "served" : "standalone");
    page.preview = Corv.Preview ? new Corv.Preview(engine) : null;
    if (page.preview) {
      page.preview.onLevels = showLevels;
      page.preview.onError = (message) => show("Preview: " + message);
    }
    let clip = null;
    if (session) {
      page.blockName = session.block;
      if (!blockResponse.ok) throw new Error("the block: " + (await blockResponse.text()).trim());
      page.opened = new Uint8Array(await blockResponse.arrayBuffer());
      if (session.clip) {
        try {
          clip = await openServedClip(session.clip);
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
    wireKeyboard();
    wireTyping();
    setFps(page.fps);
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
      // The preview's processor made once the page is up (it stays suspended
      // until Play), so Play only has to start it.
      if (page.preview && page.engine.clip) setTimeout(() => page.preview.ensure().catch(() => {}), 0);
    });
    window.addEventListener("beforeunload", (ev) => {
      if (page.preview) page.preview.stop();
      // Unsaved edits: the browser asks before the tab goes.
      if (!page.ended && unsaved()) {
        ev.preventDefault();
        ev.returnValue = "";
      }
    });
  }

  start().catch((err) => {
    show(err.message);
    document.body.dataset.ready = "error";
  });
})();
