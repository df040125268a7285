// Live preview: the clip rendered by the engine in an AudioWorklet (the
// module and the processor run there, from the page's own text), the block
// of every edit handed over at once so the next render buffer follows it.
"use strict";

(function () {
  // The processor's source: the module followed by the processor itself, both
  // inline in the page. Served, a blob (the server's policy takes no data
  // scripts); from disk a data address, since a page of an opaque origin may
  // not load a worklet from a blob.
  function workletUrl() {
    const engine = document.getElementById("src-corvantine-engine.js");
    const processor = document.getElementById("src-worklet.js");
    if (!engine || !processor) throw new Error("the page lacks the preview's processor");
    const text = engine.textContent + "\n" + processor.textContent;
    if (location.protocol === "http:") return URL.createObjectURL(new Blob([text], { type: "text/javascript" }));
    return "data:text/javascript;charset=utf-8," + encodeURIComponent(text);
  }

  class Preview {
    constructor(engine) {
      this.engine = engine;
      this.context = null;
      this.node = null;
      this.playing = false;
      this.clip = null;
      this.block = null;
      this.listen = "ltrt";
      this.startFrame = 0;
      this.startTime = 0;
      this.reported = 0;       // the last frame the processor reported
      this.onCapture = null;
      this.loop = null;        // {from, to}
      this.onLevels = () => {}; // ([{name, rms, peak}]) what each channel heard carries, as it plays
      this.onError = () => {};  // (message) the processor's words when it stops on a fault
    }

    // The context and the processor, made once (the page makes them when it
    // is up, Play when they are not there yet): every caller waits for the same making.
    ensure() {
      if (!this.making) this.making = this.make().catch((err) => { this.making = null; throw err; });
      return this.making;
    }

    async make() {
      const rate = this.clip ? this.clip.rateHz : 44100;
      const context = new AudioContext({ sampleRate: rate, latencyHint: "interactive" });
      this.context = context;
      await context.audioWorklet.addModule(workletUrl());
      if (this.context !== context) return;  // closed meanwhile (a clip of another rate)
      this.node = new AudioWorkletNode(context, "corvantine-render", {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      });
      this.node.connect(this.context.destination);
      this.node.port.onmessage = (ev) => this.message(ev.data);
      this.sendClip();
      if (this.block) this.post({ type: "block", block: this.block });
      this.post({ type: "listen", mode: this.listen });
      if (this.loop) this.post({ type: "loop", ...this.loop });
    }

    // Playing goes round `range` ({from, to} in frames), or straight on (null).
    setLoop(range) {
      this.loop = range;
      this.post({ type: "loop", from: range ? range.from : 0, to: range ? range.to : 0 });
    }

    post(message, transfer) { if (this.node) this.node.port.postMessage(message, transfer || []); }

    message(m) {
      if (m.type === "frame") {
        this.reported = m.frame;
        if (m.levels) this.onLevels(m.levels);
      }
      else if (m.type === "looped") {
        this.startFrame = this.reported = m.frame;
        this.startTime = this.context.currentTime;
      }
      else if (m.type === "need") this.feed(m);
      else if (m.type === "ended") this.stop();
      else if (m.type === "captured" && this.onCapture) this.onCapture(m);
      else if (m.type === "error") {
        console.warn("preview: " + m.message);
        this.onError(m.message);
      }
    }

    sendClip() {
      const c = this.clip;
      if (!c || !this.node) return;
      if (c.floatFrames && !c.streamed) this.post({ type: "clip", wav: c.wav.slice() });
      else if (c.streamed) {
        this.post({ type: "clip", streamed: true, frames: c.frames, flags: c.flags, rateHz: c.rateHz,
                    head: c.floatFrames ? c.head.slice() : null, fileLength: c.fileLength });
      }
    else {
      // The frames move to the processor, not copied (an hour is 635 MB): the
      // page keeps only the waveform, drawn from them when the clip came.
      if (c.audio.byteLength === 0 && c.frames > 0) throw new Error("the clip's frames were given to the preview already");
      const audio = c.audio;
      c.audio = new Uint8Array(0);
      this.post({ type: "clip", audio, frames: c.frames, flags: c.flags, rateHz: c.rateHz }, [audio.buffer]);
    }
    }

    // A piece of a clip read from its file, for the processor that asked.
    async feed(m) {
      const c = this.clip;
      if (!c || !c.streamed) return;
      try {
        const bytes = await c.read(m.from, m.to);
        if (this.clip === c) this.post({ type: "frames", chunk: m.chunk, audio: bytes }, [bytes]);
      } catch (err) {
        console.warn("preview: " + err.message);
      }
    }

    setClip(clip) {
      const rateChanged = this.context && clip && this.context.sampleRate !== clip.rateHz;
      this.clip = clip;
      if (rateChanged) this.close();
      else this.sendClip();
    }

    setBlock(block) {
      this.block = block;
      this.post({ type: "block", block });
    }

    // The output bytes of the next execute calls, `frames` of them, through
    // onCapture({startFrame, bytes}): what the render wrote, for comparison.
    capture(frames) { this.post({ type: "capture", frames }); }

    setListen(mode) {
      this.listen = mode;
      this.post({ type: "listen", mode });
    }

    async play(frame, listen) {
      if (!this.clip) return;
      this.listen = listen || this.listen;
      await this.ensure();
      await this.context.resume();
      this.post({ type: "listen", mode: this.listen });
      this.post({ type: "play", frame });
      this.startFrame = frame;
      this.startTime = this.context.currentTime;
      this.reported = frame;
      this.playing = true;
    }

    seek(frame) {
      this.post({ type: "play", frame });
      this.startFrame = frame;
      this.startTime = this.context ? this.context.currentTime : 0;
    }

    // The frame at the playhead: the audio clock since the start, so the dot
    // moves smoothly between the processor's reports.
    frame() {
      if (!this.playing || !this.context) return this.reported;
      const f = this.startFrame + Math.round((this.context.currentTime - this.startTime) * this.clip.rateHz);
      return Math.min(this.clip.frames, f);
    }

    stop() {
      if (!this.playing) return;
      this.post({ type: "stop" });
      this.playing = false;
      if (this.context) this.context.suspend();
    }

    close() {
      this.stop();
      if (this.context) this.context.close();
      this.context = null;
      this.node = null;
      this.making = null;
    }
  }

  // Headphones are offered at the rates the module carries head responses
  // for (the preview plays at the clip's rate); at another the choice is
  // disabled and says why.
  Preview.offerHeadphones = function (select, module, rateHz) {
    const option = select.querySelector('option[value="headphones"]');
    if (!option) return;
    const rates = module.UTF8ToString(module._corv_headphone_rates()).split(" ").filter((r) => r).map(Number);
    const ok = rates.includes(rateHz);
    option.disabled = !ok;
    option.title = ok ? "" : "No headphone responses at " + rateHz + " Hz in this page (" +
                             (rates.length ? "it has them at " + rates.join(", ") + " Hz" : "none") + ")";
    if (!ok && select.value === "headphones") select.value = "active";
  };

  window.Corv = window.Corv || {};
  window.Corv.Preview = Preview;
})();
