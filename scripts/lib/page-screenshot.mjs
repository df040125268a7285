// A PNG of the editor page as `corvantine edit` serves it, drawn on by a
// script: headless Debian chromium through playwright-core (no browser
// download). The editor is left with Cancel, so the block stays as it was.
//   node page-screenshot.mjs URL OUT.png
import { chromium } from "playwright-core";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [url, out] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "corv-shot-"));
const root = process.getuid && process.getuid() === 0;
const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium", headless: true, chromiumSandbox: !root,
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
  viewport: { width: 1280, height: 980 },
});
try {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 15000 });
  // The playhead a third of the way in, so the dot sits on the path.
  const timeline = page.getByRole("img", { name: "Timeline" });
  const box = await timeline.boundingBox();
  await timeline.click({ position: { x: box.width * 0.36, y: box.height / 2 } });
  await page.waitForTimeout(200);
  await page.screenshot({ path: out, fullPage: true });
  await page.getByRole("button", { name: "Cancel" }).click();
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
