// The WebAssembly render's speed in Debian's chromium, headless, on one core:
// a 10 s 48 kHz 16-bit stereo clip along a drawn path, each encoder, the
// portable and the simd128 kernel, in the tool's execute calls (16384 bytes)
// and in the preview's (128 frames). Best of five runs each, in one page.
//
// Usage: taskset -c 2 node bench/wasm_render_bench.mjs [build/wasm/bin/corvantine-engine.js]
// (taskset keeps the browser's processes on one core.)
import { launchChromium, openModule } from "../tests/web/chromium.mjs";

const { context, close } = await launchChromium();
try {
  const { page } = await openModule(context, process.argv[2]);
  const rows = await page.evaluate(async () => {
    const M = await CorvEngine();
    const rate = 48000, frames = 10 * rate;
    const e = M._corv_editor_new(frames * 4, 0x300, rate);
    M._corv_editor_press(e, 30, 40);
    for (let i = 0; i < 1500; i++) M._corv_editor_move(e, 30 + (i % 250), 40 + ((i * 7) % 240));
    M._corv_editor_release(e);
    const audio = M._corv_alloc(frames * 4);
    let x = 12345;
    for (let i = 0; i < frames * 2; i++) {
      x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
      M.HEAP16[(audio >> 1) + i] = x >> 19;  // about -12 dB of noise
    }
    const rows = [];
    for (const encoder of [0, 1]) {
      M._corv_editor_set_encoder(e, encoder);
      const block = M._corv_editor_commit(e);
      for (const kernel of [1, 4]) {
        M._corv_engine_select_kernel(kernel);
        for (const bufferBytes of [16384, 512]) {
          let best = 0;
          for (let rep = -1; rep < 5; rep++) {  // run -1 warms the code up and is not counted
            const r = M._corv_render_new(audio, frames, 0x300, rate, block, bufferBytes, 0);
            const t0 = performance.now();
            while (M._corv_render_next(r) > 0) {}
            const seconds = (performance.now() - t0) / 1000;
            M._corv_render_free(r);
            if (rep >= 0) best = Math.max(best, frames / seconds);
          }
          rows.push({ encoder: encoder ? "simple" : "full", kernel: kernel === 1 ? "portable" : "simd128",
                      call: bufferBytes === 512 ? "128 frames" : "16384 bytes", framesPerSecond: best,
                      realTime: best / rate });
        }
      }
    }
    M._corv_engine_select_kernel(0);
    return rows;
  });
  console.log("encoder  kernel    execute call   M frames/s   x real time (48 kHz stereo)");
  for (const r of rows)
    console.log(`${r.encoder.padEnd(8)} ${r.kernel.padEnd(9)} ${r.call.padEnd(14)} ${(r.framesPerSecond / 1e6).toFixed(2).padStart(10)}` +
                `   ${r.realTime.toFixed(0).padStart(6)}`);
  for (const encoder of ["full", "simple"]) {
    const of = (k) => rows.find((r) => r.encoder === encoder && r.kernel === k && r.call === "16384 bytes");
    console.log(`${encoder}: simd128 / portable = ${(of("simd128").framesPerSecond / of("portable").framesPerSecond).toFixed(2)}`);
  }
} finally {
  await close();
}
