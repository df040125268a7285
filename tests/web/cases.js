// The browser's side of the random cases (tests/web/web_cases.cpp writes them
// with the native build's hashes): the same calls into the module, the same
// audio from the same seed, the same hashes. Runs in the page as a plain script.
"use strict";

(function () {
  function hashOf(bytes) {
    let a = 2166136261 >>> 0, b = 0x9747b28c >>> 0;
    for (let i = 0; i < bytes.length; i++) {
      a = Math.imul(a ^ bytes[i], 16777619) >>> 0;
      b = Math.imul(b ^ bytes[i], 0x5bd1e995) >>> 0;
      b = (b ^ (b >>> 15)) >>> 0;
    }
    return a.toString(16).padStart(8, "0") + b.toString(16).padStart(8, "0");
  }

  function audioOf(seed, style, n) {
    const a = new Uint8Array(n);
    let x = seed >>> 0;
    for (let i = 0; i < n; i++) {
      x = (x ^ (x << 13)) >>> 0;
      x = (x ^ (x >>> 17)) >>> 0;
      x = (x ^ (x << 5)) >>> 0;
      a[i] = style === 1 && (i & 1) ? ((x >>> 8) & 1 ? 0xff : 0) : x & 0xff;
    }
    return a;
  }

  function runCase(M, c) {
    const frameBytes = c.flags & 0x0200 ? 4 : 2;
    const e = M._corv_editor_new(c.frames * frameBytes, c.flags, c.rate);
    M._corv_editor_set_gang(e, c.gang);
    for (let level = 0; level < 6; level++) M._corv_editor_set_level(e, level, c.levels[level]);
    M._corv_editor_set_bypass(e, c.bypass);
    M._corv_editor_set_limit_percent(e, c.limit);
    M._corv_editor_set_delays(e, c.startMs, c.endMs);
    M._corv_editor_set_encoder(e, c.encoder);
    M._corv_editor_set_input(e, c.input);
    if (c.drag.length && M._corv_editor_press(e, c.drag[0], c.drag[1]))
      for (let i = 2; i < c.drag.length; i += 2) M._corv_editor_move(e, c.drag[i], c.drag[i + 1]);
    M._corv_editor_release(e);
    const blockPtr = M._corv_editor_commit(e);
    const got = { block: hashOf(M.HEAPU8.subarray(blockPtr, blockPtr + 16384)) };

    const audio = audioOf(c.audioSeed, c.audioStyle, c.frames * frameBytes);
    const a = M._corv_alloc(Math.max(1, audio.length));
    M.HEAPU8.set(audio, a);
    const r = M._corv_render_new(a, c.frames, c.flags, c.rate, blockPtr, c.bufferBytes, c.startFrame);
    M._corv_free(a);
    const out = new Uint8Array(Math.max(0, c.frames - c.startFrame) * frameBytes);
    let at = 0;
    for (let n; (n = M._corv_render_next(r)) > 0;) {
      const p = M._corv_render_output(r);
      out.set(M.HEAPU8.subarray(p, p + n * frameBytes), at);
      at += n * frameBytes;
    }
    got.output = hashOf(out.subarray(0, at));
    const after = M._corv_render_block(r);
    got.after = hashOf(M.HEAPU8.subarray(after, after + 16384));
    M._corv_render_free(r);
    M._corv_editor_free(e);
    return got;
  }

  // Every case through the module; the ones whose hashes differ, with what differs.
  window.corvRunCases = function (M, cases) {
    const failures = [];
    let frames = 0;
    cases.forEach((c, i) => {
      const got = runCase(M, c);
      frames += c.frames;
      for (const key of ["block", "output", "after"])
        if (got[key] !== c[key]) failures.push({ index: i, what: key, native: c[key], wasm: got[key], rate: c.rate, flags: c.flags, encoder: c.encoder });
    });
    return { failures, frames };
  };
})();
