// The editor page on a long clip, in headless Debian chromium, served by
// `corvantine edit`: how long the page's work for one edit takes (a level
// slider moved: the commit, the preview's new block, the path and the dot at
// the playhead), how long Play takes to start (the worklet made, the clip
// handed to it, the first quantum rendered), how soon the page is ready after
// its first byte, and the memory of the page's renderer process (the worklet's
// included).
//   node bench/web_long_clip_bench.mjs [TOOL] [MINUTES] [mono]   (default build/native/bin/corvantine, 60, stereo)
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, startEditor } from "./page_session.mjs";

const tool = path.resolve(process.argv[2] || "build/native/bin/corvantine");
const minutes = Number(process.argv[3] || 60);
const channels = process.argv[4] === "mono" ? 1 : 2;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "corv-long-bench-"));
const rate = 44100, frames = minutes * 60 * rate;

// 16-bit noise: ten seconds of it written over and over.
{
  const pieceFrames = 10 * rate, frameBytes = 2 * channels;
  const piece = Buffer.alloc(pieceFrames * frameBytes);
  let seed = 12345;
  for (let i = 0; i < pieceFrames * channels; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    piece.writeInt16LE(((seed >>> 16) & 0x3fff) - 0x2000, 2 * i);
  }
  const dataBytes = frames * frameBytes;
  const h = Buffer.alloc(44);
  h.write("RIFF", 0); h.writeUInt32LE(36 + dataBytes, 4); h.write("WAVEfmt ", 8);
  h.writeUInt32LE(16, 16); h.writeUInt16LE(1, 20); h.writeUInt16LE(channels, 22); h.writeUInt32LE(rate, 24);
  h.writeUInt32LE(rate * frameBytes, 28); h.writeUInt16LE(frameBytes, 32); h.writeUInt16LE(16, 34); h.write("data", 36);
  h.writeUInt32LE(dataBytes, 40);
  const fd = fs.openSync(path.join(scratch, "long.wav"), "w");
  fs.writeSync(fd, h);
  for (let left = frames; left > 0; left -= pieceFrames) fs.writeSync(fd, piece, 0, Math.min(left, pieceFrames) * frameBytes);
  fs.closeSync(fd);
}
fs.writeFileSync(path.join(scratch, "keys.txt"), "0s 0,0\n" + (minutes * 20) + "s 511,0\n" + (minutes * 40) + "s 255,255\n");
const made = spawn(tool, ["new", "bench.blk", "--clip", "long.wav", "--keyframes-file", "keys.txt", "--quiet"], { cwd: scratch });
await new Promise((resolve) => made.on("exit", resolve));

const { editor, url } = await startEditor(tool, scratch, "bench.blk", "long.wav");
const context = await launchBrowser(scratch);

// The memory of the page's renderer process (the largest of this browser's
// renderers), MB: resident, and of that what is its own (anonymous: the heaps,
// the module's memory, the clip's bytes; not the browser's shared libraries),
// and all of this browser's renderers together.
function rendererMb() {
  let best = { rss: 0, anon: 0 }, all = 0;
  for (const pid of fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (!cmd.includes("--type=renderer") || !cmd.includes(scratch)) continue;
      const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
      const rss = Number((status.match(/VmRSS:\s+(\d+)/) || [0, 0])[1]);
      const anon = Number((status.match(/RssAnon:\s+(\d+)/) || [0, 0])[1]);
      all += rss;
      if (rss > best.rss) best = { rss, anon };
    } catch { /* gone */ }
  }
  const mb = (kb) => Math.round(kb / 1024);
  return mb(best.rss) + " MB resident (" + mb(best.anon) + " MB its own; all renderers " + mb(all) + " MB)";
}

const page = await context.newPage();
await page.goto(url);
await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 300000 });
const load = await page.evaluate(() => ({ ready: window.corvPage.readyMs, timings: window.corvPage.timings,
  firstByte: performance.getEntriesByType("navigation")[0].responseStart }));
const afterLoad = rendererMb();

// One edit: a level slider's input event (the page commits and sends the
// block), then the dot's position at the playhead, which the page asks for on
// its next frame.
const edits = await page.evaluate(() => {
  const slider = document.querySelector('input[type="range"]');
  const p = window.corvPage, t = [];
  for (let i = 0; i < 40; i++) {
    const a = performance.now();
    slider.value = String(100 + (i % 2) * 300 + i);
    slider.dispatchEvent(new Event("input", { bubbles: true }));
    p.engine.positionAt(p.playhead);
    t.push(performance.now() - a);
  }
  t.sort((a, b) => a - b);
  return { median: t[20], max: t[39] };
});

// Play from the middle: from the call until the worklet reports its first frames.
const play = await page.evaluate(async (middle) => {
  const p = window.corvPage.preview;
  const a = performance.now();
  const first = new Promise((resolve) => {
    const old = p.message.bind(p);
    p.message = (m) => { old(m); if (m.type === "frame") resolve(performance.now()); };
  });
  await p.play(middle);
  const started = performance.now();
  const heard = await first;
  p.stop();
  return { call: started - a, firstReport: heard - a };
}, Math.floor(frames / 2));
const afterPlay = rendererMb();

console.log("a %d-minute 16-bit %s clip at %d Hz (%d MB)", minutes, channels === 1 ? "mono" : "stereo", rate,
  Math.round((frames * 2 * channels) / 1e6));
console.log("ready: %d ms from the navigation's start, %d ms after the page's first byte; %s", Math.round(load.ready),
  Math.round(load.ready - load.firstByte), JSON.stringify(load.timings));
console.log("one edit (ms): median %s, max %s", edits.median.toFixed(1), edits.max.toFixed(1));
console.log("Play from the middle: the call %s ms, the worklet's first report %s ms (1024 frames in)",
  play.call.toFixed(0), play.firstReport.toFixed(0));
console.log("the page's renderer: %s after loading, %s after Play", afterLoad, afterPlay);
await context.close();
editor.kill("SIGINT");
fs.rmSync(scratch, { recursive: true, force: true });
