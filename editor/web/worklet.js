// The preview's processor: the engine compiled to WebAssembly, run inside the
// AudioWorklet, one execute call per render quantum (128 frames), so a block
// sent while playing is heard from the next quantum on. This text follows the
// module's (corvantine-engine.js) in one script, which defines CorvEngine.
//
// Messages in (port):
//   {type: "clip", wav: Uint8Array}      the WAV file, rendered as `corvantine render` renders it (24-bit,
//                                        float and 60 to 200 kHz through the float frames); or
//   {type: "clip", audio: Uint8Array, frames, flags, rateHz}  the clip's host frames (stereo, 8 or 16-bit),
//                                        best transferred: they stay in this scope, not in the module
//   {type: "clip", streamed: true, frames, flags, rateHz[, head, fileLength]}  the same frames to come
//                                        piece by piece (with the file's head: its own frames, for the
//                                        float frames): this
//                                        processor asks {type: "need", chunk, from, to} (bytes of the
//                                        frames) and is answered {type: "frames", chunk, audio: ArrayBuffer}
//   {type: "block", block: Uint8Array}   new settings and path; the filter history plays on
//   {type: "listen", mode: "ltrt" | "passive" | "active" | "headphones"}
//   {type: "play", frame}                from `frame` on, the block's own filter history, as a render from there
//   {type: "stop"}
//   {type: "loop", from, to}             playing goes back to `from` at `to` (to <= from: no loop)
//   {type: "capture", frames}            the next `frames` output frames, in the clip's sample format
//   {type: "capture", frames, heard: true}  the next `frames` of what is heard: the two outputs' floats,
//                                        interleaved
// Messages out: {type: "ready"} once the module runs, {type: "frame", frame, levels} about every 20 ms
//   while playing (levels: [{name, rms, peak}] of each channel heard since the last: Lt, Rt, the
//   passive decode's L, R, C, S, or the active decode's L, R, C, LFE, Ls, Rs), {type: "looped", frame}
//   on going back, {type: "ended"} at the clip's end,
//   {type: "captured", startFrame, bytes: Uint8Array}, {type: "error", message}.
//
// Output: two channels (the node is made with two). "ltrt" puts Lt and Rt on
// them; "passive" the 4.0 decode's L and R with its centre and surround at
// -3 dB in both; "active" the active 5.1 decode's (the module's, as
// `corvantine decode` makes it), folded the same way: the centre at -3 dB in
// both, each surround on its side, the LFE left out; "headphones" those
// speakers heard on headphones (the module's monitor, as `decode --headphones`).
// Nothing is allocated while playing.
"use strict";

const kQuantumFrames = 128;
// A clip taken from its file piece by piece: pieces of this many frames (1.5 s
// at 44.1 kHz, 256 KB of 16-bit stereo), asked for this many ahead of the playhead.
const kChunkFrames = 1 << 16;
const kChunksAhead = 4;
// The meters' channels: the pair as it is, or the passive decode's speakers
// (the active decode's come from the module, named as below).
const kPairChannels = ["Lt", "Rt"];
const kPassiveSpeakers = ["L", "R", "C", "S"];
const kSpeakerNames = { FL: "L", FR: "R", FC: "C", LFE: "LFE", BL: "Ls", BR: "Rs", SL: "Ls", SR: "Rs", BC: "Cs" };
const kReportFrames = 1024;

class CorvantineRender extends AudioWorkletProcessor {
  constructor() {
    super();
    this.m = null;
    this.clip = null;      // {ptr, frames, flags, rateHz}
    this.block = null;     // the latest block (Uint8Array)
    this.render = 0;
    this.playing = false;
    this.listen = "ltrt";
    this.sinceReport = 0;
    this.capture = null;   // {frames, start, chunks, have}
    this.loop = null;      // {from, to}: playing goes back to `from` on reaching `to`
    this.sums = new Float64Array(8);   // the meters since the last report: squares, peaks
    this.peaks = new Float64Array(8);
    this.decode = null;    // {handle, mode, channels, names, fold}: the active decode heard
    this.decodes = {};     // each mode's, made on its first use (about a millisecond) and kept
    this.metered = 0;
    this.queue = [];       // messages that came before the module was ready
    this.port.onmessage = (ev) => (this.m ? this.message(ev.data) : this.queue.push(ev.data));
    CorvEngine().then(
      (m) => {
        this.m = m;
        this.blockPtr = m._corv_alloc(m._corv_block_bytes());
        this.scratch = m._corv_alloc(4 * 4 * kQuantumFrames);  // L, R, C, S of the passive decode
        for (const message of this.queue) this.message(message);
        this.queue = [];
        this.port.postMessage({ type: "ready" });
      },
      (e) => this.port.postMessage({ type: "error", message: "the module did not load: " + e }));
  }

  fail(e) {
    this.playing = false;
    this.port.postMessage({ type: "error", message: String(e && e.message ? e.message : e) });
  }

  message(msg) {
    try {
      if (msg.type === "clip") this.setClip(msg);
      else if (msg.type === "block") this.setBlock(msg.block);
      else if (msg.type === "listen") this.setListen(msg.mode);
      else if (msg.type === "play") this.play(msg.frame | 0);
      else if (msg.type === "stop") this.playing = false;
      else if (msg.type === "frames") this.takeChunk(msg);
      else if (msg.type === "loop") this.loop = msg.to > msg.from ? { from: msg.from | 0, to: msg.to | 0 } : null;
      else if (msg.type === "capture") this.capture = { frames: msg.frames | 0, start: -1, chunks: [], have: 0, heard: !!msg.heard };
    } catch (e) {
      this.fail(e);
    }
  }

  // The active decode a mode hears, made once per mode (the rate is the
  // context's, fixed); at a rate the module has no head responses for,
  // headphones are refused in words (and the pair is heard as it is).
  setListen(mode) {
    this.listen = mode;
    this.clearMeters();
    if (mode !== "active" && mode !== "headphones") return;
    const m = this.m;
    if (this.decodes[mode]) {
      if (this.decode !== this.decodes[mode]) m._corv_decode_reset(this.decodes[mode].handle);
      this.decode = this.decodes[mode];
      return;
    }
    const handle = m._corv_decode_new(sampleRate, mode === "headphones" ? 1 : 0, kQuantumFrames);
    if (!handle) {
      this.listen = "ltrt";
      const rates = m.UTF8ToString(m._corv_headphone_rates());
      throw new Error(mode === "headphones" ? "no headphone responses at " + sampleRate + " Hz in this page (" +
                                              (rates ? "it has them at " + rates.split(" ").join(", ") + " Hz" : "none") + ")"
                                            : "no decode at " + sampleRate + " Hz");
    }
    const labels = m.UTF8ToString(m._corv_decode_labels(handle)).split(" ");
    const at = (...names) => labels.findIndex((l) => names.includes(l));
    const fold = { L: at("FL"), R: at("FR"), C: at("FC"), SL: at("BL", "SL"), SR: at("BR", "SR") };
    this.decode = this.decodes[mode] = { handle, mode, channels: m._corv_decode_channels(handle),
                                         names: labels.map((l) => kSpeakerNames[l] || l), fold };
  }

  clearMeters() {
    this.sums.fill(0);
    this.peaks.fill(0);
    this.metered = 0;
  }

  freeRender() {
    if (this.render) this.m._corv_render_free(this.render);
    this.render = 0;
  }

  setClip(msg) {
    const m = this.m;
    this.freeRender();
    if (this.clip && this.clip.handle) m._corv_clip_free(this.clip.handle);
    this.clip = null;
    this.playing = false;
    if (msg.streamed) {
      // Nothing held yet: the pieces about the playhead are asked for as it
      // plays. A clip on the float frames comes as its file's own frames,
      // whose format its header gives.
      const c = { streamed: true, frames: msg.frames, flags: msg.flags, rateHz: msg.rateHz,
                  frameBytes: (msg.flags & 0x0200) ? 4 : 2, chunks: new Map(), asked: new Set() };
      if (msg.head) {
        const ptr = m._corv_alloc(msg.head.length);
        m.HEAPU8.set(msg.head, ptr);
        c.handle = m._corv_clip_open_head(ptr, msg.head.length, msg.fileLength);
        m._corv_free(ptr);
        c.floatFrames = true;
        c.bits = m._corv_clip_bits(c.handle);
        c.frameBytes = m._corv_clip_frame_bytes(c.handle);
      }
      this.clip = c;
      return;
    }
    if (!msg.wav) {
      // The host's frames stay here, out of the module's memory: each render
      // quantum's frames are copied in before its call.
      this.clip = { audio: msg.audio, frames: msg.frames, flags: msg.flags, rateHz: msg.rateHz };
      return;
    }
    const bytes = msg.wav;
    const ptr = m._corv_alloc(Math.max(1, bytes.length));
    if (!ptr) throw new Error("no memory for the clip in the preview");
    m.HEAPU8.set(bytes, ptr);
    const handle = m._corv_clip_open(ptr, bytes.length);
    m._corv_free(ptr);
    const problem = m.UTF8ToString(m._corv_clip_problem(handle));
    if (problem) {
      m._corv_clip_free(handle);
      throw new Error(problem);
    }
    this.clip = { handle, frames: m._corv_clip_frames(handle), flags: m._corv_clip_format_flags(handle),
                  rateHz: m._corv_clip_rate(handle), floatFrames: m._corv_clip_float_frames(handle) === 1,
                  bits: m._corv_clip_bits(handle) };
  }

  // The pieces from the one at `frame` to kChunksAhead on asked for once;
  // pieces further off let go.
  keepChunks(frame) {
    const c = this.clip;
    const first = Math.floor(frame / kChunkFrames);
    const last = Math.min(Math.floor((c.frames - 1) / kChunkFrames), first + kChunksAhead);
    for (let i = first; i <= last; i++) {
      if (c.chunks.has(i) || c.asked.has(i)) continue;
      c.asked.add(i);
      this.port.postMessage({ type: "need", chunk: i, from: i * kChunkFrames * c.frameBytes,
                              to: Math.min(c.frames, (i + 1) * kChunkFrames) * c.frameBytes });
    }
    const far = (i) => i < first - 1 || i > last + 1;
    for (const i of c.chunks.keys()) if (far(i)) c.chunks.delete(i);
    for (const i of c.asked) if (far(i)) c.asked.delete(i);
  }

  takeChunk(msg) {
    const c = this.clip;
    if (!c || !c.streamed || !c.asked.has(msg.chunk)) return;  // a piece no longer wanted
    c.asked.delete(msg.chunk);
    c.chunks.set(msg.chunk, new Uint8Array(msg.audio));
  }

  // The frames [at, at + take) into the render's input; false while a piece of them has not come.
  copyFrames(at, take) {
    const m = this.m, c = this.clip, fb = c.frameBytes, input = m._corv_render_input(this.render);
    for (let done = 0; done < take;) {
      const f = at + done, i = Math.floor(f / kChunkFrames), chunk = c.chunks.get(i);
      if (!chunk) return false;
      const off = f - i * kChunkFrames, n = Math.min(take - done, kChunkFrames - off);
      m.HEAPU8.set(chunk.subarray(off * fb, (off + n) * fb), input + done * fb);
      done += n;
    }
    return true;
  }

  // Channel c's samples heard in this quantum (n of them from heap[at]) into its meter.
  meter(c, heap, at, n) {
    let sum = 0, peak = this.peaks[c];
    for (let i = 0; i < n; i++) {
      const v = heap[at + i];
      sum += v * v;
      if (Math.abs(v) > peak) peak = Math.abs(v);
    }
    this.sums[c] += sum;
    this.peaks[c] = peak;
    if (c === 0) this.metered += n;
  }

  loadBlock(block) {
    this.m.HEAPU8.set(block, this.blockPtr);
    return this.blockPtr;
  }

  setBlock(block) {
    this.block = block;
    if (this.render) this.m._corv_render_set_block(this.render, this.loadBlock(block));
  }

  // A render from `frame` on, its filter history the block's own: from frame 0
  // the bytes of a render of the whole clip.
  play(frame) {
    const m = this.m;
    if (!this.clip) throw new Error("no clip to play");
    if (!this.block) throw new Error("no settings block to play");
    const c = this.clip;
    const bufferBytes = kQuantumFrames * ((c.flags & 0x0200) ? 4 : 2);
    if (!this.render) {
      const block = this.loadBlock(this.block);
      this.render = c.streamed && c.handle ? m._corv_render_new_clip_fed(c.handle, block, bufferBytes, frame)
                  : c.handle ? m._corv_render_new_clip(c.handle, block, bufferBytes, frame)
                  : m._corv_render_new_fed(c.frames, c.flags, c.rateHz, block, bufferBytes, frame);
      if (!this.render) throw new Error("no memory for the preview's render");
    } else {
      m._corv_render_reset(this.render, this.loadBlock(this.block), frame);
    }
    if (c.streamed) this.keepChunks(frame);
    if (this.decode) m._corv_decode_reset(this.decode.handle);
    this.playing = true;
    this.sinceReport = 0;
    this.clearMeters();
  }

  keepCapture(n, heard) {
    const cap = this.capture;
    const m = this.m;
    const c = this.clip;
    const frameBytes = cap.heard ? 8 : c.floatFrames ? 2 * (c.bits / 8) : (c.flags & 0x0200) ? 4 : 2;
    if (cap.start < 0) cap.start = m._corv_render_frame(this.render) - n;
    const take = Math.min(n, cap.frames - cap.have);
    if (cap.heard) {
      const both = new Float32Array(2 * take);
      for (let i = 0; i < take; ++i) { both[2 * i] = heard[0][i]; both[2 * i + 1] = heard[1][i]; }
      cap.chunks.push(new Uint8Array(both.buffer));
    } else {
      const out = m._corv_render_output(this.render);
      cap.chunks.push(m.HEAPU8.slice(out, out + take * frameBytes));
    }
    cap.have += take;
    if (cap.have < cap.frames) return;
    const bytes = new Uint8Array(cap.frames * frameBytes);
    let at = 0;
    for (const chunk of cap.chunks) { bytes.set(chunk, at); at += chunk.length; }
    this.port.postMessage({ type: "captured", startFrame: cap.start, bytes }, [bytes.buffer]);
    this.capture = null;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    for (const channel of out) channel.fill(0);
    if (!this.playing || !this.render) return true;
    const m = this.m;
    let n;
    try {
      if (this.loop && m._corv_render_frame(this.render) >= this.loop.to) {
        this.play(this.loop.from);
        this.port.postMessage({ type: "looped", frame: this.loop.from });
      }
      const c = this.clip;
      if (c.streamed) {  // this call's frames from the pieces; none yet: silence until they come
        const at = m._corv_render_frame(this.render), take = Math.min(kQuantumFrames, c.frames - at);
        this.keepChunks(at);
        if (take > 0 && !this.copyFrames(at, take)) return true;
      } else if (c.audio) {  // this call's frames, from the clip kept here
        const fb = (c.flags & 0x0200) ? 4 : 2, at = m._corv_render_frame(this.render);
        const take = Math.min(kQuantumFrames, c.frames - at);
        if (take > 0) m.HEAPU8.set(c.audio.subarray(at * fb, (at + take) * fb), m._corv_render_input(this.render));
      }
      n = m._corv_render_next(this.render);
    } catch (e) {
      this.fail(e);
      return true;
    }
    if (n === 0) {
      this.playing = false;
      this.port.postMessage({ type: "ended" });
      return true;
    }
    const lt = m._corv_render_lt(this.render) >> 2, rt = m._corv_render_rt(this.render) >> 2;
    const heap = m.HEAPF32;
    const d = this.decode;
    if (this.listen === "passive") {
      const s = this.scratch >> 2;
      m._corv_decode_passive(lt << 2, rt << 2, n, this.scratch, this.scratch + 4 * kQuantumFrames,
                             this.scratch + 8 * kQuantumFrames, this.scratch + 12 * kQuantumFrames);
      // The centre and the surround shared between the two outputs, as a
      // decoder's phantom centre and rear.
      const f = m.HEAPF32;
      const l = out[0], r = out[1], C = s + 2 * kQuantumFrames, S = s + 3 * kQuantumFrames;
      for (let i = 0; i < n; ++i) {
        const shared = 0.7071 * (f[C + i] + f[S + i]);
        l[i] = f[s + i] + shared;
        r[i] = f[s + kQuantumFrames + i] + shared;
      }
      for (let c = 0; c < 4; c++) this.meter(c, f, s + c * kQuantumFrames, n);
    } else if (d && this.listen === d.mode) {
      m._corv_decode_process(d.handle, lt << 2, rt << 2, n);
      const f = m.HEAPF32;
      const feed = (c) => m._corv_decode_speaker(d.handle, c) >> 2;
      for (let c = 0; c < d.channels; ++c) this.meter(c, f, feed(c), n);
      if (d.mode === "headphones") {
        const el = m._corv_decode_left(d.handle) >> 2, er = m._corv_decode_right(d.handle) >> 2;
        out[0].set(f.subarray(el, el + n));
        out[1].set(f.subarray(er, er + n));
      } else {
        const k = d.fold, L = feed(k.L), R = feed(k.R), C = feed(k.C), SL = feed(k.SL), SR = feed(k.SR);
        const l = out[0], r = out[1];
        for (let i = 0; i < n; ++i) {
          const centre = 0.7071 * f[C + i];
          l[i] = f[L + i] + centre + f[SL + i];
          r[i] = f[R + i] + centre + f[SR + i];
        }
      }
    } else {
      out[0].set(heap.subarray(lt, lt + n));
      out[1].set(heap.subarray(rt, rt + n));
      this.meter(0, heap, lt, n);
      this.meter(1, heap, rt, n);
    }
    if (this.capture) this.keepCapture(n, out);
    this.sinceReport += n;
    if (this.sinceReport >= kReportFrames) {
      this.sinceReport = 0;
      // The meters of what was heard since the last report: RMS and peak, full scale 1.0.
      const speakers = this.listen === "passive" ? kPassiveSpeakers : d && this.listen === d.mode ? d.names : kPairChannels;
      const levels = speakers.map((name, c) => ({ name, rms: Math.sqrt(this.sums[c] / this.metered), peak: this.peaks[c] }));
      this.clearMeters();
      this.port.postMessage({ type: "frame", frame: m._corv_render_frame(this.render), levels });
    }
    return true;
  }
}

registerProcessor("corvantine-render", CorvantineRender);
