#pragma once
// The high-rate image filter's sums over a run of frames of Lt and Rt: frame
// j's output is the sum of taps[k] * x[j - back[k]] over the taps that are not
// zero, from 0 in tap order (a zero tap adds nothing, so skipping it keeps
// every bit), left a double. The vector kernels give those bits: each lane
// is one frame's sum, and four sums a channel are under way at once, so the
// additions do not wait on each other.
#include <cstdint>
#include <cstring>

namespace corv::image {

// The rule, one frame: `newest` is the frame's sample in its straight history.
inline double sum(const double* taps, const int32_t* back, int32_t n, const double* newest) {
    double s = 0.0;
    for (int32_t k = 0; k < n; ++k) s += taps[k] * newest[-back[k]];
    return s;
}

using Kernel = void (*)(const double* taps, const int32_t* back, int32_t n, const double* lt, const double* rt,
                        int32_t count, double* outLt, double* outRt);

// The kernel for a vector type of the compiler's vector extension (2 lanes:
// SSE2, simd128 or plain code; 4 lanes: AVX2). Internal linkage, so each file
// compiles its own copy for its own instruction set.
namespace {
template <class Lanes>
void sumsInLanes(const double* taps, const int32_t* back, int32_t n, const double* lt, const double* rt,
                 int32_t count, double* outLt, double* outRt) {
    constexpr int32_t kLanes = int32_t(sizeof(Lanes) / sizeof(double));
    constexpr int32_t kStep = 4 * kLanes;
    int32_t j = 0;
    for (; j + kStep <= count; j += kStep) {
        Lanes l0 = {}, l1 = {}, l2 = {}, l3 = {}, r0 = {}, r1 = {}, r2 = {}, r3 = {};
        for (int32_t k = 0; k < n; ++k) {
            const double h = taps[k];
            const double* a = lt + j - back[k];
            const double* b = rt + j - back[k];
            Lanes x0, x1, x2, x3, y0, y1, y2, y3;
            std::memcpy(&x0, a, sizeof x0);
            std::memcpy(&x1, a + kLanes, sizeof x1);
            std::memcpy(&x2, a + 2 * kLanes, sizeof x2);
            std::memcpy(&x3, a + 3 * kLanes, sizeof x3);
            std::memcpy(&y0, b, sizeof y0);
            std::memcpy(&y1, b + kLanes, sizeof y1);
            std::memcpy(&y2, b + 2 * kLanes, sizeof y2);
            std::memcpy(&y3, b + 3 * kLanes, sizeof y3);
            l0 += h * x0, l1 += h * x1, l2 += h * x2, l3 += h * x3;
            r0 += h * y0, r1 += h * y1, r2 += h * y2, r3 += h * y3;
        }
        for (int32_t i = 0; i < kLanes; ++i) {
            outLt[j + i] = l0[i], outLt[j + kLanes + i] = l1[i];
            outLt[j + 2 * kLanes + i] = l2[i], outLt[j + 3 * kLanes + i] = l3[i];
            outRt[j + i] = r0[i], outRt[j + kLanes + i] = r1[i];
            outRt[j + 2 * kLanes + i] = r2[i], outRt[j + 3 * kLanes + i] = r3[i];
        }
    }
    for (; j < count; ++j) {
        outLt[j] = sum(taps, back, n, lt + j);
        outRt[j] = sum(taps, back, n, rt + j);
    }
}
}  // namespace

void sums2(const double* taps, const int32_t* back, int32_t n, const double* lt, const double* rt, int32_t count,
           double* outLt, double* outRt);
void sumsAvx2(const double* taps, const int32_t* back, int32_t n, const double* lt, const double* rt, int32_t count,
              double* outLt, double* outRt);
// The kernel this processor runs: AVX2 where it has it (x86), else two lanes.
Kernel activeKernel();

}  // namespace corv::image
