// The editor page's two speed figures, measured in headless Debian chromium:
// how soon the page is ready (the module compiled, the clip's header read, the
// page drawn; the waveform fills in as the clip streams) for a 10-minute clip
// served by `corvantine edit`, and how
// long one redraw of the pan field takes with an 1100-point path.
//   node bench/web_page_bench.mjs [TOOL]   (default build/native/bin/corvantine)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { launchBrowser, startEditor } from "./page_session.mjs";

const tool = path.resolve(process.argv[2] || "build/native/bin/corvantine");
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "corv-page-bench-"));
const rate = 44100, frames = 600 * rate;

// Ten minutes of 16-bit stereo noise, 106 MB.
const data = Buffer.alloc(frames * 4);
let seed = 12345;
for (let i = 0; i < frames * 2; i++) {
  seed = (seed * 1103515245 + 12345) >>> 0;
  data.writeInt16LE(((seed >>> 16) & 0x3fff) - 0x2000, 2 * i);
}
const h = Buffer.alloc(44);
h.write("RIFF", 0); h.writeUInt32LE(36 + data.length, 4); h.write("WAVEfmt ", 8);
h.writeUInt32LE(16, 16); h.writeUInt16LE(1, 20); h.writeUInt16LE(2, 22); h.writeUInt32LE(rate, 24);
h.writeUInt32LE(rate * 4, 28); h.writeUInt16LE(4, 32); h.writeUInt16LE(16, 34); h.write("data", 36);
h.writeUInt32LE(data.length, 40);
fs.writeFileSync(path.join(scratch, "long.wav"), Buffer.concat([h, data]));

const { editor, url } = await startEditor(tool, scratch, "bench.blk", "long.wav");
const context = await launchBrowser(scratch);
const ready = [];
let draw = null;
let page = null;
// Each load in a new tab. Its time from the navigation's start includes the
// browser starting a renderer process before the page's first byte arrives,
// which is no part of the page: both are printed.
for (let run = 0; run < 3; run++) {
  if (page) await page.close();
  page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 30000 });
  const t = await page.evaluate(() => ({ ready: window.corvPage.readyMs, timings: window.corvPage.timings,
    firstByte: performance.getEntriesByType("navigation")[0].responseStart }));
  ready.push(t);
  console.log("load %d: first byte at %d ms, then %s", run + 1, Math.round(t.firstByte), JSON.stringify(t.timings));
}
// An 1100-point drawing through the page's own pointer handling, then redraws
// timed with a one-pixel read, which waits for the canvas to be painted.
draw = await page.evaluate(() => {
  const canvas = document.getElementById("field");
  const r = canvas.getBoundingClientRect(), s = r.width / 305;
  const ev = (type, px, py) => canvas.dispatchEvent(new PointerEvent(type, {
    clientX: r.left + (px + 0.5) * s, clientY: r.top + (py + 0.5) * s, button: 0, buttons: 1,
    pointerId: 1, bubbles: true }));
  ev("pointerdown", 30, 30);
  for (let i = 0; i < 1200; i++) ev("pointermove", 30 + (i * 7) % 250, 30 + Math.floor(i / 5) % 250);
  ev("pointerup", 30, 30);
  const f = window.corvPage.field, ctx = f.ctx, t = [];
  for (let i = 0; i < 300; i++) {
    const a = performance.now();
    f.draw();
    ctx.getImageData(0, 0, 1, 1);
    t.push(performance.now() - a);
  }
  t.sort((a, b) => a - b);
  return { points: f.path.length / 2, median: t[150], p95: t[285], max: t[299] };
});
await page.close();
console.log("ready for a 10-minute clip, ms from the navigation's start:", ready.map((t) => t.ready.toFixed(0)).join(" "),
  "; from the page's first byte:", ready.map((t) => (t.ready - t.firstByte).toFixed(0)).join(" "));
console.log("field redraw with %d points (ms): median %s, 95th %s, max %s", draw.points, draw.median.toFixed(2),
  draw.p95.toFixed(2), draw.max.toFixed(2));
await context.close();
editor.kill("SIGINT");
fs.rmSync(scratch, { recursive: true, force: true });
