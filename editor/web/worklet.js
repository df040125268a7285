// The preview's processor, in the AudioWorklet: the module (whose text the
// page puts before this one) renders the clip one execute call of 16384 bytes
// at a time, as the tool's render makes them, and the Lt/Rt floats of each
// call play out in 128-frame quanta. A new block from the page goes into the
// render at once and so sounds from the next call on.
//
// Messages in: clip {audio, frames, flags, rateHz}, block {block}, play
// {frame}, stop, listen {mode: "ltrt" | "passive"}, capture {frames}.
// Messages out: frame {frame} (the playhead, a few times a second), ended,
// captured {startFrame, bytes} (the next calls' output bytes, for the tests),
// error {message}.
"use strict";

const HOST_BUFFER_BYTES = 16384;  // the tool's execute calls
const REPORT_QUANTA = 8;

class CorvantineRender extends AudioWorkletProcessor {
  constructor() {
    super();
    this.m = null;
    this.render = 0;
    this.clip = null;
    this.block = null;
    this.playing = false;
    this.listen = "ltrt";
    this.fifo = null;      // [lt, rt, left, right, centre, surround] of the current call
    this.fifoAt = 0;
    this.fifoLength = 0;
    this.frameAt = 0;      // the clip frame of fifo[fifoAt]
    this.quanta = 0;
    this.capture = null;   // {want, start, chunks, got}
    this.pending = [];
    CorvEngine().then((m) => {
      this.m = m;
      for (const msg of this.pending) this.handle(msg);
      this.pending = [];
    }, (err) => this.port.postMessage({ type: "error", message: String(err) }));
    this.port.onmessage = (ev) => (this.m ? this.handle(ev.data) : this.pending.push(ev.data));
  }

  handle(msg) {
    const m = this.m;
    switch (msg.type) {
      case "clip":
        this.clip = msg;
        this.dropRender();
        break;
      case "block":
        this.block = msg.block;
        if (this.render) this.withBytes(msg.block, (p) => m._corv_render_set_block(this.render, p));
        break;
      case "play":
        if (!this.clip || !this.block) return;
        if (!this.render) this.makeRender(msg.frame);
        else m._corv_render_seek(this.render, msg.frame);
        this.fifoLength = this.fifoAt = 0;
        this.frameAt = msg.frame;
        this.playing = true;
        break;
      case "stop":
        this.playing = false;
        break;
      case "listen":
        this.listen = msg.mode;
        break;
      case "capture":
        this.capture = { want: msg.frames, start: -1, chunks: [], got: 0 };
        break;
    }
  }

  withBytes(bytes, fn) {
    const p = this.m._corv_alloc(bytes.length);
    this.m.HEAPU8.set(bytes, p);
    try { return fn(p); } finally { this.m._corv_free(p); }
  }

  makeRender(frame) {
    const c = this.clip;
    const audio = new Uint8Array(c.audio);
    this.withBytes(audio, (a) => this.withBytes(this.block, (b) => {
      this.render = this.m._corv_render_new(a, c.frames, c.flags, c.rateHz, b, HOST_BUFFER_BYTES, frame);
    }));
  }

  dropRender() {
    if (this.render) this.m._corv_render_free(this.render);
    this.render = 0;
    this.playing = false;
    this.fifoLength = this.fifoAt = 0;
  }

  // The next execute call into the fifo; false at the end of the clip.
  nextCall() {
    const m = this.m;
    const start = m._corv_render_frame(this.render);
    const n = m._corv_render_next(this.render);
    if (n <= 0) return false;
    if (!this.fifo || this.fifo[0].length < n) this.fifo = Array.from({ length: 6 }, () => new Float32Array(n));
    const f = this.fifo;
    f[0].set(new Float32Array(m.HEAPF32.buffer, m._corv_render_lt(this.render), n));
    f[1].set(new Float32Array(m.HEAPF32.buffer, m._corv_render_rt(this.render), n));
    if (this.listen === "passive") {
      const p = m._corv_alloc(6 * 4 * n);
      m.HEAPF32.set(f[0].subarray(0, n), p / 4);
      m.HEAPF32.set(f[1].subarray(0, n), p / 4 + n);
      m._corv_decode_passive(p, p + 4 * n, n, p + 8 * n, p + 12 * n, p + 16 * n, p + 20 * n);
      for (let k = 2; k < 6; k++) f[k].set(new Float32Array(m.HEAPF32.buffer, p + 4 * k * n, n));
      m._corv_free(p);
    }
    const cap = this.capture;
    if (cap && cap.got < cap.want) {
      const frameBytes = (this.clip.flags & 0x0200) ? 4 : 2;
      const out = new Uint8Array(m.HEAPU8.buffer, m._corv_render_output(this.render), n * frameBytes).slice();
      if (cap.start < 0) cap.start = start;
      cap.chunks.push(out);
      cap.got += n;
      if (cap.got >= cap.want) {
        const all = new Uint8Array(cap.want * frameBytes);
        let at = 0;
        for (const c of cap.chunks) {
          const part = c.subarray(0, Math.min(c.length, all.length - at));
          all.set(part, at);
          at += part.length;
        }
        this.port.postMessage({ type: "captured", startFrame: cap.start, bytes: all }, [all.buffer]);
        this.capture = null;
      }
    }
    this.frameAt = start;
    this.fifoAt = 0;
    this.fifoLength = n;
    return true;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const frames = out[0].length;
    if (!this.playing || !this.render) {
      for (const ch of out) ch.fill(0);
      return true;
    }
    for (let i = 0; i < frames; i++) {
      if (this.fifoAt >= this.fifoLength && !this.nextCall()) {
        for (const ch of out) ch.fill(0, i);
        this.playing = false;
        this.port.postMessage({ type: "ended" });
        break;
      }
      const k = this.fifoAt++;
      const f = this.fifo;
      if (this.listen === "passive") {
        // L, R, C, S on four outputs; on two, the centre and the surround
        // shared between them as a decoder's phantom centre and rear.
        if (out.length >= 4) {
          out[0][i] = f[2][k]; out[1][i] = f[3][k]; out[2][i] = f[4][k]; out[3][i] = f[5][k];
        } else {
          out[0][i] = f[2][k] + 0.7071 * (f[4][k] + f[5][k]);
          out[1][i] = f[3][k] + 0.7071 * (f[4][k] + f[5][k]);
        }
      } else {
        out[0][i] = f[0][k];
        if (out.length > 1) out[1][i] = f[1][k];
        for (let c = 2; c < out.length; c++) out[c][i] = 0;
      }
    }
    if (++this.quanta % REPORT_QUANTA === 0) this.port.postMessage({ type: "frame", frame: this.frameAt + this.fifoAt });
    return true;
  }
}

registerProcessor("corvantine-render", CorvantineRender);
