// PNGs of the editor page as `corvantine edit` serves it: headless Debian
// chromium through playwright-core (no browser download). OUT_DIR/web-editor.png
// is the whole page at 1280 wide; web-editor-1366x768.png, -1024x768.png and
// -tablet.png (768 x 1024, touch) what a screen of that size shows without
// scrolling, and web-editor-dark.png the page in the browser's dark mode. The
// editor is left with Cancel, so the block stays as it was.
//   node page-screenshot.mjs URL OUT_DIR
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
const shots = [
  { file: "web-editor.png", width: 1280, height: 980, fullPage: true },
  { file: "web-editor-1366x768.png", width: 1366, height: 768 },
  { file: "web-editor-1024x768.png", width: 1024, height: 768 },
  { file: "web-editor-tablet.png", width: 768, height: 1024 },
  { file: "web-editor-dark.png", width: 1366, height: 768, dark: true },
];
try {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 15000 });
  // The playhead a third of the way in, so the dot sits on the path.
  const timeline = page.getByRole("slider", { name: "Playhead" });
  const box = await timeline.boundingBox();
  await timeline.click({ position: { x: box.width * 0.36, y: box.height / 2 } });
  for (const s of shots) {
    await page.emulateMedia({ colorScheme: s.dark ? "dark" : "light" });
    await page.setViewportSize({ width: s.width, height: s.height });
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, s.file), fullPage: !!s.fullPage });
  }
  await page.getByRole("button", { name: "Cancel" }).click();
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
