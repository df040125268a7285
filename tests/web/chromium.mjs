// Debian's chromium, headless, through playwright-core (no browser download):
// the flags that keep it off the network and away from any profile but a fresh one.
import { chromium } from "playwright-core";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export async function launchChromium() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "corv-chromium-"));
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // root has no sandbox
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CORV_CHROMIUM || "/usr/bin/chromium", headless: true, args });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// A blank page at a loopback address with the module loaded (CorvEngine defined):
// ENGINE.js, by default the tree's WebAssembly build's.
export function openModule(context, engineFile) {
  engineFile ||= path.join(path.dirname(new URL(import.meta.url).pathname), "../../build/wasm/bin/corvantine-engine.js");
  return openFiles(context, {
    "index.html": "<!doctype html><meta charset=utf-8><title>bench</title><script src=corvantine-engine.js></script>",
    "corvantine-engine.js": fs.readFileSync(engineFile),
  });
}

// A page at a loopback address whose files come from `files` ({name: Buffer or
// string}) through the browser's request interception: no server, no network.
// Loopback makes it a secure context (AudioWorklet, crypto). Console errors and
// uncaught exceptions are gathered in `errors`.
export async function openFiles(context, files, first = "index.html") {
  const base = "http://127.0.0.1:9/";
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.route(base + "**", (route) => {
    const name = route.request().url().slice(base.length).split("?")[0];
    if (!(name in files)) return route.fulfill({ status: 404, body: "" });
    const type = name.endsWith(".html") ? "text/html" : name.endsWith(".js") || name.endsWith(".mjs")
      ? "text/javascript" : "application/octet-stream";
    return route.fulfill({ status: 200, contentType: type, body: files[name] });
  });
  await page.goto(base + first);
  return { page, errors };
}

// Named cases run one after another: each prints "ok" or "FAIL" with its stack,
// and `cases.failed` counts the failures for the exit status.
export const cases = {
  failed: 0,
  async check(name, fn) {
    try {
      await fn();
      console.log("ok   " + name);
    } catch (err) {
      this.failed++;
      console.log("FAIL " + name + ": " + (err && err.stack ? err.stack : err));
    }
  },
};
export const check = (name, fn) => cases.check(name, fn);
