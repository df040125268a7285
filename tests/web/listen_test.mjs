// What Listen plays, in Debian's chromium: the preview's processor
// (editor/web/worklet.js) with the module inside the AudioWorklet, a clip
// rendered as `corvantine render` renders it, heard in each Listen mode. The
// meters' reports (each speaker's RMS over the frames just played) equal the
// RMS of the tool's own decode over the same frames: Lt, Rt of the render; L,
// R, C, S of `decode --passive`; the six speakers of `decode` (behind by the
// decoder's lag). On headphones what is heard equals `decode --headphones`
// within float rounding (the page's responses were read from the same set at
// build time; the convolution's partition differs), and on speakers the
// tool's decode folded to two.
//
// Usage: node listen_test.mjs CORVANTINE ENGINE.js WORKLET.js
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchChromium, openFiles } from "./chromium.mjs";
import { dataOf } from "./wav_files.mjs";

const [toolPath, engineFile, workletFile] = process.argv.slice(2);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "corv-listen-"));
const run = (tool, args) => {
  const r = spawnSync(tool, args, { cwd: scratch, maxBuffer: 1 << 26 });
  if (r.status !== 0) throw new Error(tool + " " + args.join(" ") + ": " + r.stderr);
};
const read = (name) => fs.readFileSync(path.join(scratch, name));
// A file's channels as float arrays: 16-bit as the decoder reads it (over 32768), float as it is.
function channelsOf(name, channels, bits) {
  const data = dataOf(read(name));
  const frames = data.length / (channels * bits / 8);
  const out = Array.from({ length: channels }, () => new Float64Array(frames));
  for (let i = 0; i < frames; ++i)
    for (let c = 0; c < channels; ++c)
      out[c][i] = bits === 16 ? data.readInt16LE(2 * (i * channels + c)) / 32768 : data.readFloatLE(4 * (i * channels + c));
  return out;
}
const rms = (x, from, to) => {
  let sum = 0;
  for (let i = from; i < to; ++i) sum += i >= 0 && i < x.length ? x[i] * x[i] : 0;
  return Math.sqrt(sum / (to - from));
};

// At a rate: a sweep and a tone whose path walks from front left to front
// right to the surround, rendered, and the tool's three decodes of it.
function toolAt(rate) {
  const name = (what) => `${what}-${rate}.wav`;
  run("sox", ["-n", "-r", String(rate), "-b", "16", "-c", "2", name("clip"), "synth", "1", "sine", "200-4000", "sine", "550"]);
  run(toolPath, ["new", `clip-${rate}.blk`, "--clip", name("clip"), "--path", "0,0 511,0 255,255", "--quiet"]);
  run(toolPath, ["render", name("clip"), name("ltrt"), "--settings", `clip-${rate}.blk`, "--quiet"]);
  run(toolPath, ["decode", name("ltrt"), name("passive"), "--passive", "--quiet"]);
  run(toolPath, ["decode", name("ltrt"), name("active"), "--quiet"]);
  run(toolPath, ["decode", name("ltrt"), name("phones"), "--headphones", "--quiet"]);
  const active = channelsOf(name("active"), 6, 32);
  // The active decode heard on two outputs: the centre at -3 dB in both, each surround on its side.
  const [FL, FR, FC, , BL, BR] = active;
  return { rate, wav: read(name("clip")).toString("base64"), block: read(`clip-${rate}.blk`).toString("base64"),
           ltrt: channelsOf(name("ltrt"), 2, 16), passive: channelsOf(name("passive"), 4, 16), active,
           phones: channelsOf(name("phones"), 2, 32),
           folded: [FL.map((v, i) => v + 0.7071 * FC[i] + BL[i]), FR.map((v, i) => v + 0.7071 * FC[i] + BR[i])] };
}
const at48 = toolAt(48000), at44 = toolAt(44100);
const LAG = 1024;  // the active decoder's lag at 44.1 and 48 kHz: its transform's frame
const EAR_BLOCK = 128;  // the page's convolution lags one render quantum more
const SPEAKERS = ["L", "R", "C", "LFE", "Ls", "Rs"];
const headphones = (t) => ({ mode: "headphones", t, labels: SPEAKERS, feeds: t.active, lag: LAG, tol: 1e-6,
                             heard: t.phones, heardLag: LAG + EAR_BLOCK, heardName: "corvantine decode --headphones" });
const modes = [
  // mode, the tool's files at a rate, the meters' labels, each meter's signal
  // in those files, its lag behind the render, the meters' largest relative
  // difference allowed; what is heard, where it is held to a file
  { mode: "ltrt", t: at48, labels: ["Lt", "Rt"], feeds: at48.ltrt, lag: 0, tol: 1e-6 },
  // The passive file is 16-bit: its RMS is the float decode's within its steps.
  { mode: "passive", t: at48, labels: ["L", "R", "C", "S"], feeds: at48.passive, lag: 0, tol: 1e-3 },
  { mode: "active", t: at48, labels: SPEAKERS, feeds: at48.active, lag: LAG, tol: 1e-6,
    heard: at48.folded, heardLag: LAG, heardName: "the tool's decode folded to two" },
  headphones(at48),
  headphones(at44),
];
const HEARD = 16384, REPORTS = 24;

let passed = 0, failed = 0;
const check = (ok, name, detail = "") => {
  if (ok) passed++; else failed++;
  console.log((ok ? "ok: " : "FAILED: ") + name + (ok || !detail ? "" : ": " + detail));
};
const { context, close } = await launchChromium();
try {
  const { page, errors } = await openFiles(context, {
    "index.html": "<!doctype html><meta charset=utf-8><title>listen</title>",
    "processor.js": fs.readFileSync(engineFile, "utf8") + "\n" + fs.readFileSync(workletFile, "utf8"),
  });
  const results = await page.evaluate(async ({ modes, heardFrames, reports }) => {
    const bytesOf = (b64) => Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const source = await (await fetch("processor.js")).text();
    const url = "data:text/javascript;charset=utf-8," + encodeURIComponent(source);
    const out = [];
    for (const { mode, rate, wav, block } of modes) {
      const ctx = new AudioContext({ sampleRate: rate });
      await ctx.audioWorklet.addModule(url);
      const node = new AudioWorkletNode(ctx, "corvantine-render", { numberOfInputs: 0, outputChannelCount: [2] });
      node.connect(ctx.destination);
      const inbox = [];
      node.port.onmessage = (ev) => inbox.push(ev.data);
      const meters = [];
      let heard = null, ready = false;
      await ctx.resume();
      const end = Date.now() + 20000;
      let started = false;
      while (Date.now() < end && (meters.length < reports || !heard)) {
        while (inbox.length) {
          const m = inbox.shift();
          if (m.type === "error") throw new Error(mode + ": " + m.message);
          if (m.type === "ready") ready = true;
          if (m.type === "frame") meters.push({ frame: m.frame, labels: m.levels.map((l) => l.name), rms: m.levels.map((l) => l.rms) });
          if (m.type === "captured") heard = { startFrame: m.startFrame, floats: Array.from(new Float32Array(m.bytes.buffer)) };
        }
        if (ready && !started) {
          started = true;
          node.port.postMessage({ type: "clip", wav: bytesOf(wav) });
          node.port.postMessage({ type: "block", block: bytesOf(block) });
          node.port.postMessage({ type: "listen", mode });
          node.port.postMessage({ type: "capture", frames: heardFrames, heard: true });
          node.port.postMessage({ type: "play", frame: 0 });
        }
        await new Promise((r) => setTimeout(r, 20));
      }
      await ctx.close();
      out.push({ mode, meters, heard });
    }
    return out;
  }, { modes: modes.map((m) => ({ mode: m.mode, rate: m.t.rate, wav: m.t.wav, block: m.t.block })),
       heardFrames: HEARD, reports: REPORTS });

  results.forEach((got, index) => {
    const want = modes[index];
    got.mode += " at " + want.t.rate + " Hz";
    check(got.meters.length >= REPORTS && got.meters.every((r) => r.labels.join(" ") === want.labels.join(" ")),
          `${got.mode}: the meters are ${want.labels.join(", ")}`, JSON.stringify(got.meters[0]));
    // Each report's window: the frames since the last report, as the render played them.
    let worst = 0, where = "";
    for (let k = 1; k < got.meters.length; ++k) {
      const { frame, rms: levels } = got.meters[k], from = got.meters[k - 1].frame;
      levels.forEach((level, c) => {
        const expect = rms(want.feeds[c], from - want.lag, frame - want.lag);
        const off = Math.abs(level - expect) / Math.max(expect, 1e-3);
        if (off > worst) { worst = off; where = `${want.labels[c]} over ${from}..${frame}: ${level} against ${expect}`; }
      });
    }
    check(got.meters.length > 1 && worst <= want.tol, `${got.mode}: each meter is the RMS of the tool's ${want.labels.length}-channel output over the frames it reports ` +
          `(largest relative difference ${worst.toExponential(2)})`, where);
    if (want.heard) {
      const h = got.heard;
      let peak = 0, diff = 0;
      // From the lag on: the tool's file starts where the decoder's first frames have come through.
      for (let i = want.heardLag; i < HEARD; ++i)
        for (let c = 0; c < 2; ++c) {
          const expect = want.heard[c][h.startFrame + i - want.heardLag];
          peak = Math.max(peak, Math.abs(expect));
          diff = Math.max(diff, Math.abs(h.floats[2 * i + c] - expect));
        }
      check(h.startFrame === 0 && peak > 0.05 && diff <= 1e-5 * Math.max(1, peak),
            `${got.mode}: the frames heard equal ${want.heardName}, ${want.heardLag} frames later (largest difference ${diff.toExponential(2)}, peak ${peak.toFixed(3)})`);
    }
  });
  if (errors.length) check(false, "no console errors", errors.join("; "));
} finally {
  await close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
