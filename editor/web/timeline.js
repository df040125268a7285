// The clip's time under the field: its waveform, the playhead, the delays and
// the keyframes at their times. A click moves the playhead; a keyframe is
// picked and dragged along the time axis. The timeline only reports what the
// user did; the page writes it into the module.
"use strict";

(function () {
  const HEIGHT_PX = 110;  // unless the page's style sizes the canvas otherwise
  const KEY_HIT_PX = 6;
  const DRAG_SLOP_PX = 4;  // a keyframe's press moves it only past this
  const kWaveRuns = 1 << 16;  // enough for any width the timeline is drawn at

  // The waveform: the mean of the two channels (16-bit signed, or 8-bit
  // stored + 128) as min, max over runs of frames, at most kWaveRuns runs,
  // taken in as the clip's bytes come (any split), each byte once.
  class Wave {
    constructor(frames, sixteenBit) {
      this.frames = frames;
      this.sixteenBit = sixteenBit;
      this.frameBytes = sixteenBit ? 4 : 2;
      this.runFrames = Math.max(1, Math.ceil(frames / kWaveRuns));
      this.runs = Math.ceil(frames / this.runFrames);
      this.minMax = new Float32Array(2 * this.runs);
      this.frame = 0;                       // frames taken in so far
      this.carry = new Uint8Array(0);       // a frame split between two pieces
    }

    add(piece) {
      let bytes = piece;
      if (this.carry.length) {
        bytes = new Uint8Array(this.carry.length + piece.length);
        bytes.set(this.carry);
        bytes.set(piece, this.carry.length);
      }
      const whole = Math.min(Math.floor(bytes.length / this.frameBytes), this.frames - this.frame);
      this.carry = bytes.slice(whole * this.frameBytes, whole * this.frameBytes + (bytes.length % this.frameBytes));
      // Samples as a typed array (a copy when the piece starts between two 16-bit samples).
      const aligned = this.sixteenBit && bytes.byteOffset % 2 ? bytes.slice(0, whole * 4) : bytes;
      const smp = this.sixteenBit ? new Int16Array(aligned.buffer, aligned.byteOffset, whole * 2) : aligned;
      const offset = this.sixteenBit ? 0 : 256;
      const scale = this.sixteenBit ? 0.5 / 32768 : 0.5 / 128, mm = this.minMax;
      for (let i = 0; i < whole;) {
        // One run at a time: its frames in this piece.
        const r = Math.floor((this.frame + i) / this.runFrames);
        const end = Math.min(whole, (r + 1) * this.runFrames - this.frame);
        let lo = mm[2 * r], hi = mm[2 * r + 1];
        for (; i < end; i++) {
          const v = (smp[2 * i] + smp[2 * i + 1] - offset) * scale;
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
        mm[2 * r] = lo;
        mm[2 * r + 1] = hi;
      }
      this.frame += whole;
    }
  }

  class Timeline {
    constructor(canvas) {
      this.canvas = canvas;
      this.ctx = canvas.getContext("2d");
      this.frames = 0;
      this.rateHz = 44100;
      this.peaks = null;       // Float32Array min, max per column
      this.playhead = 0;       // frame
      this.keyframes = [];     // [{frame, selected}]
      this.delays = [0, 0];    // start, end in frames
      this.view = { start: 0, span: 0 };  // the frames shown: zoomed in, a part of the clip
      this.videoFrames = 1764;  // clip frames per video frame (the project's fps): the snapping grid
      this.loop = null;         // {from, to} in frames: the range Loop plays over
      this.onSeek = () => {};
      this.onKeyDrag = () => {};   // (index, frame, done)
      this.onKeySelect = () => {}; // (index)
      this.dragKey = -1;
      this.request = Corv.coalesced(() => this.draw());
      canvas.addEventListener("pointerdown", (ev) => this.down(ev));
      canvas.addEventListener("pointermove", (ev) => this.moveTo(ev));
      canvas.addEventListener("pointerup", (ev) => this.up(ev));
      canvas.addEventListener("pointercancel", (ev) => this.up(ev));
      canvas.addEventListener("wheel", (ev) => this.wheel(ev), { passive: false });
      new ResizeObserver(() => this.resize()).observe(canvas);
    }

    resize() {
      const ratio = window.devicePixelRatio || 1;
      const w = Math.max(200, Math.floor(this.canvas.clientWidth));
      this.width = w;
      this.canvas.width = Math.round(w * ratio);
      this.height = Math.max(40, Math.floor(this.canvas.clientHeight)) || HEIGHT_PX;
      this.canvas.height = Math.round(this.height * ratio);
      this.ratio = ratio;
      this.peaks = null;
      this.request();
    }

    // The clip's host frames (16-bit or 8-bit stereo; none yet for a clip read
    // piece by piece, which addAudio then takes), read once into the
    // waveform's runs, which every width and zoom is drawn from: the frames
    // themselves are not kept.
    setClip(audio, frames, sixteenBit, rateHz) {
      this.frames = frames;
      this.rateHz = rateHz;
      this.view = { start: 0, span: frames };
      this.wave = frames > 0 ? new Wave(frames, sixteenBit) : null;
      if (audio && this.wave) this.wave.add(audio);
      this.peaks = null;
      this.request();
    }

    // More of the clip's frames, in order (a clip read piece by piece).
    addAudio(bytes) {
      if (!this.wave) return;
      this.wave.add(bytes);
      this.peaks = null;
      this.request();
    }

    computePeaks() {
      const columns = this.width;
      const peaks = new Float32Array(2 * columns);
      const w = this.wave;
      if (!w || w.runs === 0) return peaks;
      // The runs the view shows, spread over the columns.
      const runFrames = this.frames / w.runs, first = this.view.start / runFrames;
      const per = this.view.span / runFrames / columns;
      for (let col = 0; col < columns; col++) {
        let lo = 0, hi = 0;
        const from = Math.floor(first + col * per);
        const end = Math.min(w.runs, Math.max(from + 1, Math.floor(first + (col + 1) * per)));
        for (let r = Math.max(0, from); r < end; r++) {
          if (w.minMax[2 * r] < lo) lo = w.minMax[2 * r];
          if (w.minMax[2 * r + 1] > hi) hi = w.minMax[2 * r + 1];
        }
        peaks[2 * col] = lo;
        peaks[2 * col + 1] = hi;
      }
      return peaks;
    }

    frameAt(clientX) {
      const r = this.canvas.getBoundingClientRect();
      const t = Math.min(1, Math.max(0, (clientX - r.left) / r.width));
      return Math.round(this.view.start + t * this.view.span);
    }

    xOf(frame) { return this.view.span > 0 ? ((frame - this.view.start) / this.view.span) * this.width : 0; }

    // ---- the view: zoom about a frame, scroll, fit ----

    showFrames(start, span) {
      const least = Math.min(this.frames, Math.max(64, Math.round(this.width / 4)));  // four pixels a frame at most
      span = Math.max(least, Math.min(this.frames, Math.round(span)));
      start = Math.max(0, Math.min(this.frames - span, Math.round(start)));
      if (start === this.view.start && span === this.view.span) return;
      this.view = { start, span };
      this.peaks = null;
      this.request();
    }

    zoom(factor, aboutFrame) {
      const about = aboutFrame === undefined ? this.view.start + this.view.span / 2 : aboutFrame;
      const span = this.view.span / factor;
      this.showFrames(about - (about - this.view.start) * (span / this.view.span), span);
    }

    scroll(frames) { this.showFrames(this.view.start + frames, this.view.span); }
    fit() { this.showFrames(0, this.frames); }

    // The playhead kept in view while it plays: a page on when it runs off.
    follow(frame) {
      const { start, span } = this.view;
      if (frame < start || frame > start + span) this.showFrames(frame - span * 0.05, span);
    }

    // The wheel zooms about the pointer; with Shift (or sideways) it scrolls.
    wheel(ev) {
      ev.preventDefault();
      if (ev.shiftKey || Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) {
        this.scroll(((ev.shiftKey ? ev.deltaY : ev.deltaX) / this.width) * this.view.span);
      } else {
        this.zoom(ev.deltaY < 0 ? 1.25 : 1 / 1.25, this.frameAt(ev.clientX));
      }
    }

    // A frame taken to the nearest video frame, or to a keyframe (other than
    // `except`) within a few pixels; Shift held leaves it where it is.
    snap(frame, ev, except) {
      if (ev && ev.shiftKey) return frame;
      let best = frame, bestPx = KEY_HIT_PX + 1;
      this.keyframes.forEach((k, i) => {
        const px = Math.abs(this.xOf(k.frame) - this.xOf(frame));
        if (i !== except && px < bestPx) { best = k.frame; bestPx = px; }
      });
      if (bestPx <= KEY_HIT_PX) return best;
      return Math.min(this.frames, Math.round(Math.round(frame / this.videoFrames) * this.videoFrames));
    }

    keyAt(clientX) {
      const r = this.canvas.getBoundingClientRect();
      const x = clientX - r.left;
      let best = -1, bestDist = KEY_HIT_PX + 1;
      this.keyframes.forEach((k, i) => {
        const d = Math.abs(this.xOf(k.frame) - x);
        if (d < bestDist) { best = i; bestDist = d; }
      });
      return best;
    }

    down(ev) {
      this.canvas.setPointerCapture(ev.pointerId);
      this.dragKey = this.keyAt(ev.clientX);
      // A press on a keyframe selects it; it moves only once the pointer has
      // gone further than a slip of the hand (a plain click keeps its time).
      // A drag moves it by the pointer's travel, not to where the pointer is.
      this.pressX = ev.clientX;
      this.keyMoved = false;
      if (this.dragKey >= 0) {
        this.pressFrame = this.keyframes[this.dragKey].frame;
        this.onKeySelect(this.dragKey);
      }
      else this.onSeek(this.snap(this.frameAt(ev.clientX), ev));
    }

    moveTo(ev) {
      if (!this.canvas.hasPointerCapture(ev.pointerId)) return;
      if (this.dragKey < 0) return this.onSeek(this.snap(this.frameAt(ev.clientX), ev));
      if (!this.keyMoved && Math.abs(ev.clientX - this.pressX) <= DRAG_SLOP_PX) return;
      this.keyMoved = true;
      this.onKeyDrag(this.dragKey, this.draggedFrame(ev), false);
    }

    draggedFrame(ev) {
      return this.snap(this.pressFrame + this.frameAt(ev.clientX) - this.frameAt(this.pressX), ev, this.dragKey);
    }

    up(ev) {
      if (this.dragKey >= 0 && this.keyMoved && this.canvas.hasPointerCapture(ev.pointerId))
        this.onKeyDrag(this.dragKey, this.draggedFrame(ev), true);
      this.dragKey = -1;
      this.keyMoved = false;
    }

    draw() {
      if (!this.width) return;
      if (!this.peaks) this.peaks = this.computePeaks();
      const c = this.ctx, w = this.width, h = this.height || HEIGHT_PX, mid = h / 2;
      c.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
      c.fillStyle = "#ffffff";
      c.fillRect(0, 0, w, h);
      // The delays: no path entry is due before the start delay ends or after the end delay begins.
      c.fillStyle = "#e8e8f4";
      c.fillRect(0, 0, this.xOf(this.delays[0]), h);
      c.fillRect(this.xOf(this.frames - this.delays[1]), 0, w, h);
      if (this.loop) {  // the range Loop plays over, and its two ends
        c.fillStyle = "#fff2cc";
        c.fillRect(this.xOf(this.loop.from), 0, this.xOf(this.loop.to) - this.xOf(this.loop.from), h);
        c.fillStyle = "#7a5c00";  // 6.3 to 1 on white
        c.fillRect(this.xOf(this.loop.from), 0, 1, h);
        c.fillRect(this.xOf(this.loop.to) - 1, 0, 1, h);
      }
      c.fillStyle = "#5a6e8c";
      const p = this.peaks;
      for (let col = 0; col < w; col++) {
        const lo = p[2 * col], hi = p[2 * col + 1];
        c.fillRect(col, mid - hi * (mid - 4), 1, Math.max(1, (hi - lo) * (mid - 4)));
      }
      c.fillStyle = "#000000";
      c.font = "11px sans-serif";
      c.textBaseline = "top";
      const seconds = this.view.span / this.rateHz, from = this.view.start / this.rateHz;
      const step = tickStep(seconds, w);
      for (let t = Math.ceil(from / step) * step; t <= from + seconds; t += step) {
        const x = this.xOf(t * this.rateHz);
        c.fillRect(x, h - 6, 1, 6);
        c.fillText(formatTime(t), x + 2, h - 16);
      }
      this.keyframes.forEach((k) => {
        const x = this.xOf(k.frame);
        c.fillStyle = k.selected ? "#a05000" : "#008000";  // 5.8 and 5.1 to 1 on white
        c.beginPath();
        c.moveTo(x, 2);
        c.lineTo(x + 6, 10);
        c.lineTo(x, 18);
        c.lineTo(x - 6, 10);
        c.closePath();
        c.fill();
        c.fillRect(x, 18, 1, h - 24);
      });
      // The playhead: dark red (5.9 to 1 on white) edged in white, so it shows over the waveform too.
      const x = Math.min(w - 2, this.xOf(this.playhead));
      c.fillStyle = "#ffffff";
      c.fillRect(x - 1, 0, 4, h);
      c.fillStyle = "#c00000";
      c.fillRect(x, 0, 2, h);
    }
  }

  function tickStep(seconds, width) {
    const most = Math.max(1, width / 80);
    for (const s of [0.001, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800])
      if (seconds / s <= most) return s;
    return 3600;
  }

  function formatTime(t) {
    const m = Math.floor(t / 60), s = t - 60 * m;
    return m + ":" + (s < 10 ? "0" : "") + s.toFixed(3);
  }

  window.Corv = window.Corv || {};
  window.Corv.Timeline = Timeline;
  window.Corv.formatTime = formatTime;
  // hh:mm:ss:ff at fpsNum / fpsDen frames a second (whole frames, counted from 0).
  window.Corv.formatTimecode = (seconds, fpsNum, fpsDen) => {
    const perSecond = Math.round(fpsNum / fpsDen);
    const frames = Math.floor((seconds * fpsNum) / fpsDen + 1e-9);
    const ff = frames % perSecond, total = Math.floor(frames / perSecond);
    const two = (n) => String(n).padStart(2, "0");
    return two(Math.floor(total / 3600)) + ":" + two(Math.floor(total / 60) % 60) + ":" + two(total % 60) + ":" + two(ff);
  };
})();
