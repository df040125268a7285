// The editor page in Debian's chromium, headless, as a person uses it: opened
// from `corvantine edit --no-open`, a path drawn with the mouse, keyframes set
// on the timeline, every control moved, played through the AudioWorklet,
// saved, and read back with `corvantine show --json`; Cancel and a closed tab
// write nothing; the page opened from disk refuses a bad WAV with the tool's
// own words. Every control is found by its accessible name.
//
// Usage: node editor_page.mjs TOOL EDITOR.html
import { chromium } from "playwright-core";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { cases, check } from "./chromium.mjs";

const TOOL = path.resolve(process.argv[2]);
const PAGE_FILE = path.resolve(process.argv[3]);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "corv-page-"));
const RATE = 44100;
const FRAMES = 2 * RATE;

// A two-second 16-bit stereo clip: a tone on the left, a slower one on the right.
function writeClip(file, frames, rate) {
  const data = Buffer.alloc(frames * 4);
  for (let n = 0; n < frames; n++) {
    data.writeInt16LE(Math.round(12000 * Math.sin((2 * Math.PI * 440 * n) / rate)), 4 * n);
    data.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * 110 * n) / rate)), 4 * n + 2);
  }
  const h = Buffer.alloc(44);
  h.write("RIFF", 0);
  h.writeUInt32LE(36 + data.length, 4);
  h.write("WAVEfmt ", 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(2, 22);
  h.writeUInt32LE(rate, 24);
  h.writeUInt32LE(rate * 4, 28);
  h.writeUInt16LE(4, 32);
  h.writeUInt16LE(16, 34);
  h.write("data", 36);
  h.writeUInt32LE(data.length, 40);
  fs.writeFileSync(file, Buffer.concat([h, data]));
}

function tool(...args) {
  const r = spawnSync(TOOL, args, { cwd: scratch, encoding: "utf8" });
  if (r.status !== 0) throw new Error("corvantine " + args.join(" ") + ": " + r.stderr);
  return r.stdout;
}

function toolBytes(...args) {
  const r = spawnSync(TOOL, args, { cwd: scratch });
  if (r.status !== 0) throw new Error("corvantine " + args.join(" ") + ": " + r.stderr);
  return r.stdout;
}

// Every editor started, so that a case that fails before its editor ends does
// not leave a server running after the test.
const editors = [];
process.on("exit", () => {
  for (const p of editors) if (p.exitCode === null && p.signalCode === null) p.kill("SIGKILL");
});

// `corvantine edit BLOCK ... --no-open`: the address it prints and the process.
async function startEditor(...args) {
  const proc = spawn(TOOL, ["edit", ...args, "--no-open"], { cwd: scratch, stdio: ["ignore", "pipe", "pipe"] });
  editors.push(proc);
  let out = "", err = "";
  proc.stderr.on("data", (d) => { err += d; });
  const url = await new Promise((resolve, reject) => {
    proc.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\//);
      if (m) resolve(m[0]);
    });
    proc.on("exit", (code) => reject(new Error("edit ended (" + code + "): " + err)));
  });
  const exited = new Promise((resolve) => proc.on("exit", (code, signal) => resolve({ code, signal })));
  return { proc, url, exited, output: () => out };
}

async function withTimeout(promise, ms, what) {
  let timer;
  const t = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(what + ": no end in " + ms + " ms")), ms); });
  try { return await Promise.race([promise, t]); } finally { clearTimeout(timer); }
}

async function launch() {
  const flags = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
  const root = process.getuid && process.getuid() === 0;
  // A fresh profile each run; the sandbox is left on unless running as root.
  return chromium.launchPersistentContext(fs.mkdtempSync(path.join(scratch, "profile-")), {
    executablePath: "/usr/bin/chromium", headless: true, args: flags, chromiumSandbox: !root,
    viewport: { width: 1280, height: 960 }, acceptDownloads: true,
  });
}

// A page with its console watched: any error is a failure of the case.
async function openPage(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready, null, { timeout: 15000 });
  assert.equal(await page.evaluate(() => document.body.dataset.ready), "1",
    "the page is ready: " + (await page.locator("#message").textContent()));
  return { page, errors };
}

// Mouse positions (CSS pixels) for the dialog's client pixels of the field.
async function fieldMapper(page) {
  const box = await page.getByRole("application", { name: "Pan field" }).boundingBox();
  const scale = box.width / 305;
  return (px, py) => [box.x + (px + 0.5) * scale, box.y + (py + 0.5) * scale];
}

// The dialog's recording of a press and moves: the press clamped to the
// field (23..280, 27..284) and recorded twice, as the cursor placed on it
// reports a move there; moves confined to x 23..279, y 27..283.
function recorded(press, moves) {
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const pos = (px, py) => [clamp((px - 23) * 2, 0, 511), clamp(py - 27, 0, 255)];
  const p0 = pos(clamp(press[0], 23, 279), clamp(press[1], 27, 283));
  return [p0, p0, ...moves.map(([x, y]) => pos(clamp(x, 23, 279), clamp(y, 27, 283)))];
}


const clipFile = path.join(scratch, "clip.wav");
writeClip(clipFile, FRAMES, RATE);
const context = await launch();

await check("a drawn path saves the bytes OK lays out for the same points", async () => {
  const ed = await startEditor("drawn.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  const at = await fieldMapper(page);
  const press = [60, 50];
  const moves = [];
  for (let i = 1; i <= 80; i++) moves.push([60 + 2 * i, 50 + Math.round(100 * Math.sin(i / 12) ** 2)]);
  moves.push([400, 400]);  // past the field: the confinement holds it at the edge
  await page.mouse.move(...at(...press));
  await page.mouse.down();
  for (const m of moves) await page.mouse.move(...at(...m));
  await page.mouse.up();
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.waitForFunction(() => /saved/.test(document.getElementById("status").textContent));
  const saved = fs.readFileSync(path.join(scratch, "drawn.blk"));
  const points = recorded(press, moves).map(([x, y]) => x + "," + y).join(" ");
  tool("new", "drawn-native.blk", "--clip", "clip.wav", "--path", points, "--held-points", "--quiet");
  assert.ok(saved.equals(fs.readFileSync(path.join(scratch, "drawn-native.blk"))), "block bytes differ");
  await page.getByRole("button", { name: "Done" }).click();
  const end = await withTimeout(ed.exited, 10000, "Done");
  assert.equal(end.code, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

await check("keyframes set on the timeline save as --keyframes writes them", async () => {
  const ed = await startEditor("keys.blk", "--clip", "clip.wav", "--fps", "30000/1001");
  const { page, errors } = await openPage(context, ed.url);
  const at = await fieldMapper(page);
  const timeline = page.getByRole("slider", { name: "Playhead" });
  const tbox = await timeline.boundingBox();
  const seekTo = (fraction) => timeline.click({ position: { x: fraction * tbox.width, y: tbox.height / 2 } });
  await page.getByLabel("Set keyframe").check();
  for (const [fraction, px, py] of [[0.1, 30, 40], [0.5, 270, 40], [0.7, 150, 200], [0.9, 150, 280]]) {
    await seekTo(fraction);
    await page.mouse.click(...at(px, py));
  }
  const keyList = page.getByLabel("Keyframes");
  assert.equal(await keyList.locator("option").count(), 4);
  // Drag the second keyframe from 0.5 to 0.3 of the clip, then delete the last.
  await page.mouse.move(tbox.x + 0.5 * tbox.width, tbox.y + 10);
  await page.mouse.down();
  await page.mouse.move(tbox.x + 0.4 * tbox.width, tbox.y + 10);
  await page.mouse.move(tbox.x + 0.3 * tbox.width, tbox.y + 10);
  await page.mouse.up();
  await keyList.selectOption({ index: 3 });
  await page.getByRole("button", { name: "Delete keyframe" }).click();
  assert.equal(await keyList.locator("option").count(), 3);
  const text = await page.evaluate(() => window.corvPage.keyframeText());
  const frames = text.split("\n").map((l) => Math.round(parseFloat(l) * RATE));
  assert.ok(frames[1] < frames[2], "the dragged keyframe moved before the third: " + text);
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.waitForFunction(() => /saved/.test(document.getElementById("status").textContent));
  tool("new", "keys-native.blk", "--clip", "clip.wav", "--keyframes", text, "--quiet");
  assert.ok(fs.readFileSync(path.join(scratch, "keys.blk")).equals(fs.readFileSync(path.join(scratch, "keys-native.blk"))),
    "keyframe block bytes differ");
  // The exports, as the tool writes them for the saved block.
  const exported = async (name) => {
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name }).click();
    return fs.readFileSync(await (await download).path());
  };
  assert.ok((await exported("Export block")).equals(fs.readFileSync(path.join(scratch, "keys.blk"))), "Export block");
  assert.equal((await exported("Export keyframes")).toString(), text + "\n");
  assert.equal((await exported("Export asendcmd")).toString(),
    tool("automation", "keys.blk", "--clip", "clip.wav", "--sendcmd", "-"));
  assert.equal((await exported("Export MLT")).toString(),
    tool("automation", "keys.blk", "--clip", "clip.wav", "--mlt", "-", "--sendcmd", "/dev/null", "--fps", "30000/1001"));
  // Opened again, the page has the keyframes back from the block, as show --json reads them,
  // at the frames they were set at; saved untouched, the block keeps its bytes.
  const saved = fs.readFileSync(path.join(scratch, "keys.blk"));
  const again = await openPage(context, ed.url);
  const shown = JSON.parse(tool("show", "keys.blk", "--json"));
  const reread = await again.page.evaluate(() => window.corvPage.keyframes);
  assert.deepEqual(reread.map((k) => [k.frame, k.x, k.y]), shown.keyframes.map((k) => [k.frame, k.x, k.y]));
  assert.deepEqual(reread.map((k) => k.frame), frames);
  assert.equal(shown.keyframesExact, true);
  assert.equal(await again.page.getByLabel("Keyframes").locator("option").count(), 3);
  await again.page.getByRole("button", { name: "Save", exact: true }).click();
  await again.page.waitForFunction(() => /saved/.test(document.getElementById("status").textContent));
  assert.ok(fs.readFileSync(path.join(scratch, "keys.blk")).equals(saved), "an untouched Save rewrote the path");
  await again.page.getByRole("button", { name: "Cancel" }).click();
  await withTimeout(ed.exited, 10000, "Cancel");
  assert.deepEqual(errors, []);
  assert.deepEqual(again.errors, []);
  await again.page.close();
  await page.close();
});

await check("every control of the dialog, saved and read back with show --json", async () => {
  const ed = await startEditor("controls.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  await page.getByLabel("Gang").check();
  await page.getByRole("slider", { name: "S", exact: true }).fill("0");       // gang: L, C, R, S together
  await page.getByRole("slider", { name: "Rt", exact: true }).fill("300");    // gang: Lt with it
  await page.getByLabel("Gang").uncheck();
  await page.getByRole("slider", { name: "C", exact: true }).fill("500");     // alone
  await page.getByRole("slider", { name: "Surround limit" }).fill("128");
  await page.getByLabel("Start delay (ms)").fill("100");
  await page.getByLabel("End delay (ms)").fill("50");
  await page.getByLabel("Encoder").selectOption({ label: "Simple" });
  await page.getByLabel("Right", { exact: true }).check();
  await page.getByLabel("Bypass").check();
  assert.equal(await page.locator("#limit-percent").textContent(), "50 %");
  const at = await fieldMapper(page);
  await page.mouse.move(...at(30, 30));
  await page.mouse.down();
  await page.mouse.move(...at(200, 200));
  await page.mouse.up();
  await page.getByRole("button", { name: "Done" }).click();
  assert.equal((await withTimeout(ed.exited, 10000, "Done")).code, 0);
  const b = JSON.parse(tool("show", "controls.blk", "--json"));
  assert.deepEqual(b.levels.map((l) => l.slider), [0, 500, 0, 0, 300, 300]);
  assert.equal(b.limitPercent, 50);
  assert.equal(b.surroundLimit, 127);
  assert.equal(b.startDelayMs, 100);
  assert.equal(b.endDelayMs, 50);
  assert.equal(b.encoderMode, 1);
  assert.equal(b.inputChannel, 1);
  assert.equal(b.bypass, 1);
  assert.equal(b.gang, 0);
  assert.equal(b.pointCount, 3);
  assert.deepEqual(errors, []);
  await page.close();
});

await check("Play renders the native bytes in the worklet and the dot follows the path", async () => {
  tool("new", "play.blk", "--clip", "clip.wav", "--path", "0,0 511,0 511,255", "--quiet");
  const ed = await startEditor("play.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  const captured = page.evaluate(() => new Promise((resolve) => {
    window.corvPage.preview.onCapture = (m) => resolve({ start: m.startFrame, bytes: Array.from(m.bytes) });
  }));
  await page.getByRole("button", { name: "Play" }).click();
  await page.waitForFunction(() => window.corvPage.preview.playing);
  await page.evaluate(() => window.corvPage.preview.capture(8192));
  const got = await withTimeout(captured, 15000, "the worklet's capture");
  await page.waitForFunction(() => window.corvPage.playhead > 4410);
  await page.getByRole("button", { name: "Stop" }).click();
  // The native render of the same block and clip, the same frames.
  const native = toolBytes("render", "clip.wav", "-", "--settings", "play.blk");
  const headerBytes = native.length - FRAMES * 4;
  const want = native.subarray(headerBytes + got.start * 4, headerBytes + (got.start + 8192) * 4);
  assert.equal(got.bytes.length, want.length);
  assert.ok(Buffer.from(got.bytes).equals(want), "the worklet's output differs from the native render");
  const dot = await page.evaluate(() => window.corvPage.field.dot);
  assert.ok(dot && dot.x > 0, "the dot has moved along the path: " + JSON.stringify(dot));
  await page.getByRole("button", { name: "Cancel" }).click();
  await withTimeout(ed.exited, 10000, "Cancel");
  assert.deepEqual(errors, []);
  await page.close();
});

await check("the served page runs its own code only: a script put into it does not run", async () => {
  const ed = await startEditor("policy.blk", "--clip", "clip.wav");
  const page = await context.newPage();
  const response = await page.goto(ed.url);
  await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 15000 });
  const policy = response.headers()["content-security-policy"];
  const scripts = policy.split(";").map((d) => d.trim()).find((d) => d.startsWith("script-src "));
  assert.ok(scripts && !/unsafe-inline|data:|\*|'self'/.test(scripts), "the served script policy: " + scripts);
  assert.match(policy, /frame-ancestors 'none'/);
  const ran = await page.evaluate(() => {
    const s = document.createElement("script");
    s.textContent = "window.injected = 1";
    document.head.appendChild(s);
    return window.injected === 1;
  });
  assert.equal(ran, false, "an inserted inline script ran");
  await page.getByRole("button", { name: "Cancel" }).click();
  await withTimeout(ed.exited, 10000, "Cancel");
  await page.close();
});

await check("undo and redo step back over every edit to the bytes before it", async () => {
  const ed = await startEditor("undo.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  const at = await fieldMapper(page);
  const committed = () => page.evaluate(() => Array.from(window.corvPage.committed).join(","));
  const states = [await committed()];
  const edits = [
    async () => {  // a stroke
      await page.mouse.move(...at(40, 40));
      await page.mouse.down();
      for (let i = 1; i <= 20; i++) await page.mouse.move(...at(40 + 8 * i, 40 + 5 * i));
      await page.mouse.up();
    },
    () => page.getByRole("slider", { name: "L", exact: true }).fill("400"),
    () => page.getByLabel("Bypass").check(),
    async () => {  // a keyframe: it replaces the drawing
      await page.getByLabel("Set keyframe").check();
      await page.mouse.click(...at(200, 100));
    },
    () => page.getByRole("button", { name: "Delete keyframe" }).click(),
  ];
  for (const edit of edits) {
    await edit();
    states.push(await committed());
    assert.notEqual(states.at(-1), states.at(-2), "edit " + states.length + " changes the block");
  }
  await page.locator("body").focus();
  for (let i = states.length - 2; i >= 0; i--) {
    await page.keyboard.press("Control+z");
    assert.equal(await committed(), states[i], "Ctrl+Z back to the block before edit " + (i + 1));
  }
  assert.ok(await page.getByRole("button", { name: "Undo" }).isDisabled(), "nothing left to undo");
  await page.keyboard.press("Control+Shift+z");
  assert.equal(await committed(), states[1], "Ctrl+Shift+Z redoes the stroke");
  await page.keyboard.press("Control+y");
  assert.equal(await committed(), states[2], "Ctrl+Y redoes the level");
  await page.getByRole("button", { name: "Undo" }).click();
  assert.equal(await committed(), states[1], "the Undo button");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.waitForFunction(() => /saved/.test(document.getElementById("status").textContent));
  assert.equal(Array.from(fs.readFileSync(path.join(scratch, "undo.blk"))).join(","), states[1], "Save after undo");
  await page.getByRole("button", { name: "Cancel" }).click();
  await withTimeout(ed.exited, 10000, "Cancel");
  assert.deepEqual(errors, []);
  await page.close();
});

await check("keyframes: a click selects without moving, delays give way to their times; the boxes read as OK reads them", async () => {
  const ed = await startEditor("boxes.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  const start = page.getByLabel("Start delay (ms)");
  for (const [typed, shown] of [["1e3", "1"], ["12000", "9999"], ["-5", "0"], ["250", "250"]]) {
    await start.fill(typed);
    await start.blur();
    assert.equal(await start.inputValue(), shown, "the box after " + typed);
  }
  const exportText = async () => {
    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export keyframes" }).click();
    return fs.readFileSync(await (await download).path()).toString();
  };
  const at = await fieldMapper(page);
  await page.mouse.move(...at(40, 40));
  await page.mouse.down();
  await page.mouse.move(...at(250, 200));
  await page.mouse.up();
  assert.ok((await exportText()).split("\n").filter((l) => /^\d/.test(l)).length >= 2, "a drawn path's keyframes exported");
  assert.ok(await page.getByRole("button", { name: "Delete keyframe" }).isDisabled(), "no keyframe to delete");

  const timeline = page.getByRole("slider", { name: "Playhead" });
  const tbox = await timeline.boundingBox();
  await page.getByLabel("Set keyframe").check();
  await timeline.click({ position: { x: 0.5 * tbox.width, y: tbox.height / 2 } });
  await page.mouse.click(...at(270, 40));
  const drawn = await page.evaluate(() => Array.from(window.corvPage.field.path).join(","));
  const keyPath = await page.evaluate(() => Array.from(window.corvPage.engine.pathPixels()).join(","));
  assert.equal(drawn, keyPath, "the field shows the keyframes' path, not the old drawing");
  const frame = () => page.evaluate(() => window.corvPage.keyframes[0].frame);
  const before = await frame();
  await page.mouse.click(tbox.x + 0.5 * tbox.width + 3, tbox.y + 10);  // on the diamond, a little off its centre
  assert.equal(await frame(), before, "a click on a keyframe leaves its time");
  assert.ok(await start.isDisabled(), "the delay boxes are off while keyframes rule");
  assert.ok(await page.getByText("Keyframes carry their own times").isVisible());
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.waitForFunction(() => /saved/.test(document.getElementById("status").textContent));
  assert.equal(JSON.parse(tool("show", "boxes.blk", "--json")).startDelayMs, 0, "the block holds what the page shows");

  // Unsaved edits: closing the tab asks; a server that has gone is named as such.
  await page.getByRole("slider", { name: "R", exact: true }).fill("600");
  ed.proc.kill("SIGINT");
  await withTimeout(ed.exited, 10000, "Ctrl-C");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.waitForFunction(() => !document.getElementById("message").hidden);
  assert.match(await page.getByRole("alert").textContent(), /server does not answer/);
  const asked = new Promise((resolve) => page.once("dialog", (d) => { resolve(d.type()); d.accept(); }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await withTimeout(asked, 10000, "beforeunload"), "beforeunload");
  assert.deepEqual(errors.filter((e) => !/Failed to load resource|ERR_CONNECTION_REFUSED/.test(e)), []);
});

await check("the page plays 8-bit, 24-bit, float, mono and 96 kHz clips as render renders them, labelled as they are", async () => {
  for (const [name, soxArgs, label, frameBytes] of [
    ["u8-44k.wav", ["-r", "44100", "-c", "2", "-b", "8", "-e", "unsigned-integer"], "8-bit", 2],
    ["u8-32k-mono.wav", ["-r", "32000", "-c", "1", "-b", "8", "-e", "unsigned-integer"], "8-bit", 2],
    ["s16-22k-mono.wav", ["-r", "22050", "-c", "1", "-b", "16"], "16-bit", 4],
    ["s24-44k.wav", ["-r", "44100", "-c", "2", "-b", "24"], "24-bit", 6],
    ["f32-48k-mono.wav", ["-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point"], "32-bit float", 8],
    ["s16-96k.wav", ["-r", "96000", "-c", "2", "-b", "16"], "16-bit", 4],
  ]) {
    const made = spawnSync("sox", ["-n", ...soxArgs, name, "synth", "1", "sine", "300-3000", "sine", "450"], { cwd: scratch });
    assert.equal(made.status, 0, "sox made " + name);
    tool("new", name + ".blk", "--clip", name, "--path", "0,0 511,0 511,255", "--quiet");
    const ed = await startEditor(name + ".blk", "--clip", name);
    const { page, errors } = await openPage(context, ed.url);
    assert.match(await page.locator("#clip-name").textContent(), new RegExp(label.replace(" ", "\\s")), name + " label");
    assert.ok(await page.evaluate(() => window.corvPage.engine.clip.streamed), name + " is taken from its file piece by piece");
    const captured = page.evaluate(() => new Promise((resolve) => {
      window.corvPage.preview.onCapture = (m) => resolve({ start: m.startFrame, bytes: Array.from(m.bytes) });
    }));
    await page.getByRole("button", { name: "Play" }).click();
    await page.waitForFunction(() => window.corvPage.preview.playing);
    await page.evaluate(() => window.corvPage.preview.capture(4096));
    const got = await withTimeout(captured, 15000, name + ": the worklet's capture");
    await page.getByRole("button", { name: "Stop" }).click();
    const native = toolBytes("render", name, "-", "--settings", name + ".blk");
    const dataBytes = (() => { const i = native.indexOf("data"); return native.readUInt32LE(i + 4); })();
    const headerBytes = native.length - dataBytes;
    const want = native.subarray(headerBytes + got.start * frameBytes, headerBytes + (got.start + 4096) * frameBytes);
    assert.ok(Buffer.from(got.bytes).equals(want), name + ": the worklet's output differs from the render");
    await page.getByRole("button", { name: "Cancel" }).click();
    await withTimeout(ed.exited, 10000, "Cancel");
    assert.deepEqual(errors, []);
    await page.close();
  }
});

await check("the timeline zooms, scrolls and follows; clicks snap to video frames; typed times and places; timecode; loop", async () => {
  const ed = await startEditor("tl.blk", "--clip", "clip.wav", "--fps", "25");
  const { page, errors } = await openPage(context, ed.url);
  const view = () => page.evaluate(() => ({ ...window.corvPage.timeline.view }));
  const playhead = () => page.evaluate(() => window.corvPage.playhead);
  const timeline = page.getByRole("slider", { name: "Playhead" });
  const box = await timeline.boundingBox();
  await timeline.focus();
  await page.keyboard.press("+");
  assert.equal((await view()).span, FRAMES / 2, "+ zooms in twice");
  await page.keyboard.press("0");
  assert.equal((await view()).span, FRAMES, "0 fits the clip");
  await page.mouse.move(box.x + box.width * 0.25, box.y + box.height / 2);
  await page.mouse.wheel(0, -100);
  const zoomed = await view();
  assert.ok(zoomed.span < FRAMES && zoomed.start > 0, "the wheel zooms about the pointer: " + JSON.stringify(zoomed));
  await page.mouse.wheel(0, 0);
  await page.keyboard.press("0");
  // A click snaps to the 25 fps grid (1764 frames); with Shift it stays where it was.
  await timeline.click({ position: { x: box.width * 0.3137, y: box.height / 2 } });
  assert.equal((await playhead()) % 1764, 0, "a click snaps to a video frame");
  await timeline.click({ position: { x: box.width * 0.3137, y: box.height / 2 }, modifiers: ["Shift"] });
  assert.ok(Math.abs((await playhead()) - 0.3137 * FRAMES) < FRAMES / box.width + 2, "Shift leaves the click unsnapped");
  // Two keyframes, the first typed over: timecode, frames, a place.
  await page.getByLabel("Set keyframe").check();
  const at = await fieldMapper(page);
  for (const [fraction, px] of [[0.25, 60], [0.75, 200]]) {
    await timeline.click({ position: { x: box.width * fraction, y: box.height / 2 } });
    await page.mouse.click(...at(px, 100));
  }
  await page.getByLabel("Keyframes").selectOption({ index: 0 });
  await page.getByRole("textbox", { name: "Time" }).fill("00:00:01:05");
  await page.getByRole("textbox", { name: "Time" }).press("Enter");
  let keys = await page.evaluate(() => window.corvPage.keyframes);
  assert.ok(keys.some((k) => k.frame === 52920), "the timecode 00:00:01:05 at 25 fps is 1.2 s: " + JSON.stringify(keys));
  assert.equal(await page.locator("#timecode").textContent(), "00:00:01:05");
  assert.equal(await page.getByLabel("fps").inputValue(), "25/1", "the command's --fps chosen");
  await page.getByLabel("fps").selectOption("30/1");
  assert.equal(await page.locator("#timecode").textContent(), "00:00:01:06", "1.2 s at 30 fps");
  await page.getByLabel("fps").selectOption("25/1");
  const first = await page.evaluate(() => window.corvPage.selectedKey);
  await page.getByRole("spinbutton", { name: "x", exact: true }).fill("100");
  await page.getByRole("spinbutton", { name: "x", exact: true }).press("Enter");
  await page.getByRole("textbox", { name: "Time" }).fill("33075f");
  await page.getByRole("textbox", { name: "Time" }).press("Enter");
  keys = await page.evaluate(() => window.corvPage.keyframes);
  assert.deepEqual(keys[0], { frame: 33075, x: 100, y: keys[0].y }, "typed frames and x: " + JSON.stringify(keys) + " from " + first);
  // Played zoomed in, the view follows the playhead; Loop goes round I..O.
  await page.keyboard.press("Escape");
  await timeline.focus();
  await page.keyboard.press("Home");
  for (let i = 0; i < 3; i++) await page.keyboard.press("+");
  const looped = page.evaluate(() => new Promise((resolve) => {
    const p = window.corvPage.preview, old = p.message.bind(p);
    p.message = (m) => { old(m); if (m.type === "looped") resolve(m.frame); };
  }));
  await page.getByRole("button", { name: "Play" }).click();
  await page.waitForFunction(() => window.corvPage.timeline.view.start > 0, null, { timeout: 10000 });
  await page.getByRole("button", { name: "Stop" }).click();
  await timeline.focus();
  await page.keyboard.press("Home");
  await page.keyboard.press("Shift+ArrowRight");
  await page.keyboard.press("Shift+ArrowLeft");
  await page.keyboard.press("i");
  for (let i = 0; i < 12; i++) await page.keyboard.press("ArrowRight");  // 12 video frames: 0.48 s
  await page.keyboard.press("o");
  assert.ok(await page.getByLabel("Loop").isChecked() === false);
  await page.getByLabel("Loop").check();
  await page.keyboard.press("Home");
  await page.getByRole("button", { name: "Play" }).click();
  assert.equal(await withTimeout(looped, 10000, "the loop"), 0);
  await page.getByRole("button", { name: "Stop" }).click();
  await page.getByRole("button", { name: "Cancel" }).click();
  await withTimeout(ed.exited, 10000, "Cancel");
  assert.deepEqual(errors, []);
  await page.close();
});

await check("the meters show each channel heard: Lt and Rt at the render's level, the passive decode's four speakers", async () => {
  const ed = await startEditor("meters.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  // The render's Lt and Rt in dB (RMS over the clip), as the meters should show them.
  tool("new", "meters-native.blk", "--clip", "clip.wav", "--quiet");
  const pcm = toolBytes("render", "clip.wav", "-", "--settings", "meters-native.blk", "--quiet");
  const data = pcm.subarray(pcm.indexOf("data") + 8);
  const rmsDb = (channel) => {
    let sum = 0, n = 0;
    for (let f = 0; f + 4 <= data.length; f += 4, n++) sum += (data.readInt16LE(f + 2 * channel) / 32768) ** 2;
    return 10 * Math.log10(sum / n);
  };
  const meters = () => page.evaluate(() => Array.from(document.querySelectorAll("#meters label"))
    .map((l) => ({ name: l.dataset.name, db: Number(l.dataset.rmsDb) })));
  await page.getByRole("button", { name: "Play" }).click();
  await page.waitForFunction(() => document.querySelectorAll("#meters label").length === 2);
  await page.waitForTimeout(300);
  const pair = await meters();
  assert.deepEqual(pair.map((m) => m.name), ["Lt", "Rt"]);
  pair.forEach((m, c) => assert.ok(Math.abs(m.db - rmsDb(c)) < 1.5, m.name + " at " + m.db + " dB, the render " + rmsDb(c)));
  await page.getByLabel("Listen").selectOption("passive");
  await page.waitForFunction(() => document.querySelectorAll("#meters label").length === 4);
  const decode = await meters();
  assert.deepEqual(decode.map((m) => m.name), ["L", "R", "C", "S"]);
  assert.ok(decode.every((m) => m.db > -60), "every speaker of the decode hears the tones: " + JSON.stringify(decode));
  await page.getByRole("button", { name: "Stop" }).click();
  await page.getByRole("button", { name: "Cancel" }).click();
  await withTimeout(ed.exited, 10000, "Cancel");
  assert.deepEqual(errors, []);
  await page.close();
});

// Tab (or Shift+Tab) until the element `id` has the focus.
async function tabTo(page, id, back) {
  for (let i = 0; i < 80; i++) {
    if (await page.evaluate((want) => document.activeElement && document.activeElement.id === want, id)) return;
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
  }
  throw new Error("Tab never reached #" + id);
}

await check("keyboard only: three keyframes made, played and saved without a mouse event, as new --keyframes", async () => {
  const ed = await startEditor("kb.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  await page.evaluate(() => {
    window.pointerEvents = 0;
    for (const type of ["pointerdown", "mousedown", "wheel"]) document.addEventListener(type, () => window.pointerEvents++, true);
  });
  const pen = async (key, times) => { for (let i = 0; i < times; i++) await page.keyboard.press(key); };
  // The field's pen starts at its centre (256, 128): a keyframe there at 0 s.
  await tabTo(page, "field");
  await page.keyboard.press("Enter");
  // A second on (Shift+Right on the timeline), the pen 80 pixels right: 416, 128.
  await tabTo(page, "timeline");
  await page.keyboard.press("Shift+ArrowRight");
  await tabTo(page, "field", true);
  await pen("Shift+ArrowRight", 10);
  await page.keyboard.press("Enter");
  // The end, the pen 80 pixels down: 416, 208.
  await tabTo(page, "timeline");
  await page.keyboard.press("End");
  await tabTo(page, "field", true);
  await pen("Shift+ArrowDown", 10);
  await page.keyboard.press("Enter");
  assert.equal(await page.getByLabel("Keyframes").locator("option").count(), 3);
  // Played and stopped with Space; the help listed with ? and closed with Escape.
  await page.keyboard.press(" ");
  await page.waitForFunction(() => window.corvPage.preview.playing);
  await page.keyboard.press(" ");
  await page.waitForFunction(() => !window.corvPage.preview.playing);
  await page.keyboard.press("?");
  await page.keyboard.press("?");  // a second ? while the list shows leaves it
  assert.ok(await page.getByRole("dialog", { name: "Keys" }).isVisible(), "? shows the keys");
  await page.keyboard.press("Escape");
  assert.ok(!(await page.getByRole("dialog", { name: "Keys" }).isVisible()), "Escape closes the keys");
  await page.keyboard.press("Control+s");
  await page.waitForFunction(() => /saved/.test(document.getElementById("status").textContent));
  const keys = "0s 256,128; 1s 416,128; 2s 416,208";
  tool("new", "kb-native.blk", "--clip", "clip.wav", "--keyframes", keys, "--quiet");
  assert.ok(fs.readFileSync(path.join(scratch, "kb.blk")).equals(fs.readFileSync(path.join(scratch, "kb-native.blk"))),
    "the keyboard's block is not new --keyframes '" + keys + "': " + (await page.evaluate(() => window.corvPage.keyframeText())));
  assert.equal(await page.evaluate(() => window.pointerEvents), 0, "a pointer event reached the page");
  await page.getByRole("button", { name: "Cancel" }).press("Enter");
  await withTimeout(ed.exited, 10000, "Cancel");
  assert.deepEqual(errors, []);
  await page.close();
});

// axe-core (npm) on the served page with a clip and keyframes, and with the keys listed.
const AXE = fs.readFileSync(path.join(path.dirname(new URL(import.meta.url).pathname), "../../node_modules/axe-core/axe.min.js"), "utf8");
await check("the page has no accessibility violation (axe-core); the playhead, the ring and a selected keyframe at 3:1", async () => {
  tool("new", "axe.blk", "--clip", "clip.wav", "--keyframes", "0s 0,0; 1s 511,0", "--quiet");
  const ed = await startEditor("axe.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  // A block new --keyframes made opens with its keyframes in the list.
  assert.deepEqual(await page.evaluate(() => window.corvPage.keyframes), [{ frame: 0, x: 0, y: 0 }, { frame: RATE, x: 511, y: 0 }]);
  // Evaluated by the browser's own tools: the page's policy runs no script but its own.
  await page.evaluate(AXE);
  const audit = () => page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return { passed: r.passes.length, violations: r.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", ")) };
  });
  // The playhead, the ring and a selected keyframe at 3:1 or more against what
  // they are drawn over: each drawn with and without the mark, and the pixels
  // that change compared (the median of their contrasts, so edges' blends do not count).
  const contrasts = await page.evaluate(() => {
    const p = window.corvPage, f = p.field, t = p.timeline;
    const lum = (r, g, b) => [r, g, b].map((c) => { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; })
      .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const shot = (canvas, draw) => { draw(); return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data; };
    const median = (canvas, without, withIt) => {
      const a = shot(canvas, without), b = shot(canvas, withIt), ratios = [];
      for (let i = 0; i < a.length; i += 4) {
        if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
        const la = lum(a[i], a[i + 1], a[i + 2]), lb = lum(b[i], b[i + 1], b[i + 2]);
        ratios.push((Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05));
      }
      ratios.sort((x, y) => x - y);
      return ratios.length ? ratios[ratios.length >> 1] : 0;
    };
    const frame = Math.round(t.frames * 0.3);
    const keys = t.keyframes;
    return {
      playhead: median(t.canvas, () => { t.playhead = -1e9; t.draw(); }, () => { t.playhead = frame; t.draw(); }),
      ring: median(f.canvas, () => { f.dot = null; f.draw(); }, () => { f.dot = { x: 300, y: 200 }; f.draw(); }),
      "selected keyframe": median(t.canvas, () => { t.keyframes = []; t.draw(); },
                                  () => { t.keyframes = [{ frame, selected: true }]; t.draw(); t.keyframes = keys; }),
    };
  });
  for (const [what, ratio] of Object.entries(contrasts)) assert.ok(ratio >= 3, what + ": " + ratio.toFixed(2) + " to 1");
  for (const when of ["opened", "the keys listed", "dark mode"]) {
    if (when === "dark mode") await page.emulateMedia({ colorScheme: "dark" });
    const { passed, violations } = await audit();
    assert.ok(passed > 10, "axe ran its rules (" + when + ")");
    assert.deepEqual(violations, [], when);
    await page.keyboard.press(when === "opened" ? "?" : "Escape");
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.getByRole("button", { name: "Cancel" }).click();
  await withTimeout(ed.exited, 10000, "Cancel");
  assert.deepEqual(errors, []);
  await page.close();
});

// The page at each screen size: nothing wider than the screen, Save and Done on
// it, and on a laptop's screen the field, the controls and the timeline at once.
async function checkFit(page, served) {
  for (const [width, height] of [[1366, 768], [1024, 768], [768, 1024], [1024, 600]]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(100);
    const where = width + " x " + height + (served ? "" : " from disk");
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), where + ": wider than the screen");
    for (const name of served ? ["Save", "Done", "Cancel", "Undo"] : ["Save", "Undo"]) {
      const box = await page.getByRole("button", { name, exact: true }).boundingBox();
      assert.ok(box && box.y >= 0 && box.y + box.height <= height && box.x + box.width <= width, where + ": " + name + " off screen");
    }
    if (height < 768 || width <= 900) continue;
    for (const [role, name] of [["application", "Pan field"], ["slider", "Playhead"], ["checkbox", "Bypass"],
                                ["combobox", "Keyframes"], ["checkbox", "Loop"]]) {
      const control = page.getByRole(role, { name });
      const box = await control.boundingBox();
      assert.ok(box.y + box.height <= height && box.x + box.width <= width, where + ": " + name + " needs scrolling");
      // Not under the footer that keeps Save and Done on screen.
      assert.ok(await control.evaluate((el, [x, y]) => el.contains(document.elementFromPoint(x, y)) ||
        (el.labels && [...el.labels].some((l) => l.contains(document.elementFromPoint(x, y)))),
        [box.x + box.width / 2, box.y + box.height / 2]), where + ": " + name + " is covered");
    }
  }
  await page.setViewportSize({ width: 1280, height: 960 });
}

await check("at 1366 x 768, 1024 x 768 and on a tablet everything fits across, Save and Done on screen, served and from disk; dark mode darkens the page", async () => {
  const ed = await startEditor("fit.blk", "--clip", "clip.wav");
  const { page, errors } = await openPage(context, ed.url);
  await checkFit(page, true);
  const background = () => page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
  const light = await background();
  await page.emulateMedia({ colorScheme: "dark" });
  assert.notEqual(await background(), light, "dark mode");
  await page.emulateMedia({ colorScheme: "light" });
  await page.getByRole("button", { name: "Cancel" }).click();
  await withTimeout(ed.exited, 10000, "Cancel");
  assert.deepEqual(errors, []);
  await page.close();
  const disk = await openPage(context, "file://" + PAGE_FILE);
  await checkFit(disk.page, false);
  assert.deepEqual(disk.errors, []);
  await disk.page.close();
});

await check("Cancel and a closed tab leave the block as it was", async () => {
  // Cancel on a block that does not exist yet: no file appears.
  let ed = await startEditor("never.blk", "--clip", "clip.wav");
  let opened = await openPage(context, ed.url);
  let at = await fieldMapper(opened.page);
  await opened.page.mouse.move(...at(40, 40));
  await opened.page.mouse.down();
  await opened.page.mouse.move(...at(200, 100));
  await opened.page.mouse.up();
  await opened.page.getByRole("button", { name: "Cancel" }).click();
  assert.equal((await withTimeout(ed.exited, 10000, "Cancel")).code, 0);
  assert.ok(!fs.existsSync(path.join(scratch, "never.blk")), "Cancel wrote the block");
  await opened.page.close();

  // A tab closed after a drawing, then Ctrl-C: the block keeps its bytes.
  tool("new", "kept.blk", "--clip", "clip.wav", "--path", "0,0 511,255", "--quiet");
  const before = fs.readFileSync(path.join(scratch, "kept.blk"));
  ed = await startEditor("kept.blk", "--clip", "clip.wav");
  opened = await openPage(context, ed.url);
  at = await fieldMapper(opened.page);
  await opened.page.mouse.move(...at(100, 40));
  await opened.page.mouse.down();
  await opened.page.mouse.move(...at(30, 250));
  await opened.page.mouse.up();
  await opened.page.close();
  ed.proc.kill("SIGINT");
  await withTimeout(ed.exited, 10000, "Ctrl-C");
  assert.ok(fs.readFileSync(path.join(scratch, "kept.blk")).equals(before), "a closed tab changed the block");
  assert.deepEqual(opened.errors, []);
});

await check("the page from disk: a refused WAV shows the tool's message; a clip dropped on it opens; block and clip by picker, saved by download", async () => {
  const { page, errors } = await openPage(context, "file://" + PAGE_FILE);
  const bad = path.join(scratch, "bad.wav");
  const header = fs.readFileSync(clipFile).subarray(0, 44);
  header.writeUInt16LE(3, 22);  // three channels: the tool sends the user to fold
  fs.writeFileSync(bad, Buffer.concat([header, Buffer.alloc(600)]));
  const r = spawnSync(TOOL, ["render", "bad.wav", "out.wav"], { cwd: scratch, encoding: "utf8" });
  const toolSays = r.stderr.trim().replace(/^corvantine: /, "");
  await page.getByLabel("Open clip").setInputFiles(bad);
  await page.waitForFunction(() => !document.getElementById("message").hidden);
  assert.equal((await page.getByRole("alert").textContent()).trim(), toolSays);

  tool("new", "disk.blk", "--clip", "clip.wav", "--path", "0,0 511,255", "--held-points", "--quiet");
  // The clip dropped on the page, the block by its picker.
  writeClip(path.join(scratch, "dropped.wav"), 4410, RATE);
  const dropped = await page.evaluateHandle(({ bytes, name }) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(bytes)], name, { type: "audio/wav" }));
    return dt;
  }, { bytes: Array.from(fs.readFileSync(path.join(scratch, "dropped.wav"))), name: "dropped.wav" });
  await page.dispatchEvent("body", "dragover", { dataTransfer: dropped });
  await page.dispatchEvent("body", "drop", { dataTransfer: dropped });
  await page.waitForFunction(() => /dropped\.wav/.test(document.getElementById("clip-name").textContent));
  // A header past the first megabyte (a long chunk before the audio): the clip is read whole, waveform and all.
  const plain = fs.readFileSync(path.join(scratch, "dropped.wav"));
  const junk = Buffer.alloc(8 + (1 << 20) + 2);
  junk.write("JUNK", 0);
  junk.writeUInt32LE((1 << 20) + 2, 4);
  const long = Buffer.concat([plain.subarray(0, 12), junk, plain.subarray(12)]);
  long.writeUInt32LE(long.length - 8, 4);
  fs.writeFileSync(path.join(scratch, "long-header.wav"), long);
  await page.getByLabel("Open clip").setInputFiles(path.join(scratch, "long-header.wav"));
  await page.waitForFunction(() => /long-header\.wav/.test(document.getElementById("clip-name").textContent));
  const wave = await page.evaluate(() => {
    const w = window.corvPage.timeline.wave, c = window.corvPage.engine.clip;
    return { streamed: !!c.streamed, frame: w.frame, frames: c.frames, peak: Math.max(...w.minMax) };
  });
  assert.ok(!wave.streamed && wave.frame === wave.frames && wave.peak > 0, "the clip read whole has its waveform: " + JSON.stringify(wave));
  await page.getByLabel("Open clip").setInputFiles(clipFile);
  await page.getByLabel("Open block").setInputFiles(path.join(scratch, "disk.blk"));
  await page.getByRole("slider", { name: "L", exact: true }).fill("400");
  const download = page.waitForEvent("download");
  await page.getByRole("button", { name: "Save", exact: true }).click();
  const file = await (await download).path();
  const b = JSON.parse(tool("show", file, "--json"));
  assert.equal(b.levels[0].slider, 400);
  assert.equal(b.pointCount, 2);
  assert.deepEqual(errors, []);
  await page.close();
});

await context.close();
fs.rmSync(scratch, { recursive: true, force: true });
console.log(cases.failed ? cases.failed + " failed" : "every case held");
process.exit(cases.failed ? 1 : 0);
