// The 2-lane kernels: two frames per register, in double, written once in GCC
// and Clang vector extensions, which the compilers turn into SSE2 on x86 (the
// i686 build is compiled for SSE2 too) and simd128 in WebAssembly. Both have
// every operation here lane by lane in IEEE double and float, rounding to
// nearest (WebAssembly always; x86 under the default mode the kernels are run
// in), and no fused multiply-add (-ffp-contract=off), so the ranges of
// fast_encoder.h make them exact and they give the reference's bits. The
// values are moved between memory and registers with memcpy (any alignment)
// and the channels are stored little-endian, as both targets are.
#include "engine/fast_encoder.h"

#include <cstring>

#include "engine/all_pass_ride.h"
#include "engine/lanes.h"
#include "engine/sample_io.h"
#include "engine/x86/target.h"

namespace corv::fir {

namespace {

using namespace lanes;

// The double rounded to float inside the register: the split by 2^29 + 1.
inline D2 roundToFloat(D2 d, D2 sigma) {
    const D2 g = d * sigma;
    return g + (d - g);
}

#define CORV_REP2(M) M(0) M(1)
#define CORV_REP4(M) CORV_REP2(M) M(2) M(3)
#define CORV_REP12(M) CORV_REP4(M) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11)
#define CORV_DECL(g) D2 a##g;
#define CORV_FIRST(g) a##g = roundToFloat(load2(newest + 2 * (g)) * t, sigma);
#define CORV_TAP(g) a##g = roundToFloat(load2(p + 2 * (g)) * t + a##g, sigma);
#define CORV_STORE(g) store2(o + 2 * (g), a##g);

#define CORV_CHUNK(NAME, REP)                                                                              \
    inline void NAME(const double* hist, const double* taps, int32_t older, double* o, AllPassRide& ride) { \
        const D2 sigma = splat2(536870913.0);                                                              \
        REP(CORV_DECL)                                                                                      \
        const double* newest = hist + older;                                                                \
        D2 t = splat2(taps[0]);                                                                             \
        REP(CORV_FIRST)                                                                                     \
        const double* p = hist;                                                                             \
        for (int32_t k = 1; k <= older; ++k, ++p) {                                                         \
            t = splat2(taps[k]);                                                                            \
            REP(CORV_TAP)                                                                                   \
            if ((k & 1) && ride.next < ride.end) ride.step();                                               \
        }                                                                                                   \
        REP(CORV_STORE)                                                                                     \
    }

#if defined(CORV_X86) && !defined(CORV_X86_64)
// Eight vector registers on i686: four sums, the tap, sigma and two temporaries.
CORV_CHUNK(chunkWide, CORV_REP4)
constexpr int32_t kWideFrames = 8;
#else
// Twelve sums, the tap, sigma and two temporaries fill sixteen registers
// (x86-64, and the engines that run WebAssembly on it).
CORV_CHUNK(chunkWide, CORV_REP12)
constexpr int32_t kWideFrames = 24;
#endif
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

void quickLanes2(const double* hist, const double* taps, int32_t older, double* out, int32_t count, AllPassJob* job) {
    AllPassRide ride(job);
    int32_t j = 0;
    for (; j + kWideFrames <= count; j += kWideFrames) chunkWide(hist + j, taps, older, out + j, ride);
    for (; j < count; j += kNarrowFrames) chunkNarrow(hist + j, taps, older, out + j, ride);
}

}  // namespace corv::fir

namespace corv {

// ---- The stages around the filters, two frames per register ----

namespace {

using namespace lanes;

// Four floats as two registers of two doubles, and back.
struct Pair {
    D2 lo, hi;
};
inline Pair widen(F4 v) {
    const D4 d = __builtin_convertvector(v, D4);
    return {__builtin_shufflevector(d, d, 0, 1), __builtin_shufflevector(d, d, 2, 3)};
}
inline F4 narrow(Pair p) { return __builtin_convertvector(__builtin_shufflevector(p.lo, p.hi, 0, 1, 2, 3), F4); }
inline Pair mul(Pair a, Pair b) { return {a.lo * b.lo, a.hi * b.hi}; }
inline Pair mul(Pair a, D2 b) { return {a.lo * b, a.hi * b}; }
inline Pair add(Pair a, Pair b) { return {a.lo + b.lo, a.hi + b.hi}; }
inline void store(double* to, Pair p) {
    store2(to, p.lo);
    store2(to + 2, p.hi);
}

// The lanes of four pairs whose truncation falls outside lo..hi, counted as
// writeOutputFrame counts a clip; out of line, as the render reaches it only
// near full scale.
[[gnu::noinline, gnu::cold]] void countClipped(const D2* v, D2 lo, D2 hi, uint64_t& clipped) {
    for (int32_t k = 0; k < 4; ++k) {
        const L2 beyond = (v[k] >= hi + 1.0) | (v[k] <= lo - 1.0);
        clipped += uint64_t(-beyond[0] - beyond[1]);
    }
}

// Two doubles as int32 by truncateToOutput's rule: clamped, NaN to 0,
// truncated toward zero. The lanes the clamp changed (or NaNs) are added to
// `changed`.
inline I2 toSamples(D2 v, D2 lo, D2 hi, L2& changed) {
    const D2 raised = lo > v ? lo : v;  // a NaN stays
    const D2 clamped = hi < raised ? hi : raised;
    changed |= clamped != v;
    return __builtin_convertvector(D2(L2(clamped) & (v == v)), I2);
}

// The delay-line inputs of count frames whose input signals load(j, available)
// gives four at a time.
template <class Load>
inline bool fullInputsOf(Load load, const PanGains* g, int32_t count, const double* levelGains, double* surround,
                         double* frontLeft, double* frontRight) {
    const D2 gainL = splat2(levelGains[0]), gainC = splat2(levelGains[1]);
    const D2 gainR = splat2(levelGains[2]), gainS = splat2(levelGains[3]);
    const D2 matrix = splat2(double(kMatrixScale));
    I4 bad = {0, 0, 0, 0};
    for (int32_t j = 0; j < count; j += 4) {
        const Pair in = widen(load(j, count - j < 4 ? count - j : 4));
        // Four frames' gains (left, centre, right, surround each), transposed.
        const F4 g0 = load4(&g[j].left), g1 = load4(&g[j + 1].left);
        const F4 g2 = load4(&g[j + 2].left), g3 = load4(&g[j + 3].left);
        const F4 t01lo = __builtin_shufflevector(g0, g1, 0, 4, 1, 5), t23lo = __builtin_shufflevector(g2, g3, 0, 4, 1, 5);
        const F4 t01hi = __builtin_shufflevector(g0, g1, 2, 6, 3, 7), t23hi = __builtin_shufflevector(g2, g3, 2, 6, 3, 7);
        const F4 left = __builtin_shufflevector(t01lo, t23lo, 0, 1, 4, 5);
        const F4 center = __builtin_shufflevector(t01lo, t23lo, 2, 3, 6, 7);
        const F4 right = __builtin_shufflevector(t01hi, t23hi, 0, 1, 4, 5);
        const F4 back = __builtin_shufflevector(t01hi, t23hi, 2, 3, 6, 7);
        const F4 L = narrow(mul(mul(in, gainL), widen(left)));
        const F4 C = narrow(mul(mul(in, gainC), widen(center)));
        const F4 R = narrow(mul(mul(in, gainR), widen(right)));
        const F4 S = narrow(mul(mul(in, gainS), widen(back)));
        const Pair centre = widen(narrow(mul(widen(C), matrix)));
        const F4 fl = narrow(add(centre, widen(L)));
        const F4 fr = narrow(add(widen(R), centre));
        store(surround + j, widen(S));
        store(frontLeft + j, widen(fl));
        store(frontRight + j, widen(fr));
        bad |= unfit(S) | unfit(fl) | unfit(fr);
    }
    return (bad[0] | bad[1] | bad[2] | bad[3]) == 0;
}

}  // namespace

namespace stage {

bool fullInputsLanes2(const uint8_t* frames, bool sixteenBit, int16_t inputChannel, const PanGains* g, int32_t count,
                      const double* levelGains, double* surround, double* frontLeft, double* frontRight) {
    const int32_t frameSize = sixteenBit ? 4 : 2;
    return fullInputsOf(
        [&](int32_t j, int32_t available) {
            return inputSignals(frames + j * frameSize, available, sixteenBit, inputChannel);
        },
        g, count, levelGains, surround, frontLeft, frontRight);
}

bool signalInputsLanes2(const float* x, const PanGains* g, int32_t count, const double* levelGains, double* surround,
                        double* frontLeft, double* frontRight) {
    return fullInputsOf([&](int32_t j, int32_t available) { return loadSignals(x + j, available); }, g, count,
                        levelGains, surround, frontLeft, frontRight);
}

void signalOutputsLanes2(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                         double gainRt, float* lt, float* rt) {
    const D2 gl = splat2(gainLt), gr = splat2(gainRt);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const Pair p = widen(load4(P + j));
        const Pair l = {(load2(fL + j) - p.lo) * gl, (load2(fL + j + 2) - p.hi) * gl};
        const Pair r = {(p.lo + load2(fR + j)) * gr, (p.hi + load2(fR + j + 2)) * gr};
        store4(lt + j, narrow(l));
        store4(rt + j, narrow(r));
    }
    signalOutputsPortable(fL + j, fR + j, P + j, count - j, gainLt, gainRt, lt + j, rt + j);
}

void fullOutputsLanes2(const double* fL, const double* fR, const float* P, int32_t count, double gainLt, double gainRt,
                       bool sixteenBit, uint8_t* frames, uint64_t& clipped) {
    const D2 lt = splat2(gainLt), rt = splat2(gainRt);
    const D2 scale = splat2(sixteenBit ? kOutput16Bit.fullScale : kOutput8Bit.fullScale);
    const D2 lo = splat2(double(sixteenBit ? kOutput16Bit.lo : kOutput8Bit.lo));
    const D2 hi = splat2(double(sixteenBit ? kOutput16Bit.hi : kOutput8Bit.hi));
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const Pair p = widen(load4(P + j));
        const D2 v[4] = {(load2(fL + j) - p.lo) * lt * scale, (load2(fL + j + 2) - p.hi) * lt * scale,
                         (p.lo + load2(fR + j)) * rt * scale, (p.hi + load2(fR + j + 2)) * rt * scale};
        I2 ls[2], rs[2];
        L2 changed = {0, 0};
        ls[0] = toSamples(v[0], lo, hi, changed), ls[1] = toSamples(v[1], lo, hi, changed);
        rs[0] = toSamples(v[2], lo, hi, changed), rs[1] = toSamples(v[3], lo, hi, changed);
        // Only a lane the clamp changed (or a NaN) can have clipped.
        if (changed[0] | changed[1]) countClipped(v, lo, hi, clipped);
        // The frames' samples in order, left then right, already in range.
        const I4 l4 = __builtin_shufflevector(ls[0], ls[1], 0, 1, 2, 3);
        const I4 r4 = __builtin_shufflevector(rs[0], rs[1], 0, 1, 2, 3);
        const I4 first = __builtin_shufflevector(l4, r4, 0, 4, 1, 5), second = __builtin_shufflevector(l4, r4, 2, 6, 3, 7);
        if (sixteenBit) {
            const S4 a = __builtin_convertvector(first, S4), b = __builtin_convertvector(second, S4);
            std::memcpy(frames + 4 * j, &a, sizeof a);
            std::memcpy(frames + 4 * j + 8, &b, sizeof b);
        } else {
            const U4 a = __builtin_convertvector(first + 128, U4), b = __builtin_convertvector(second + 128, U4);
            std::memcpy(frames + 2 * j, &a, sizeof a);
            std::memcpy(frames + 2 * j + 4, &b, sizeof b);
        }
    }
    fullOutputsPortable(fL + j, fR + j, P + j, count - j, gainLt, gainRt, sixteenBit, frames + j * (sixteenBit ? 4 : 2),
                        clipped);
}

}  // namespace stage

}  // namespace corv
