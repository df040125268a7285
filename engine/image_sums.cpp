/*
 * Builds the two-lane image-filter kernel from the shared template and picks between it and AVX2.
 */
#include "engine/image_sums.h"

#include "engine/fast_encoder.h"
#include "engine/x86/target.h"

namespace corv::image {

void sums2(const double* taps, const int32_t* back, int32_t n, const double* lt, const double* rt, int32_t count,
           double* outLt, double* outRt) {
    // Sixteen-byte lanes hold two doubles, so eight frames go per pass; of 11, the last 3 go
    // singly.
    sumsInLanes<double __attribute__((vector_size(16)))>(taps, back, n, lt, rt, count, outLt, outRt);
}

Kernel activeKernel() {
#if defined(CORV_X86)
    if (activeFastKernel(FastKernel::automatic) == FastKernel::avx2) return sumsAvx2;
#endif
    return sums2;
}

}  // namespace corv::image
