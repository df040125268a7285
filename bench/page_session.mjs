// What the page benchmarks share: `corvantine edit --no-open` on a block and a
// clip in a scratch folder (its address), and headless Debian chromium (no
// browser download) with a fresh profile there.
import { chromium } from "playwright-core";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

export async function startEditor(tool, folder, block, clip) {
  const editor = spawn(tool, ["edit", block, "--clip", clip, "--no-open"], { cwd: folder });
  const url = await new Promise((resolve, reject) => {
    let out = "";
    editor.stdout.on("data", (d) => { out += d; const m = out.match(/http:\S+\//); if (m) resolve(m[0]); });
    editor.on("exit", () => reject(new Error("corvantine edit ended")));
  });
  return { editor, url };
}

export function launchBrowser(folder) {
  const root = process.getuid && process.getuid() === 0;
  return chromium.launchPersistentContext(fs.mkdtempSync(path.join(folder, "profile-")), {
    executablePath: "/usr/bin/chromium", headless: true, chromiumSandbox: !root,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"],
    viewport: { width: 1280, height: 960 },
  });
}
