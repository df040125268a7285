// The preview's processor (editor/web/worklet.js) in Debian's chromium: the
// module instantiated inside the AudioWorklet renders a WAV file in render
// quanta, and the bytes it wrote equal `corvantine render` of the same block:
// a 16-bit clip through the plug-in's buffers, a 24-bit one through the float
// frames, and again after a seek back to the top (Play from the start twice).
//
// Usage: node worklet_test.mjs CORVANTINE ENGINE.js WORKLET.js
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchChromium, openFiles } from "./chromium.mjs";
import { dataOf } from "./wav_files.mjs";

const [toolPath, engineFile, workletFile] = process.argv.slice(2);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "corv-worklet-"));
const run = (args) => {
  const r = spawnSync(toolPath, args, { cwd: scratch, maxBuffer: 1 << 26 });
  if (r.status !== 0) throw new Error("corvantine " + args.join(" ") + ": " + r.stderr);
  return r.stdout;
};
const sox = (args) => {
  const r = spawnSync("sox", args, { cwd: scratch });
  if (r.status !== 0) throw new Error("sox " + args.join(" ") + ": " + r.stderr);
};

const CAPTURE = 6000;
const cases = [];
for (const [name, bits] of [["tone16.wav", 16], ["tone24.wav", 24]]) {
  sox(["-n", "-r", "48000", "-b", String(bits), "-c", "2", name, "synth", "1", "sine", "300-3000", "sine", "550"]);
  run(["new", name + ".blk", "--clip", name, "--path", "0,0 511,0 255,255", "--levels", "0,1,-1,2,0,0", "--quiet"]);
  run(["render", name, name + ".out.wav", "--settings", name + ".blk", "--quiet"]);
  const want = dataOf(fs.readFileSync(path.join(scratch, name + ".out.wav")));
  cases.push({ name, wav: fs.readFileSync(path.join(scratch, name)).toString("base64"),
               block: fs.readFileSync(path.join(scratch, name + ".blk")).toString("base64"),
               want: want.subarray(0, CAPTURE * 2 * (bits / 8)).toString("base64") });
}

let passed = 0, failed = 0;
const { context, close } = await launchChromium();
try {
  const { page, errors } = await openFiles(context, {
    "index.html": "<!doctype html><meta charset=utf-8><title>worklet</title>",
    "processor.js": fs.readFileSync(engineFile, "utf8") + "\n" + fs.readFileSync(workletFile, "utf8"),
  });
  const results = await page.evaluate(async ({ cases, capture }) => {
    const bytesOf = (b64) => Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const out = [];
    // As the page loads it: the module's text and the processor's in one data address.
    const source = await (await fetch("processor.js")).text();
    const url = "data:text/javascript;charset=utf-8," + encodeURIComponent(source);
    for (const c of cases) {
      const ctx = new AudioContext({ sampleRate: 48000 });
      await ctx.audioWorklet.addModule(url);
      const node = new AudioWorkletNode(ctx, "corvantine-render", { numberOfInputs: 0, outputChannelCount: [2] });
      node.connect(ctx.destination);
      const inbox = [];
      let wake = null;
      node.port.onmessage = (ev) => { inbox.push(ev.data); if (wake) wake(); };
      const next = async (type, ms = 10000) => {
        const end = Date.now() + ms;
        for (;;) {
          const i = inbox.findIndex((m) => m.type === type || m.type === "error");
          if (i >= 0) { const m = inbox.splice(i, 1)[0]; if (m.type === "error") throw new Error(m.message); return m; }
          if (Date.now() > end) throw new Error("no '" + type + "' from the processor");
          await new Promise((r) => { wake = r; setTimeout(r, 50); });
        }
      };
      await ctx.resume();
      await next("ready");
      node.port.postMessage({ type: "clip", wav: bytesOf(c.wav) });
      node.port.postMessage({ type: "block", block: bytesOf(c.block) });
      const want = bytesOf(c.want);
      const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
      for (const round of ["Play", "Play from the top again"]) {
        // Armed before Play: messages reach the processor between render quanta.
        node.port.postMessage({ type: "capture", frames: capture });
        node.port.postMessage({ type: "play", frame: 0 });
        const got = await next("captured");
        out.push({ name: `${c.name}: ${round}: the processor's ${capture} frames from frame ${got.startFrame} equal corvantine render`,
                   ok: got.startFrame === 0 && same(got.bytes, want) });
        node.port.postMessage({ type: "stop" });
      }
      await ctx.close();
    }
    return out;
  }, { cases, capture: CAPTURE });
  for (const r of results) {
    if (r.ok) passed++; else failed++;
    console.log((r.ok ? "ok: " : "FAILED: ") + r.name);
  }
  if (errors.length) { failed++; console.log("FAILED: console errors: " + errors.join("; ")); }
} finally {
  await close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
