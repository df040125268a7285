// The SSE2 FIR kernel, the baseline of every x86 host (the i686 build is compiled
// for SSE2 too): two frames per register, in double. The rounding to float
// inside the register and the ranges that make it exact are those of the AVX2
// kernel (fast_encoder_avx2.cpp); SSE2 has no fused multiply-add, and needs
// none, as the product of two float32 values is exact in double.
#include "engine/fast_encoder.h"
#include "engine/x86/target.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include "engine/all_pass_ride.h"
#include "engine/sample_io.h"
#include "engine/x86/fast_input_simd.h"

namespace corv::fir {

namespace {

// Algebraically g + (d - g) is d itself: the result is rounded only because each of the three
// operations rounds, so the order must stay and value-changing float optimisations would break it.
// For d = 1 + 2^-30, g becomes 536870913.5, d - g becomes -536870912.5, and their sum is 1.0,
// which is float(d).
inline __m128d roundToFloat(__m128d d, __m128d sigma) {
    const __m128d g = _mm_mul_pd(d, sigma);
    return _mm_add_pd(g, _mm_sub_pd(d, g));
}

#define CORV_REP2(M) M(0) M(1)
#define CORV_REP4(M) CORV_REP2(M) M(2) M(3)
#define CORV_REP12(M) CORV_REP4(M) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11)
#define CORV_DECL(g) __m128d a##g;
#define CORV_FIRST(g) a##g = roundToFloat(_mm_mul_pd(_mm_loadu_pd(newest + 2 * (g)), t), sigma);
// p moves on by one frame per tap, so the loads cannot all be aligned. The product of two 24-bit
// values fits a double's 53 bits; the addition rounds once, then the sum is cut to float before
// the next tap, as in a scalar float loop.
#define CORV_TAP(g) a##g = roundToFloat(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(p + 2 * (g)), t), a##g), sigma);
#define CORV_STORE(g) _mm_storeu_pd(o + 2 * (g), a##g);

// Output frame i starts with taps[0] * hist[older + i], then adds taps[k] * hist[k - 1 + i] for k
// = 1 to older. With older = 3, frame 0 takes hist[3], hist[0], hist[1], hist[2] in that order; as
// every partial sum is rounded, another order could change the result. The ride is stepped on odd
// k, so at most 16 times per chunk when older is 31.
#define CORV_CHUNK(NAME, REP)                                                             \
    inline void NAME(const double* hist, const double* taps, int32_t older, double* o, AllPassRide& ride) { \
        const __m128d sigma = _mm_set1_pd(536870913.0);                                 \
        REP(CORV_DECL)                                                                   \
        const double* newest = hist + older;                                             \
        __m128d t = _mm_set1_pd(taps[0]);                                                \
        REP(CORV_FIRST)                                                                  \
        const double* p = hist;                                                          \
        for (int32_t k = 1; k <= older; ++k, ++p) {                                      \
            t = _mm_set1_pd(taps[k]);                                                    \
            REP(CORV_TAP)                                                                \
            if ((k & 1) && ride.next < ride.end) ride.step();                            \
        }                                                                                \
        REP(CORV_STORE)                                                                  \
    }

#if defined(CORV_X86_64)
// Twelve sums, the tap, sigma and two temporaries fill the sixteen vector registers of x86-64. The
// frame constant that follows each chunk must stay twice its number of sums, or the loops in
// quickSse2 would skip or repeat frames.
CORV_CHUNK(chunkWide, CORV_REP12)
constexpr int32_t kWideFrames = 24;
#else
// Eight vector registers on i686: four sums, the tap, sigma and two temporaries.
CORV_CHUNK(chunkWide, CORV_REP4)
constexpr int32_t kWideFrames = 8;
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

// The narrow chunks always work on four whole frames, so out must have room for count rounded up
// to a multiple of four, and hist must be readable for older more than that. A count of 30 writes
// 32 frames. A count of zero runs no chunk.
void quickSse2(const double* hist, const double* taps, int32_t older, double* out, int32_t count, AllPassJob* job) {
    // One ride serves all chunks, so the job goes on from one chunk to the next instead of
    // starting again.
    AllPassRide ride(job);
    int32_t j = 0;
    for (; j + kWideFrames <= count; j += kWideFrames) chunkWide(hist + j, taps, older, out + j, ride);
    for (; j < count; j += kNarrowFrames) chunkNarrow(hist + j, taps, older, out + j, ride);
}

}  // namespace corv::fir

namespace corv {

// ---- The stages around the filters, two frames per register ----

namespace {

// The lanes whose truncation falls outside lo..hi, counted as writeOutputFrame
// counts a clip; out of line, as the render reaches it only near full scale.
[[gnu::noinline, gnu::cold]] void countClipped(__m128d v, __m128d lo, __m128d hi, uint64_t& clipped) {
    const __m128d one = _mm_set1_pd(1.0);
    // The bounds are one beyond lo and hi because truncation drops the fraction: with hi = 32767,
    // 32767.9 still becomes 32767 and is no clip, while 32768.0 is one. A NaN fails both
    // comparisons and is not counted.
    const int beyond = _mm_movemask_pd(_mm_or_pd(_mm_cmpge_pd(v, _mm_add_pd(hi, one)), _mm_cmple_pd(v, _mm_sub_pd(lo, one))));
    clipped += uint64_t(__builtin_popcount(unsigned(beyond)));
}

inline __m128i toSamples(__m128d v, __m128d lo, __m128d hi, uint64_t& clipped) {
    // The operand order matters: max and min return their second operand when either is NaN, so a
    // NaN in v survives the clamp and the mask below can turn it into 0. With the operands swapped
    // it would come out as a limit.
    const __m128d clamped = _mm_min_pd(hi, _mm_max_pd(lo, v));
    // Only a lane the clamp changed (or a NaN) can have clipped.
    if (_mm_movemask_pd(_mm_cmpneq_pd(clamped, v))) countClipped(v, lo, hi, clipped);
    // The two results land in the low half of the register and the upper half is zero, which is
    // why fullOutputsSse2 joins two of these by their low halves.
    return _mm_cvttpd_epi32(_mm_and_pd(clamped, _mm_cmpord_pd(v, v)));
}

// Gives all ones in each lane whose value is neither zero, of either sign, nor of a magnitude from
// kQuickLow to kQuickHigh. A NaN fails all the comparisons and so counts as unfit.
inline __m128 unfit(__m128 v) {
    const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(a, _mm_set1_ps(float(fir::kQuickLow))),
                                      _mm_cmple_ps(a, _mm_set1_ps(float(fir::kQuickHigh))));
    return _mm_andnot_ps(_mm_or_ps(inRange, _mm_cmpeq_ps(a, _mm_setzero_ps())), _mm_castsi128_ps(_mm_set1_epi32(-1)));
}

// Four floats as two registers of two doubles, and back.
struct Pair {
    __m128d lo, hi;
};
inline Pair widen(__m128 v) { return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))}; }
// A true conversion to float, right also for results outside the normal float range, where
// roundToFloat would keep 24 bits regardless.
inline __m128 narrow(Pair p) { return _mm_movelh_ps(_mm_cvtpd_ps(p.lo), _mm_cvtpd_ps(p.hi)); }
inline Pair mul(Pair a, Pair b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Pair mul(Pair a, __m128d b) { return {_mm_mul_pd(a.lo, b), _mm_mul_pd(a.hi, b)}; }
inline Pair add(Pair a, Pair b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline void store(double* to, Pair p) {
    _mm_storeu_pd(to, p.lo);
    _mm_storeu_pd(to + 2, p.hi);
}

}  // namespace

namespace stage {

namespace {

// The delay-line inputs of count frames whose input signals load(j, available)
// gives four at a time.
template <class Load>
inline bool fullInputsOf(Load load, const PanGains* g, int32_t count, const double* levelGains, double* surround,
                         double* frontLeft, double* frontRight) {
    const __m128d gainL = _mm_set1_pd(levelGains[0]), gainC = _mm_set1_pd(levelGains[1]);
    const __m128d gainR = _mm_set1_pd(levelGains[2]), gainS = _mm_set1_pd(levelGains[3]);
    const __m128d matrix = _mm_set1_pd(double(kMatrixScale));
    __m128 bad = _mm_setzero_ps();
    // Each pass reads four gains and stores four frames even at the end, so g and the three
    // outputs need room for count rounded up to a multiple of four: a count of 6 touches 8. Only
    // load is told how many frames are really there.
    for (int32_t j = 0; j < count; j += 4) {
        const Pair in = widen(load(j, count - j < 4 ? count - j : 4));
        // Each load takes the four consecutive floats of one frame's PanGains; the names fit the
        // contents only after the transpose.
        __m128 left = _mm_loadu_ps(&g[j].left), center = _mm_loadu_ps(&g[j + 1].left);
        __m128 right = _mm_loadu_ps(&g[j + 2].left), back = _mm_loadu_ps(&g[j + 3].left);
        _MM_TRANSPOSE4_PS(left, center, right, back);
        // Both products are formed in double, level gain first, and rounded to float once.
        const __m128 L = narrow(mul(mul(in, gainL), widen(left)));
        const __m128 C = narrow(mul(mul(in, gainC), widen(center)));
        const __m128 R = narrow(mul(mul(in, gainR), widen(right)));
        const __m128 S = narrow(mul(mul(in, gainS), widen(back)));
        // The scaled centre is rounded to float before it is added, so both fronts receive the
        // same value.
        const Pair centre = widen(narrow(mul(widen(C), matrix)));
        const __m128 fl = narrow(add(centre, widen(L)));
        const __m128 fr = narrow(add(widen(R), centre));
        store(surround + j, widen(S));
        store(frontLeft + j, widen(fl));
        store(frontRight + j, widen(fr));
        // An unfit value does not stop the loop: the outputs are filled in any case, and the
        // result is false if any lane was unfit, including the surplus lanes of a last partial
        // group.
        bad = _mm_or_ps(bad, _mm_or_ps(unfit(S), _mm_or_ps(unfit(fl), unfit(fr))));
    }
    return _mm_movemask_ps(bad) == 0;
}

}  // namespace

bool fullInputsSse2(const uint8_t* frames, bool sixteenBit, int16_t inputChannel, const PanGains* g, int32_t count,
                    const double* levelGains, double* surround, double* frontLeft, double* frontRight) {
    const int32_t frameSize = sixteenBit ? 4 : 2;
    return fullInputsOf(
        [&](int32_t j, int32_t available) {
            return inputSignals(frames + j * frameSize, available, sixteenBit, inputChannel);
        },
        g, count, levelGains, surround, frontLeft, frontRight);
}

bool signalInputsSse2(const float* x, const PanGains* g, int32_t count, const double* levelGains, double* surround,
                      double* frontLeft, double* frontRight) {
    return fullInputsOf([&](int32_t j, int32_t available) { return loadSignals(x + j, available); }, g, count,
                        levelGains, surround, frontLeft, frontRight);
}

// P is subtracted on the left and added on the right, so it reaches the two outputs in opposite
// phase. Unlike the input stage, this one writes no frame past count: of 10 frames, 8 go through
// the registers and the portable version does the last 2.
void signalOutputsSse2(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                       double gainRt, float* lt, float* rt) {
    const __m128d gl = _mm_set1_pd(gainLt), gr = _mm_set1_pd(gainRt);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const Pair p = widen(_mm_loadu_ps(P + j));
        const Pair l = {_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(fL + j), p.lo), gl),
                        _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(fL + j + 2), p.hi), gl)};
        const Pair r = {_mm_mul_pd(_mm_add_pd(p.lo, _mm_loadu_pd(fR + j)), gr),
                        _mm_mul_pd(_mm_add_pd(p.hi, _mm_loadu_pd(fR + j + 2)), gr)};
        _mm_storeu_ps(lt + j, narrow(l));
        _mm_storeu_ps(rt + j, narrow(r));
    }
    signalOutputsPortable(fL + j, fR + j, P + j, count - j, gainLt, gainRt, lt + j, rt + j);
}

void fullOutputsSse2(const double* fL, const double* fR, const float* P, int32_t count, double gainLt, double gainRt,
                     bool sixteenBit, uint8_t* frames, uint64_t& clipped) {
    const __m128d lt = _mm_set1_pd(gainLt), rt = _mm_set1_pd(gainRt);
    const __m128d scale = _mm_set1_pd(sixteenBit ? kOutput16Bit.fullScale : kOutput8Bit.fullScale);
    const __m128d lo = _mm_set1_pd(double(sixteenBit ? kOutput16Bit.lo : kOutput8Bit.lo));
    const __m128d hi = _mm_set1_pd(double(sixteenBit ? kOutput16Bit.hi : kOutput8Bit.hi));
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const Pair p = widen(_mm_loadu_ps(P + j));
        __m128i ls[2], rs[2];
        for (int32_t h = 0; h < 2; ++h) {
            const __m128d ph = h ? p.hi : p.lo;
            const __m128d l = _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(fL + j + 2 * h), ph), lt), scale);
            const __m128d r = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(ph, _mm_loadu_pd(fR + j + 2 * h)), rt), scale);
            ls[h] = toSamples(l, lo, hi, clipped);
            rs[h] = toSamples(r, lo, hi, clipped);
        }
        // Joins the halves into four left and four right samples, which the next line interleaves
        // as left, right, left, right.
        const __m128i l4 = _mm_unpacklo_epi64(ls[0], ls[1]), r4 = _mm_unpacklo_epi64(rs[0], rs[1]);
        const __m128i first = _mm_unpacklo_epi32(l4, r4), second = _mm_unpackhi_epi32(l4, r4);
        if (sixteenBit) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 4 * j), _mm_packs_epi32(first, second));
        } else {
            // Eight-bit samples are stored unsigned around 128, so -128 becomes 0 and 0 becomes
            // 128. The eight bytes stored are four frames of two channels.
            const __m128i offset = _mm_set1_epi32(128);
            const __m128i words = _mm_packs_epi32(_mm_add_epi32(first, offset), _mm_add_epi32(second, offset));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(frames + 2 * j), _mm_packus_epi16(words, words));
        }
    }
    // The remaining zero to three frames add to the same clipped count.
    fullOutputsPortable(fL + j, fR + j, P + j, count - j, gainLt, gainRt, sixteenBit, frames + j * (sixteenBit ? 4 : 2),
                        clipped);
}

}  // namespace stage

}  // namespace corv

#endif
