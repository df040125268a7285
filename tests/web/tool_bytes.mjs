// The module in Debian's chromium against the tool itself, on WAV files and
// blocks the tool reads and writes: keyframes placed through the module equal
// `corvantine new --keyframes` with the same times; a clip's render through the
// module (the plug-in's buffers, or the float frames for 24-bit, float and
// 60 to 200 kHz) equals `corvantine render`; a file the tool refuses gets the
// tool's own words; the exports equal `corvantine automation`.
//
// Usage: node tool_bytes.mjs CORVANTINE ENGINE.js
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchChromium, openFiles } from "./chromium.mjs";
import { dataOf } from "./wav_files.mjs";

const [toolPath, engineFile] = process.argv.slice(2);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "corv-tool-bytes-"));
let passed = 0, failed = 0;

function tool(args, expectFail = false) {
  const r = spawnSync(toolPath, args, { cwd: scratch, maxBuffer: 1 << 28 });
  if (!expectFail && r.status !== 0) throw new Error("corvantine " + args.join(" ") + ": " + r.stderr);
  return r;
}

// A WAV file: `bits` 8, 16, 24 or 32 (float), the samples from a seeded sweep with noise.
function wav(name, { bits, channels, rate, frames, seed }) {
  const width = bits / 8, data = Buffer.alloc(frames * channels * width);
  let x = seed >>> 0, phase = 0;
  for (let i = 0; i < frames; i++) {
    phase += (2 * Math.PI * (200 + (6000 * i) / frames)) / rate;
    for (let c = 0; c < channels; c++) {
      x = (x ^ (x << 13)) >>> 0; x = (x ^ (x >>> 17)) >>> 0; x = (x ^ (x << 5)) >>> 0;
      const v = 0.7 * Math.sin(phase + c) + 0.2 * (x / 4294967296 - 0.5);
      const at = (i * channels + c) * width;
      if (bits === 8) data[at] = Math.max(0, Math.min(255, Math.round(128 + 127 * v)));
      else if (bits === 16) data.writeInt16LE(Math.round(32767 * v), at);
      else if (bits === 24) data.writeIntLE(Math.round(8388607 * v), at, 3);
      else data.writeFloatLE(v, at);
    }
  }
  const h = Buffer.alloc(44);
  h.write("RIFF", 0); h.writeUInt32LE(36 + data.length, 4); h.write("WAVEfmt ", 8);
  h.writeUInt32LE(16, 16); h.writeUInt16LE(bits === 32 ? 3 : 1, 20); h.writeUInt16LE(channels, 22);
  h.writeUInt32LE(rate, 24); h.writeUInt32LE(rate * channels * width, 28); h.writeUInt16LE(channels * width, 32);
  h.writeUInt16LE(bits, 34); h.write("data", 36); h.writeUInt32LE(data.length, 40);
  const file = Buffer.concat([h, data]);
  fs.writeFileSync(path.join(scratch, name), file);
  return file;
}


const clips = [
  { name: "s16-44k.wav", bits: 16, channels: 2, rate: 44100, frames: 30000, seed: 1 },
  { name: "s16-48k.wav", bits: 16, channels: 2, rate: 48000, frames: 20000, seed: 2 },
  { name: "m16-22k.wav", bits: 16, channels: 1, rate: 22050, frames: 15000, seed: 3 },
  { name: "s8-11k.wav", bits: 8, channels: 2, rate: 11025, frames: 9000, seed: 4 },
  { name: "m8-8k.wav", bits: 8, channels: 1, rate: 8000, frames: 7000, seed: 5 },
  { name: "s24-48k.wav", bits: 24, channels: 2, rate: 48000, frames: 12000, seed: 6 },
  { name: "f32-44k.wav", bits: 32, channels: 2, rate: 44100, frames: 12000, seed: 7 },
  { name: "m24-32k.wav", bits: 24, channels: 1, rate: 32000, frames: 9000, seed: 8 },
  { name: "s16-96k.wav", bits: 16, channels: 2, rate: 96000, frames: 40000, seed: 9 },
];
const files = {};
for (const c of clips) files[c.name] = wav(c.name, c).toString("base64");

// Keyframe sets, with the block options each case adds.
const keyframeCases = [
  "0s 0,0; 1.5s 511,0; 2.5s 511,0; 4s 255,255",
  "0 100,200",
  "0.1s 0,255\n0.2s 511,255\n0:00.3 255,0  # a comment",
  "250ms 10,10; 250ms 500,10; 0.4 500,250",
  "0s 0,0; 0.05s 511,0; 0.1s 0,0; 0.15s 511,255; 0.2s 0,255; 0.25s 255,128",
];
const jobs = [];
clips.forEach((c, i) => {
  const keys = keyframeCases[i % keyframeCases.length];
  const blk = `k${i}.blk`;
  const extra = i % 2 ? ["--encoder", "simple", "--levels", "1,0,-2,3,0,-1"] : ["--limit", "40", "--input", "right"];
  tool(["new", blk, "--clip", c.name, "--keyframes", keys, "--quiet", ...extra]);
  const out = `k${i}-out.wav`;
  tool(["render", c.name, out, "--settings", blk, "--quiet"]);
  // automation takes what the plug-ins' host buffers carry: 8 and 16-bit clips.
  const automates = c.bits <= 16;
  const sendcmd = automates ? tool(["automation", blk, "--clip", c.name, "--sendcmd", "-"]).stdout.toString() : null;
  const mlt = automates ? tool(["automation", blk, "--clip", c.name, "--mlt", "-", "--fps", "30000/1001"]).stdout.toString() : null;
  jobs.push({ clip: c.name, keys, extra, block: fs.readFileSync(path.join(scratch, blk)).toString("base64"),
              render: dataOf(fs.readFileSync(path.join(scratch, out))).toString("base64"), sendcmd, mlt });
});

// Files the tool refuses, and its words for each.
const bad = {
  "not-wav.wav": Buffer.from("this is no WAV file at all, just text"),
  "six.wav": (() => { const f = wav("six.wav", { bits: 16, channels: 6, rate: 48000, frames: 100, seed: 1 }); return f; })(),
  "short.wav": wav("short.wav", { bits: 16, channels: 2, rate: 44100, frames: 1000, seed: 1 }).subarray(0, 30),
};
const refusals = [];
for (const [name, bytes] of Object.entries(bad)) {
  fs.writeFileSync(path.join(scratch, name), bytes);
  const r = tool(["render", name, "out-bad.wav"], true);
  const line = r.stderr.toString().split("\n")[0];
  refusals.push({ name, bytes: Buffer.from(bytes).toString("base64"), words: line.replace(/^corvantine: /, "") });
}

const { context, close } = await launchChromium();
try {
  const { page, errors } = await openFiles(context, {
    "index.html": "<!doctype html><meta charset=utf-8><title>tool</title><script src=corvantine-engine.js></script>",
    "corvantine-engine.js": fs.readFileSync(engineFile),
  });
  const results = await page.evaluate(async ({ files, jobs, refusals }) => {
    const M = await CorvEngine();
    const bytesOf = (b64) => Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const withBytes = (bytes, fn) => { const p = M._corv_alloc(bytes.length + 1); M.HEAPU8.set(bytes, p); try { return fn(p, bytes.length); } finally { M._corv_free(p); } };
    const withText = (s, fn) => { const n = M.lengthBytesUTF8(s) + 1, p = M._corv_alloc(n); M.stringToUTF8(s, p, n); try { return fn(p); } finally { M._corv_free(p); } };
    const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
    const out = [];
    for (const job of jobs) {
      const clip = withBytes(bytesOf(files[job.clip]), (p, n) => M._corv_clip_open(p, n));
      const problem = M.UTF8ToString(M._corv_clip_problem(clip));
      if (problem) { out.push({ name: job.clip, ok: false, why: "refused: " + problem }); continue; }
      const e = M._corv_editor_new(M._corv_clip_length_bytes(clip), M._corv_clip_format_flags(clip), M._corv_clip_rate(clip));
      // The block options of the case, through the controls.
      const x = job.extra;
      for (let i = 0; i < x.length; i += 2) {
        if (x[i] === "--encoder") M._corv_editor_set_encoder(e, 1);
        if (x[i] === "--limit") M._corv_editor_set_limit_percent(e, Number(x[i + 1]));
        if (x[i] === "--input") M._corv_editor_set_input(e, 1);
        if (x[i] === "--levels") x[i + 1].split(",").forEach((db, level) => M._corv_editor_set_level(e, level, M._corv_level_position_for_db(Number(db))));
      }
      const why = withText(job.keys, (p) => M.UTF8ToString(M._corv_editor_set_keyframes(e, p)));
      const blockPtr = M._corv_editor_commit(e);
      const block = M.HEAPU8.slice(blockPtr, blockPtr + 16384);
      out.push({ name: job.clip + ": keyframes '" + job.keys.replace(/\n/g, "; ") + "' give `new --keyframes`'s block",
                 ok: !why && same(block, bytesOf(job.block)), why });
      // The tool's block rendered through the module, as `render --settings`.
      const r = withBytes(bytesOf(job.block), (b) => M._corv_render_new_clip(clip, b, 16384, 0));
      const chunks = [];
      let total = 0;
      for (let n; (n = M._corv_render_next(r)) > 0;) {
        const bytesPerFrame = M._corv_clip_float_frames(clip) ? 2 * (M._corv_clip_bits(clip) / 8) : (M._corv_clip_format_flags(clip) & 0x200 ? 4 : 2);
        const p = M._corv_render_output(r);
        chunks.push(M.HEAPU8.slice(p, p + n * bytesPerFrame));
        total += n * bytesPerFrame;
      }
      const rendered = new Uint8Array(total);
      let at = 0;
      for (const c of chunks) { rendered.set(c, at); at += c.length; }
      M._corv_render_free(r);
      out.push({ name: job.clip + ": the render equals `corvantine render`" +
                 (M._corv_clip_float_frames(clip) ? " (float frames)" : ""), ok: same(rendered, bytesOf(job.render)) });
      // The exports of the tool's block, opened in the editor, as `automation` writes them.
      if (job.sendcmd === null) { M._corv_editor_free(e); M._corv_clip_free(clip); continue; }
      const opened = withBytes(bytesOf(job.block), (p, n) => M.UTF8ToString(M._corv_editor_open(e, p, n)));
      M._corv_editor_commit(e);
      const sendcmd = withText("", (p) => M.UTF8ToString(M._corv_editor_export_sendcmd(e, 0, p, M._corv_clip_channels(clip))));
      const mlt = M.UTF8ToString(M._corv_editor_export_mlt(e, 30000, 1001));
      out.push({ name: job.clip + ": the asendcmd script and MLT keyframes equal `corvantine automation`",
                 ok: !opened && sendcmd === job.sendcmd && mlt === job.mlt });
      M._corv_editor_free(e);
      M._corv_clip_free(clip);
    }
    for (const bad of refusals) {
      const clip = withBytes(bytesOf(bad.bytes), (p, n) => M._corv_clip_open(p, n));
      const problem = M.UTF8ToString(M._corv_clip_problem(clip));
      M._corv_clip_free(clip);
      out.push({ name: bad.name + " is refused in the tool's words", ok: bad.name + ": " + problem === bad.words,
                 why: "module: '" + problem + "', tool: '" + bad.words + "'" });
    }
    return out;
  }, { files, jobs, refusals });
  for (const r of results) {
    if (r.ok) passed++; else failed++;
    console.log((r.ok ? "ok: " : "FAILED: ") + r.name + (r.ok || !r.why ? "" : " (" + r.why + ")"));
  }
  if (errors.length) { failed++; console.log("FAILED: console errors: " + errors.join("; ")); }
} finally {
  await close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
