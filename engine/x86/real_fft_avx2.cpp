// The real transform's middle stages eight lanes wide, compiled for AVX2 (the
// narrowest spans four wide, as everywhere): the same operations on each value
// as the four-lane stages, so the same bits.
#include "engine/fft_stages.h"

namespace corv::fft {

namespace {
typedef float F8 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
}  // namespace

void forwardMiddleAvx2(float* re, float* im, int32_t m, const float* twiddleRe, const float* twiddleIm) {
    forwardMiddle<F8, F4>(re, im, m, twiddleRe, twiddleIm);
}

void backwardMiddleAvx2(float* re, float* im, int32_t m, const float* twiddleReEnd, const float* twiddleImEnd) {
    backwardMiddle<F8, F4>(re, im, m, twiddleReEnd, twiddleImEnd);
}

}  // namespace corv::fft
