// The WebAssembly module in Debian's chromium gives the native bytes: on the
// random cases of web_cases (clips at twelve rates, 8 and 16-bit, both
// encoders, bypass, levels, limits, delays, pointer drags through the editor's
// session, execute calls of many sizes and starts), the block OK writes, the
// rendered bytes and the block after the render hash as the native build's.
//
// Usage: node same_bytes.mjs WEB_CASES ENGINE.js [COUNT]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, openFiles } from "./chromium.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const [casesTool, engineFile, countText] = process.argv.slice(2);
const count = Number(countText || 240);

const made = spawnSync(casesTool, [String(count)], { maxBuffer: 1 << 28, encoding: "utf8" });
if (made.status !== 0) throw new Error("web_cases failed: " + made.stderr);
const cases = JSON.parse(made.stdout);

const { context, close } = await launchChromium();
let failed = 0;
try {
  const { page, errors } = await openFiles(context, {
    "index.html": "<!doctype html><meta charset=utf-8><title>cases</title>" +
      "<script src=corvantine-engine.js></script><script src=cases.js></script>",
    "corvantine-engine.js": fs.readFileSync(engineFile),
    "cases.js": fs.readFileSync(path.join(here, "cases.js")),
  });
  const result = await page.evaluate(async (cases) => {
    const M = await CorvEngine();
    return window.corvRunCases(M, cases);
  }, cases);
  for (const f of result.failures.slice(0, 20))
    console.log(`case ${f.index} (rate ${f.rate}, flags ${f.flags}, encoder ${f.encoder}): the ${f.what} differs: ` +
                `native ${f.native}, wasm ${f.wasm}`);
  if (errors.length) console.log("console errors: " + errors.join("; "));
  failed = result.failures.length + errors.length;
  console.log(`${cases.length} cases, ${result.frames} frames: ` +
              `${failed ? failed + " differences" : "the same blocks and bytes as the native build"}`);
} finally {
  await close();
}
console.log(`${failed ? 0 : 1} passed, ${failed ? 1 : 0} failed`);
process.exit(failed ? 1 : 0);
