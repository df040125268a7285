// The AVX2 FIR kernel: four frames per register, in double, twelve registers of
// frames side by side so that enough independent tap sums are in flight to
// hide the latency of one tap (multiply-add, then the rounding to float).
//
// Rounding to float inside the register: with sigma = 2^29 + 1, g = sigma * d,
// hi = g + (d - g) is d rounded to 24 significant bits, to nearest, ties to
// even, the classic splitting of a double into two halves. That is float(d)
// whenever d lies in the normal float range or is a float already; the caller
// keeps history and taps in ranges where every tap sum is one or the other
// (fast_encoder.h).
//
// The multiply-add is fused: the product of two float32 values is exact in
// double, so fma(slot, h, sum) rounds once, just as slot * h + sum does.
#include "engine/fast_encoder.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

namespace corv::fir {

namespace {

inline __m256d roundToFloat(__m256d d, __m256d sigma) {
    const __m256d g = _mm256_mul_pd(d, sigma);
    return _mm256_add_pd(g, _mm256_sub_pd(d, g));
}

#define CORV_REP4(M) M(0) M(1) M(2) M(3)
#define CORV_REP12(M) CORV_REP4(M) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11)
#define CORV_DECL(g) __m256d a##g;
#define CORV_FIRST(g) a##g = roundToFloat(_mm256_mul_pd(_mm256_loadu_pd(newest + 4 * (g)), t), sigma);
#define CORV_TAP(g) a##g = roundToFloat(_mm256_fmadd_pd(_mm256_loadu_pd(p + 4 * (g)), t, a##g), sigma);
#define CORV_STORE(g) _mm256_storeu_pd(o + 4 * (g), a##g);

// One chunk of 4 * G frames starting at hist/out; the accumulators are named
// registers (an array of vectors would live in memory).
#define CORV_CHUNK(NAME, REP)                                                             \
    inline void NAME(const double* hist, const double* taps, int32_t older, double* o) { \
        const __m256d sigma = _mm256_set1_pd(536870913.0);                              \
        REP(CORV_DECL)                                                                   \
        const double* newest = hist + older;                                             \
        __m256d t = _mm256_broadcast_sd(taps);                                           \
        REP(CORV_FIRST)                                                                  \
        const double* p = hist;                                                          \
        for (int32_t k = 1; k <= older; ++k, ++p) {                                      \
            t = _mm256_broadcast_sd(taps + k);                                           \
            REP(CORV_TAP)                                                                \
        }                                                                                \
        REP(CORV_STORE)                                                                  \
    }

#if defined(__x86_64__) || defined(_M_X64)
CORV_CHUNK(chunkWide, CORV_REP12)
constexpr int32_t kWideFrames = 48;
#else
// Eight vector registers on i686: four sums, the tap, sigma and two temporaries.
CORV_CHUNK(chunkWide, CORV_REP4)
constexpr int32_t kWideFrames = 16;
#endif
CORV_CHUNK(chunkNarrow, CORV_REP4)
constexpr int32_t kNarrowFrames = 16;

#undef CORV_CHUNK
#undef CORV_STORE
#undef CORV_TAP
#undef CORV_FIRST
#undef CORV_DECL
#undef CORV_REP12
#undef CORV_REP4

}  // namespace

void quickAvx2(const double* hist, const double* taps, int32_t older, double* out, int32_t count) {
    int32_t j = 0;
    for (; j + kWideFrames <= count; j += kWideFrames) chunkWide(hist + j, taps, older, out + j);
    for (; j < count; j += kNarrowFrames) chunkNarrow(hist + j, taps, older, out + j);
}

}  // namespace corv::fir

#endif
