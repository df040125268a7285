// What Listen costs the preview's audio thread, in Debian's chromium, headless,
// on one core: the module's active 5.1 decode alone and with the headphone
// monitor, in the preview's 128-frame calls, over 10 s of a 48 kHz pair (a
// moving tone over noise). Best of five runs each, in one page.
//
// Usage: taskset -c 2 node bench/web_listen_bench.mjs [build/wasm/bin/corvantine-engine.js]
import { launchChromium, openModule } from "../tests/web/chromium.mjs";

const { context, close } = await launchChromium();
try {
  const { page } = await openModule(context, process.argv[2]);
  const rows = await page.evaluate(async () => {
    const M = await CorvEngine();
    const rate = 48000, frames = 10 * rate, call = 128;
    const pair = M._corv_alloc(8 * frames);
    let x = 12345;
    const f = new Float32Array(M.HEAPF32.buffer, pair, 2 * frames);
    for (let i = 0; i < frames; i++) {
      x = (x * 1103515245 + 12345) >>> 0;
      const noise = ((x >>> 16) / 65536 - 0.5) * 0.05, s = 0.5 * Math.sin(2 * Math.PI * 440 * i / rate);
      const pan = 0.5 + 0.5 * Math.sin(2 * Math.PI * 0.5 * i / rate);
      f[i] = s * pan + noise;
      f[frames + i] = s * (1 - pan) - noise;
    }
    const out = [];
    for (const [name, headphones] of [["active decode (5.1)", 0], ["active decode, heard on headphones", 1]]) {
      let best = Infinity;
      for (let run = 0; run < 5; run++) {
        const d = M._corv_decode_new(rate, headphones, call);
        const t0 = performance.now();
        for (let at = 0; at + call <= frames; at += call) M._corv_decode_process(d, pair + 4 * at, pair + 4 * (frames + at), call);
        best = Math.min(best, performance.now() - t0);
        M._corv_decode_free(d);
      }
      out.push({ name, ms: best, realTime: (frames / rate * 1000) / best });
    }
    return out;
  });
  for (const r of rows) console.log(`${r.name}: 10 s at 48 kHz in ${r.ms.toFixed(1)} ms, ${r.realTime.toFixed(0)}x real time`);
} finally {
  await close();
}
