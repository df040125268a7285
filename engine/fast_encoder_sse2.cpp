// The SSE2 FIR kernel, the baseline of every x86 host (the i686 build is compiled
// for SSE2 too): two frames per register, in double. The rounding to float
// inside the register and the ranges that make it exact are those of the AVX2
// kernel (fast_encoder_avx2.cpp); SSE2 has no fused multiply-add, and needs
// none, as the product of two float32 values is exact in double.
#include "engine/fast_encoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace corv::fir {

namespace {

inline __m128d roundToFloat(__m128d d, __m128d sigma) {
    const __m128d g = _mm_mul_pd(d, sigma);
    return _mm_add_pd(g, _mm_sub_pd(d, g));
}

#define CORV_REP2(M) M(0) M(1)
#define CORV_REP4(M) CORV_REP2(M) M(2) M(3)
#define CORV_REP12(M) CORV_REP4(M) M(4) M(5) M(6) M(7) M(8) M(9) M(10) M(11)
#define CORV_DECL(g) __m128d a##g;
#define CORV_FIRST(g) a##g = roundToFloat(_mm_mul_pd(_mm_loadu_pd(newest + 2 * (g)), t), sigma);
#define CORV_TAP(g) a##g = roundToFloat(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(p + 2 * (g)), t), a##g), sigma);
#define CORV_STORE(g) _mm_storeu_pd(o + 2 * (g), a##g);

#define CORV_CHUNK(NAME, REP)                                                             \
    inline void NAME(const double* hist, const double* taps, int32_t older, double* o) { \
        const __m128d sigma = _mm_set1_pd(536870913.0);                                 \
        REP(CORV_DECL)                                                                   \
        const double* newest = hist + older;                                             \
        __m128d t = _mm_set1_pd(taps[0]);                                                \
        REP(CORV_FIRST)                                                                  \
        const double* p = hist;                                                          \
        for (int32_t k = 1; k <= older; ++k, ++p) {                                      \
            t = _mm_set1_pd(taps[k]);                                                    \
            REP(CORV_TAP)                                                                \
        }                                                                                \
        REP(CORV_STORE)                                                                  \
    }

#if defined(__x86_64__) || defined(_M_X64)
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

void quickSse2(const double* hist, const double* taps, int32_t older, double* out, int32_t count) {
    int32_t j = 0;
    for (; j + kWideFrames <= count; j += kWideFrames) chunkWide(hist + j, taps, older, out + j);
    for (; j < count; j += kNarrowFrames) chunkNarrow(hist + j, taps, older, out + j);
}

}  // namespace corv::fir

#endif
