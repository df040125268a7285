// The meters and the Listen choices on the editor page (opened from disk) in
// Debian's chromium: each mode meters its own speakers while playing (named
// for assistive technology), every fill stands at 3:1 or more against its
// track in both colour schemes, axe-core finds nothing while they show, and
// headphones are offered only at the rates the page carries responses for.
// (Their levels are held to the tool's decode by listen_test.mjs.)
//
// Usage: node meters_page.mjs EDITOR.html
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";
import { cases, check, launchChromium } from "./chromium.mjs";

const PAGE_FILE = path.resolve(process.argv[2]);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "corv-meters-"));
const AXE = fs.readFileSync(path.join(path.dirname(new URL(import.meta.url).pathname), "../../node_modules/axe-core/axe.min.js"), "utf8");
const sox = (...args) => {
  const r = spawnSync("sox", args, { cwd: scratch });
  if (r.status !== 0) throw new Error("sox " + args.join(" ") + ": " + r.stderr);
  return path.join(scratch, args[args.indexOf("synth") - 1]);
};

// WCAG's contrast of two "rgb(r, g, b)" colours.
function contrast(a, b) {
  const lum = (rgb) => {
    const [r, g, b] = rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

const { context, close } = await launchChromium();
try {
  const page = await context.newPage();
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(e.message));
  await page.setViewportSize({ width: 1366, height: 768 });
  await page.goto("file://" + PAGE_FILE);
  await page.waitForFunction(() => document.body.dataset.ready === "1", null, { timeout: 15000 });
  // Long enough that it still plays, whatever the load, when the last mode is chosen.
  const clip48 = sox("-n", "-r", "48000", "-b", "16", "-c", "2", "tone48.wav", "synth", "30", "sine", "300", "sine", "500");
  await page.getByLabel("Open clip").setInputFiles(clip48);
  await page.waitForFunction(() => !document.getElementById("play").disabled);
  const meterNames = () => page.evaluate(() => Array.from(document.querySelectorAll("#meters meter"))
    .map((m) => ({ name: m.closest("label").dataset.name, db: m.value })));

  await check("each Listen mode meters its speakers while playing, each meter named after its speaker", async () => {
    await page.getByRole("button", { name: "Play" }).click();
    const words = { Lt: "Lt", Rt: "Rt", L: "Left", R: "Right", C: "Centre", S: "Surround", LFE: "LFE",
                    Ls: "Left surround", Rs: "Right surround" };
    for (const [mode, names] of [["ltrt", ["Lt", "Rt"]], ["passive", ["L", "R", "C", "S"]],
                                 ["active", ["L", "R", "C", "LFE", "Ls", "Rs"]],
                                 ["headphones", ["L", "R", "C", "LFE", "Ls", "Rs"]]]) {
      await page.getByLabel("Listen").selectOption(mode);
      await page.waitForFunction((n) => Array.from(document.querySelectorAll("#meters label")).map((l) => l.dataset.name).join(" ") === n,
                                 names.join(" "), { timeout: 10000 });
      for (const name of names)
        assert.equal(await page.getByRole("meter", { name: words[name] + " level", exact: true }).count(), 1, mode + ": " + name);
      // The tones reach a speaker of every mode's decode.
      await page.waitForTimeout(150);
      const shown = await meterNames();
      assert.ok(shown.some((m) => m.db > -20), mode + ": " + JSON.stringify(shown));
    }
  });

  await check("axe-core finds no violation with the decode's meters showing", async () => {
    await page.evaluate(AXE);
    const r = await page.evaluate(async () => {
      const res = await window.axe.run(document, { resultTypes: ["violations"] });
      return res.violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "));
    });
    assert.deepEqual(r, []);
    await page.getByRole("button", { name: "Stop" }).click();
  });

  await check("every meter's fill (quiet, loud, near full scale) is 3:1 or more against its track, light and dark", async () => {
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const db of [-40, -10, -1]) {
        // The fill's colour at the meter's left end, the track's at its right end with the fill short.
        const sample = async (value, at) => {
          await page.evaluate((v) => { for (const m of document.querySelectorAll("#meters meter")) m.value = v; }, value);
          const box = await page.locator("#meters meter").first().boundingBox();
          const shot = await page.screenshot({ clip: { x: box.x + box.width * at, y: box.y + box.height / 2, width: 1, height: 1 } });
          return page.evaluate(async (b64) => {
            const img = await createImageBitmap(await (await fetch("data:image/png;base64," + b64)).blob());
            const c = new OffscreenCanvas(1, 1).getContext("2d");
            c.drawImage(img, 0, 0);
            return Array.from(c.getImageData(0, 0, 1, 1).data.slice(0, 3));
          }, shot.toString("base64"));
        };
        const fill = await sample(db, 0.2), track = await sample(-59.9, 0.8);
        const ratio = contrast(fill, track);
        assert.ok(ratio >= 3, `${scheme}, ${db} dB: fill ${fill} against track ${track}: ${ratio.toFixed(2)}:1`);
      }
    }
    await page.emulateMedia({ colorScheme: "light" });
  });

  await check("headphones are offered at the rates the page has responses for, and refused in words at another", async () => {
    const option = page.locator('#listen option[value="headphones"]');
    assert.equal(await option.isDisabled(), false, "48 kHz");
    const odd = sox("-n", "-r", "37800", "-b", "16", "-c", "2", "tone37800.wav", "synth", "1", "sine", "300");
    await page.getByLabel("Open clip").setInputFiles(odd);
    await page.waitForFunction(() => document.querySelector('#listen option[value="headphones"]').disabled);
    assert.match(await option.getAttribute("title"), /no headphone responses at 37800 Hz .*48000/i);
    assert.notEqual(await page.getByLabel("Listen").inputValue(), "headphones");
  });
  assert.deepEqual(errors, []);
} finally {
  await close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
process.exit(cases.failed ? 1 : 0);
