// The image filter's sums four lanes wide, compiled for AVX2.
#include "engine/image_sums.h"

namespace corv::image {

void sumsAvx2(const double* taps, const int32_t* back, int32_t n, const double* lt, const double* rt, int32_t count,
              double* outLt, double* outRt) {
    sumsInLanes<double __attribute__((vector_size(32)))>(taps, back, n, lt, rt, count, outLt, outRt);
}

}  // namespace corv::image
