// The WebAssembly SIMD (simd128) kernels, the browser's counterpart of the
// SSE2 file (engine/x86/fast_encoder_sse2.cpp): two doubles per register, the
// same operations in the same order, so the same ranges make them exact and
// they give the reference's bits. WebAssembly arithmetic always rounds to
// nearest and keeps subnormals, the mode the quick kernels need; it has no
// fused multiply-add here, and needs none (a product of two float32 values is
// exact in double).
#include "engine/fast_encoder.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include <cstring>

#include "engine/all_pass_ride.h"
#include "engine/sample_io.h"

namespace corv::fir {

namespace {

inline v128_t roundToFloat(v128_t d, v128_t sigma) {
    const v128_t g = wasm_f64x2_mul(d, sigma);
    return wasm_f64x2_add(g, wasm_f64x2_sub(d, g));
}

#define CORV_REP2(M) M(0) M(1)
#define CORV_REP4(M) CORV_REP2(M) M(2) M(3)
#define CORV_REP12(M) CORV_REP4(M) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11)
#define CORV_DECL(g) v128_t a##g;
#define CORV_FIRST(g) a##g = roundToFloat(wasm_f64x2_mul(wasm_v128_load(newest + 2 * (g)), t), sigma);
#define CORV_TAP(g) \
    a##g = roundToFloat(wasm_f64x2_add(wasm_f64x2_mul(wasm_v128_load(p + 2 * (g)), t), a##g), sigma);
#define CORV_STORE(g) wasm_v128_store(o + 2 * (g), a##g);

#define CORV_CHUNK(NAME, REP)                                                                              \
    inline void NAME(const double* hist, const double* taps, int32_t older, double* o, AllPassRide& ride) { \
        const v128_t sigma = wasm_f64x2_splat(536870913.0);                                                 \
        REP(CORV_DECL)                                                                                      \
        const double* newest = hist + older;                                                                \
        v128_t t = wasm_f64x2_splat(taps[0]);                                                               \
        REP(CORV_FIRST)                                                                                     \
        const double* p = hist;                                                                             \
        for (int32_t k = 1; k <= older; ++k, ++p) {                                                         \
            t = wasm_f64x2_splat(taps[k]);                                                                  \
            REP(CORV_TAP)                                                                                   \
            if ((k & 1) && ride.next < ride.end) ride.step();                                               \
        }                                                                                                   \
        REP(CORV_STORE)                                                                                     \
    }

// Twelve sums fill the vector registers an engine gives a wasm function on
// x86-64 (sixteen) with the tap, sigma and two temporaries beside them.
CORV_CHUNK(chunkWide, CORV_REP12)
constexpr int32_t kWideFrames = 24;
CORV_CHUNK(chunkNarrow, CORV_REP2)
constexpr int32_t kNarrowFrames = 4;

#undef CORV_CHUNK
#undef CORV_STORE
#undef CORV_TAP
#undef CORV_FIRST
#undef CORV_DECL
#undef CORV_REP12
#undef CORV_REP4
#undef CORV_REP2

}  // namespace

void quickSimd128(const double* hist, const double* taps, int32_t older, double* out, int32_t count,
                  AllPassJob* job) {
    AllPassRide ride(job);
    int32_t j = 0;
    for (; j + kWideFrames <= count; j += kWideFrames) chunkWide(hist + j, taps, older, out + j, ride);
    for (; j < count; j += kNarrowFrames) chunkNarrow(hist + j, taps, older, out + j, ride);
}

}  // namespace corv::fir

namespace corv {

// ---- The stages around the filters, two frames per register ----

namespace {

// Four floats as two registers of two doubles, and back.
struct Pair {
    v128_t lo, hi;
};
inline Pair widen(v128_t v) {
    return {wasm_f64x2_promote_low_f32x4(v), wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(v, v, 2, 3, 2, 3))};
}
inline v128_t narrow(Pair p) {
    return wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(p.lo), wasm_f32x4_demote_f64x2_zero(p.hi), 0, 1, 4, 5);
}
inline Pair mul(Pair a, Pair b) { return {wasm_f64x2_mul(a.lo, b.lo), wasm_f64x2_mul(a.hi, b.hi)}; }
inline Pair mul(Pair a, v128_t b) { return {wasm_f64x2_mul(a.lo, b), wasm_f64x2_mul(a.hi, b)}; }
inline Pair add(Pair a, Pair b) { return {wasm_f64x2_add(a.lo, b.lo), wasm_f64x2_add(a.hi, b.hi)}; }
inline void store(double* to, Pair p) {
    wasm_v128_store(to, p.lo);
    wasm_v128_store(to + 2, p.hi);
}

// Lanes (all ones) of four floats outside the quick kernels' range.
inline v128_t unfit(v128_t v) {
    const v128_t a = wasm_f32x4_abs(v);
    const v128_t inRange = wasm_v128_and(wasm_f32x4_ge(a, wasm_f32x4_splat(float(fir::kQuickLow))),
                                         wasm_f32x4_le(a, wasm_f32x4_splat(float(fir::kQuickHigh))));
    return wasm_v128_not(wasm_v128_or(inRange, wasm_f32x4_eq(a, wasm_f32x4_splat(0.0f))));
}

// The lanes whose truncation falls outside lo..hi, counted as writeOutputFrame
// counts a clip; out of line, as the render reaches it only near full scale.
[[gnu::noinline, gnu::cold]] void countClipped(v128_t v, v128_t lo, v128_t hi, uint64_t& clipped) {
    const v128_t one = wasm_f64x2_splat(1.0);
    const v128_t beyond = wasm_v128_or(wasm_f64x2_ge(v, wasm_f64x2_add(hi, one)), wasm_f64x2_le(v, wasm_f64x2_sub(lo, one)));
    clipped += uint64_t(__builtin_popcount(unsigned(wasm_i64x2_bitmask(beyond))));
}

// Two doubles as int32 lanes 0 and 1 by truncateToOutput's rule: clamped, NaN
// to 0, truncated toward zero.
inline v128_t toSamples(v128_t v, v128_t lo, v128_t hi, uint64_t& clipped) {
    const v128_t clamped = wasm_f64x2_pmin(hi, wasm_f64x2_pmax(lo, v));
    // Only a lane the clamp changed (or a NaN) can have clipped.
    if (wasm_v128_any_true(wasm_f64x2_ne(clamped, v))) countClipped(v, lo, hi, clipped);
    const v128_t ordered = wasm_f64x2_eq(v, v);
    return wasm_i32x4_trunc_sat_f64x2_zero(wasm_v128_and(clamped, ordered));
}

// Four frames' input signals, as readInputSample reads them: every one an
// integer over 32768 (16-bit), 65536 (the mean of both 16-bit channels) or 128
// (8-bit), exact in float. Reads only the first `available` frames (1..4).
inline v128_t inputSignals(const uint8_t* frames, int32_t available, bool sixteenBit, int16_t inputChannel) {
    alignas(16) uint8_t spare[16] = {};
    if (available < 4) {
        std::memcpy(spare, frames, size_t(available) * (sixteenBit ? 4 : 2));
        frames = spare;
    }
    if (!sixteenBit) {  // the right byte plays no part in 8-bit audio
        const v128_t bytes = wasm_v128_load64_zero(frames);
        const v128_t left = wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(
            wasm_i8x16_shuffle(bytes, bytes, 0, 2, 4, 6, 0, 2, 4, 6, 0, 2, 4, 6, 0, 2, 4, 6)));
        return wasm_f32x4_mul(wasm_f32x4_convert_i32x4(wasm_i32x4_sub(left, wasm_i32x4_splat(128))),
                              wasm_f32x4_splat(0x1p-7f));
    }
    const v128_t v = wasm_v128_load(frames);
    const v128_t split = wasm_i16x8_shuffle(v, v, 0, 2, 4, 6, 1, 3, 5, 7);  // lefts, then rights
    const v128_t left = wasm_i32x4_extend_low_i16x8(split), right = wasm_i32x4_extend_high_i16x8(split);
    if (inputChannel == 0) return wasm_f32x4_mul(wasm_f32x4_convert_i32x4(left), wasm_f32x4_splat(0x1p-15f));
    if (inputChannel == 1) return wasm_f32x4_mul(wasm_f32x4_convert_i32x4(right), wasm_f32x4_splat(0x1p-15f));
    return wasm_f32x4_mul(wasm_f32x4_convert_i32x4(wasm_i32x4_add(left, right)), wasm_f32x4_splat(0x1p-16f));
}

// Four frames' float signals, of which only the first `available` (1..4) are read.
inline v128_t loadSignals(const float* x, int32_t available) {
    if (available >= 4) return wasm_v128_load(x);
    alignas(16) float spare[4] = {};
    std::memcpy(spare, x, size_t(available) * sizeof(float));
    return wasm_v128_load(spare);
}

// The delay-line inputs of count frames whose input signals load(j, available)
// gives four at a time.
template <class Load>
inline bool fullInputsOf(Load load, const PanGains* g, int32_t count, const double* levelGains, double* surround,
                         double* frontLeft, double* frontRight) {
    const v128_t gainL = wasm_f64x2_splat(levelGains[0]), gainC = wasm_f64x2_splat(levelGains[1]);
    const v128_t gainR = wasm_f64x2_splat(levelGains[2]), gainS = wasm_f64x2_splat(levelGains[3]);
    const v128_t matrix = wasm_f64x2_splat(double(kMatrixScale));
    v128_t bad = wasm_i32x4_splat(0);
    for (int32_t j = 0; j < count; j += 4) {
        const Pair in = widen(load(j, count - j < 4 ? count - j : 4));
        // Four frames' gains (left, centre, right, surround each), transposed.
        const v128_t g0 = wasm_v128_load(&g[j].left), g1 = wasm_v128_load(&g[j + 1].left);
        const v128_t g2 = wasm_v128_load(&g[j + 2].left), g3 = wasm_v128_load(&g[j + 3].left);
        const v128_t t01lo = wasm_i32x4_shuffle(g0, g1, 0, 4, 1, 5), t23lo = wasm_i32x4_shuffle(g2, g3, 0, 4, 1, 5);
        const v128_t t01hi = wasm_i32x4_shuffle(g0, g1, 2, 6, 3, 7), t23hi = wasm_i32x4_shuffle(g2, g3, 2, 6, 3, 7);
        const v128_t left = wasm_i32x4_shuffle(t01lo, t23lo, 0, 1, 4, 5);
        const v128_t center = wasm_i32x4_shuffle(t01lo, t23lo, 2, 3, 6, 7);
        const v128_t right = wasm_i32x4_shuffle(t01hi, t23hi, 0, 1, 4, 5);
        const v128_t back = wasm_i32x4_shuffle(t01hi, t23hi, 2, 3, 6, 7);
        const v128_t L = narrow(mul(mul(in, gainL), widen(left)));
        const v128_t C = narrow(mul(mul(in, gainC), widen(center)));
        const v128_t R = narrow(mul(mul(in, gainR), widen(right)));
        const v128_t S = narrow(mul(mul(in, gainS), widen(back)));
        const Pair centre = widen(narrow(mul(widen(C), matrix)));
        const v128_t fl = narrow(add(centre, widen(L)));
        const v128_t fr = narrow(add(widen(R), centre));
        store(surround + j, widen(S));
        store(frontLeft + j, widen(fl));
        store(frontRight + j, widen(fr));
        bad = wasm_v128_or(bad, wasm_v128_or(unfit(S), wasm_v128_or(unfit(fl), unfit(fr))));
    }
    return !wasm_v128_any_true(bad);
}

}  // namespace

namespace stage {

bool fullInputsSimd128(const uint8_t* frames, bool sixteenBit, int16_t inputChannel, const PanGains* g,
                       int32_t count, const double* levelGains, double* surround, double* frontLeft,
                       double* frontRight) {
    const int32_t frameSize = sixteenBit ? 4 : 2;
    return fullInputsOf(
        [&](int32_t j, int32_t available) {
            return inputSignals(frames + j * frameSize, available, sixteenBit, inputChannel);
        },
        g, count, levelGains, surround, frontLeft, frontRight);
}

bool signalInputsSimd128(const float* x, const PanGains* g, int32_t count, const double* levelGains,
                         double* surround, double* frontLeft, double* frontRight) {
    return fullInputsOf([&](int32_t j, int32_t available) { return loadSignals(x + j, available); }, g, count,
                        levelGains, surround, frontLeft, frontRight);
}

void signalOutputsSimd128(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                          double gainRt, float* lt, float* rt) {
    const v128_t gl = wasm_f64x2_splat(gainLt), gr = wasm_f64x2_splat(gainRt);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const Pair p = widen(wasm_v128_load(P + j));
        const Pair l = {wasm_f64x2_mul(wasm_f64x2_sub(wasm_v128_load(fL + j), p.lo), gl),
                        wasm_f64x2_mul(wasm_f64x2_sub(wasm_v128_load(fL + j + 2), p.hi), gl)};
        const Pair r = {wasm_f64x2_mul(wasm_f64x2_add(p.lo, wasm_v128_load(fR + j)), gr),
                        wasm_f64x2_mul(wasm_f64x2_add(p.hi, wasm_v128_load(fR + j + 2)), gr)};
        wasm_v128_store(lt + j, narrow(l));
        wasm_v128_store(rt + j, narrow(r));
    }
    signalOutputsPortable(fL + j, fR + j, P + j, count - j, gainLt, gainRt, lt + j, rt + j);
}

void fullOutputsSimd128(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                        double gainRt, bool sixteenBit, uint8_t* frames, uint64_t& clipped) {
    const v128_t lt = wasm_f64x2_splat(gainLt), rt = wasm_f64x2_splat(gainRt);
    const v128_t scale = wasm_f64x2_splat(sixteenBit ? kOutput16Bit.fullScale : kOutput8Bit.fullScale);
    const v128_t lo = wasm_f64x2_splat(double(sixteenBit ? kOutput16Bit.lo : kOutput8Bit.lo));
    const v128_t hi = wasm_f64x2_splat(double(sixteenBit ? kOutput16Bit.hi : kOutput8Bit.hi));
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const Pair p = widen(wasm_v128_load(P + j));
        v128_t ls[2], rs[2];
        for (int32_t h = 0; h < 2; ++h) {
            const v128_t ph = h ? p.hi : p.lo;
            const v128_t l =
                wasm_f64x2_mul(wasm_f64x2_mul(wasm_f64x2_sub(wasm_v128_load(fL + j + 2 * h), ph), lt), scale);
            const v128_t r =
                wasm_f64x2_mul(wasm_f64x2_mul(wasm_f64x2_add(ph, wasm_v128_load(fR + j + 2 * h)), rt), scale);
            ls[h] = toSamples(l, lo, hi, clipped);
            rs[h] = toSamples(r, lo, hi, clipped);
        }
        const v128_t l4 = wasm_i32x4_shuffle(ls[0], ls[1], 0, 1, 4, 5);
        const v128_t r4 = wasm_i32x4_shuffle(rs[0], rs[1], 0, 1, 4, 5);
        const v128_t first = wasm_i32x4_shuffle(l4, r4, 0, 4, 1, 5), second = wasm_i32x4_shuffle(l4, r4, 2, 6, 3, 7);
        if (sixteenBit) {
            wasm_v128_store(frames + 4 * j, wasm_i16x8_narrow_i32x4(first, second));
        } else {
            const v128_t offset = wasm_i32x4_splat(128);
            const v128_t words =
                wasm_i16x8_narrow_i32x4(wasm_i32x4_add(first, offset), wasm_i32x4_add(second, offset));
            wasm_v128_store64_lane(frames + 2 * j, wasm_u8x16_narrow_i16x8(words, words), 0);
        }
    }
    fullOutputsPortable(fL + j, fR + j, P + j, count - j, gainLt, gainRt, sixteenBit,
                        frames + j * (sixteenBit ? 4 : 2), clipped);
}

}  // namespace stage

}  // namespace corv

#endif
