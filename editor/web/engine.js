// The page's one door into the module (corvantine-engine.js): the portable
// editor, the WAV reader and the engine compiled to WebAssembly. Every rule of
// the editor (the press, the moves, OK's layout, the level law, the limit,
// keyframes into path entries) runs in the module; this file only moves bytes
// and numbers across.
"use strict";

(function () {
  const FLAG_STEREO = 0x0100;
  const FLAG_16BIT = 0x0200;

  class Engine {
    constructor(module) {
      this.m = module;
      this.editor = 0;
      // The editor's facts, from the module: the clip without a clip, the
      // press area, the sliders, the delay boxes.
      this.defaultRateHz = module._corv_default_clip_rate();
      this.defaultFrames = module._corv_default_clip_frames();
      this.pressAreaMax = module._corv_press_area_max();
      this.levelZeroDb = module._corv_level_zero_db_position();
      this.levelMax = module._corv_level_position_max();
      this.delayMaxMs = module._corv_delay_ms_max();
      const layout = new Int32Array(module.HEAP32.buffer, module._corv_field_layout(), 8);
      const [left, top, right, bottom, bitmapX, bitmapY, markerHalf, pressMax] = layout;
      this.fieldLayout = {
        left, top, right, bottom, bitmapCorner: [bitmapX, bitmapY], markerHalf, pressMax,
        labels: module.UTF8ToString(module._corv_field_labels()).split("\n").filter((l) => l).map((l) => {
          const [x, y, ...words] = l.split(" ");
          return [Number(x), Number(y), words.join(" ")];
        }),
      };
      this.clip = null; // {name, frames, flags, rateHz, lengthBytes, audio (Uint8Array of host frames)}
    }

    static async load() {
      if (typeof CorvEngine !== "function") throw new Error("the editor's module (corvantine-engine.js) is missing");
      return new Engine(await CorvEngine());
    }

    text(ptr) { return ptr ? this.m.UTF8ToString(ptr) : ""; }

    // Bytes into module memory for one call; the callee copies them.
    withBytes(bytes, fn) {
      const p = this.m._corv_alloc(Math.max(1, bytes.length));
      this.m.HEAPU8.set(bytes, p);
      try { return fn(p, bytes.length); } finally { this.m._corv_free(p); }
    }

    withText(s, fn) {
      const n = this.m.lengthBytesUTF8(s) + 1;
      const p = this.m._corv_alloc(n);
      this.m.stringToUTF8(s, p, n);
      try { return fn(p); } finally { this.m._corv_free(p); }
    }

    // ---- the clip ----

    // A WAV file's bytes read by the tool's reader; throws the tool's own
    // reason when it refuses the clip.
    readClip(name, bytes) {
      const m = this.m;
      // The header alone first: a long clip in the host's own format is then
      // taken from the file as it is, with no copy through the module.
      const head = bytes.subarray(0, Math.min(bytes.length, 1 << 20));
      let c = this.withBytes(head, (p, n) => m._corv_clip_open_head(p, n, bytes.length));
      let whole = false;
      try {
        const direct = m._corv_clip_needs_whole(c) === 0 && m._corv_clip_direct(c) === 1;
        if (!direct && !this.text(m._corv_clip_problem(c))) {
          m._corv_clip_free(c);
          c = this.withBytes(bytes, (p, n) => m._corv_clip_open(p, n));
          whole = true;
        }
        const problem = this.text(m._corv_clip_problem(c));
        if (problem) throw new Error(name + ": " + problem);
        const frames = m._corv_clip_frames(c);
        const flags = m._corv_clip_format_flags(c);
        const rateHz = m._corv_clip_rate(c);
        const lengthBytes = m._corv_clip_length_bytes(c);
        let audio;
        if (whole) {
          const p = m._corv_clip_audio(c);
          audio = m.HEAPU8.slice(p, p + lengthBytes);
        } else {
          const at = m._corv_clip_data_offset(c);
          // A copy of its own when the data does not start on a sample boundary.
          audio = at % 2 === 0 ? bytes.subarray(at, at + lengthBytes) : bytes.slice(at, at + lengthBytes);
        }
        // The file's own format, and the road `corvantine render` takes: a
        // clip it renders on the float frames is previewed from the file itself.
        const bits = whole ? m._corv_clip_bits(c) : (flags & FLAG_16BIT) ? 16 : 8;
        const floatFrames = whole && m._corv_clip_float_frames(c) === 1;
        const channels = m._corv_clip_channels(c);  // a mono clip's asendcmd script drives the mono panner
        return { name, frames, flags, rateHz, lengthBytes, audio, bits, floatFrames, channels,
                 wav: floatFrames ? bytes : null };
      } finally {
        m._corv_clip_free(c);
      }
    }

    // A clip from its first bytes (`head`, of a file of `fileLength`): its
    // frames are then taken from the file piece by piece as they are needed
    // (`streamed`), never held whole: the host's frames as they are (8 or
    // 16-bit stereo PCM), or those of its samples twice (8 or 16-bit mono), or
    // the file's own frames for the float frames (24-bit, float, a high rate).
    // Null when the header runs on past `head` (read the file whole); throws
    // the tool's reason when it refuses the clip.
    readClipHead(name, head, fileLength) {
      const m = this.m;
      const c = this.withBytes(head, (p, n) => m._corv_clip_open_head(p, n, fileLength));
      try {
        if (m._corv_clip_needs_whole(c) === 1) return null;
        const problem = this.text(m._corv_clip_problem(c));
        if (problem) throw new Error(name + ": " + problem);
        // A mono 8 or 16-bit clip is the stereo clip of its samples twice (as
        // render encodes it): each piece widened as it is read.
        // A clip on the float frames (24-bit, float, stereo at 60 to 200 kHz)
        // is given to the preview as the file's own frames.
        const channels = m._corv_clip_channels(c), bits = m._corv_clip_bits(c);
        const floatFrames = m._corv_clip_float_frames(c) === 1;
        const widen = !floatFrames && channels === 1;
        const flags = m._corv_clip_format_flags(c);
        const fileFrameBytes = m._corv_clip_frame_bytes(c), hostFrameBytes = (flags & FLAG_16BIT) ? 4 : 2;
        return { name, frames: m._corv_clip_frames(c), flags, rateHz: m._corv_clip_rate(c),
                 lengthBytes: m._corv_clip_length_bytes(c), dataOffset: m._corv_clip_data_offset(c), audio: null,
                 bits, channels, widen, floatFrames, wav: null, streamed: true, fileFrameBytes,
                 sourceFrameBytes: floatFrames ? fileFrameBytes : hostFrameBytes };
      } finally {
        m._corv_clip_free(c);
      }
    }

    // ---- the editor session ----

    clipFormat() {
      if (this.clip) return [this.clip.lengthBytes, this.clip.flags, this.clip.rateHz];
      return [this.defaultFrames * 4, FLAG_STEREO | FLAG_16BIT, this.defaultRateHz];
    }

    setClip(clip) {
      this.clip = clip;
      if (this.editor) this.m._corv_editor_set_clip(this.editor, ...this.clipFormat());
    }

    // A new block, or the given bytes; returns "" or the tool's reason.
    openBlock(bytes) {
      if (this.editor) this.m._corv_editor_free(this.editor);
      this.editor = this.m._corv_editor_new(...this.clipFormat());
      if (!bytes) return "";
      return this.withBytes(bytes, (p, n) => this.text(this.m._corv_editor_open(this.editor, p, n)));
    }

    press(px, py) { return this.m._corv_editor_press(this.editor, px, py) === 1; }
    move(px, py) { return this.m._corv_editor_move(this.editor, px, py) === 1; }
    release() { return this.m._corv_editor_release(this.editor) === 1; }
    dragging() { return this.m._corv_editor_dragging(this.editor) === 1; }

    // The path to draw in client pixels: Int16Array x0, y0, x1, y1, ...
    pathPixels() {
      const n = this.m._corv_editor_path_pixels(this.editor);
      const p = this.m._corv_editor_path_pixel_data(this.editor);
      return new Int16Array(this.m.HEAP16.buffer, p, 2 * n).slice();
    }

    level(i) { return this.m._corv_editor_level(this.editor, i); }
    setLevel(i, position) { return this.m._corv_editor_set_level(this.editor, i, position); }
    levelDb(position) { return this.m._corv_level_db(position); }
    gang() { return this.m._corv_editor_gang(this.editor) === 1; }
    setGang(on) { this.m._corv_editor_set_gang(this.editor, on ? 1 : 0); }
    resetLevels() { this.m._corv_editor_reset_levels(this.editor); }
    limitPosition() { return this.m._corv_editor_limit_position(this.editor); }
    limitPercent() { return this.m._corv_editor_limit_percent(this.editor); }
    setLimitPosition(p) { return this.m._corv_editor_set_limit_position(this.editor, p); }
    startDelay() { return this.m._corv_editor_start_delay(this.editor); }
    endDelay() { return this.m._corv_editor_end_delay(this.editor); }
    setDelays(startMs, endMs) { this.m._corv_editor_set_delays(this.editor, startMs, endMs); }
    // A delay box's text as OK reads it ("1e3" is 1).
    delayTextValue(text) { return this.withText(text, (p) => this.m._corv_delay_text_value(p)); }
    hasKeyframes() { return this.m._corv_editor_has_keyframes(this.editor) === 1; }
    // The keyframes of a path the tool wrote with times, read back from its
    // entries: [{seconds, x, y}] (none for a drawn path), and whether they
    // write the same entries again.
    storedKeyframes() {
      const text = this.text(this.m._corv_editor_stored_keyframes(this.editor));
      const keys = text.split("\n").filter((l) => l).map((l) => {
        const [t, p] = l.split(" ");
        const [x, y] = p.split(",").map(Number);
        return { seconds: parseFloat(t), x, y };
      });
      return { keys, exact: this.m._corv_editor_stored_keyframes_exact(this.editor) === 1 };
    }
    encoder() { return this.m._corv_editor_encoder(this.editor); }
    setEncoder(mode) { this.m._corv_editor_set_encoder(this.editor, mode); }
    input() { return this.m._corv_editor_input(this.editor); }
    setInput(c) { this.m._corv_editor_set_input(this.editor, c); }
    bypass() { return this.m._corv_editor_bypass(this.editor) === 1; }
    setBypass(on) { this.m._corv_editor_set_bypass(this.editor, on ? 1 : 0); }

    // The pan position a client pixel of the field records: {x, y}.
    fieldPosition(px, py) {
      const v = this.m._corv_field_position(px, py);
      return { x: v & 0xffff, y: v >>> 16 };
    }

    // Keyframes as `--keyframes` takes them ("1.5s 256,128; ..."); "" or the
    // tool's reason for refusing the text. An empty text drops them.
    setKeyframes(text) {
      return this.withText(text, (p) => this.text(this.m._corv_editor_set_keyframes(this.editor, p)));
    }

    // What OK writes now: a copy of the block's 16384 bytes, and OK's notes.
    commit() {
      const p = this.m._corv_editor_commit(this.editor);
      const block = this.m.HEAPU8.slice(p, p + this.m._corv_block_bytes());
      const notes = this.text(this.m._corv_editor_commit_notes(this.editor));
      return { block, notes };
    }

    openedBlock() {
      const p = this.m._corv_editor_opened_block(this.editor);
      return this.m.HEAPU8.slice(p, p + this.m._corv_block_bytes());
    }

    // Where the render puts frame `frame` under the last commit: {x, y}.
    positionAt(frame) {
      const v = this.m._corv_editor_position_at(this.editor, frame);
      return { x: v & 0xffff, y: v >>> 16 };
    }

    exportKeyframes() { return this.text(this.m._corv_editor_export_keyframes(this.editor)); }

    exportSendcmd(target) {
      const channels = this.clip ? this.clip.channels : 2;
      return this.withText("", (p) => this.text(this.m._corv_editor_export_sendcmd(this.editor, target, p, channels)));
    }

    exportMlt(fpsNum, fpsDen) { return this.text(this.m._corv_editor_export_mlt(this.editor, fpsNum, fpsDen)); }
  }

  window.Corv = window.Corv || {};
  window.Corv.Engine = Engine;
  window.Corv.FLAG_STEREO = FLAG_STEREO;
  window.Corv.FLAG_16BIT = FLAG_16BIT;
})();
