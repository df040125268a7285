#include "engine/pan_law.h"

namespace corv {

namespace {

// 64 * sqrt(i) rounded to the nearest integer, in integers only: round(sqrt(n))
// for n = 4096 * i. With m = floor(sqrt(n)), sqrt(n) lies above m + 0.5 exactly
// when n > m * m + m (n is an integer, so the half never ties).
constexpr int16_t sqrtEntry(int32_t i) {
    if (i == 0) return 32;  // entry 0 is not 0: a silent channel still gets 32/4096
    const int32_t n = 4096 * i;
    int32_t lo = 0, hi = 4096;  // floor(sqrt(n)) lies in [lo, hi)
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (mid * mid <= n) lo = mid;
        else hi = mid;
    }
    return int16_t(n - lo * lo > lo ? lo + 1 : lo);
}

// The table is built by the rule at compile time: eight entries per E8, and so on
// up to the 4096 entries of E4096.
#define CORV_E8(i) sqrtEntry(i), sqrtEntry(i + 1), sqrtEntry(i + 2), sqrtEntry(i + 3), \
                   sqrtEntry(i + 4), sqrtEntry(i + 5), sqrtEntry(i + 6), sqrtEntry(i + 7)
#define CORV_E64(i) CORV_E8(i), CORV_E8(i + 8), CORV_E8(i + 16), CORV_E8(i + 24), \
                    CORV_E8(i + 32), CORV_E8(i + 40), CORV_E8(i + 48), CORV_E8(i + 56)
#define CORV_E512(i) CORV_E64(i), CORV_E64(i + 64), CORV_E64(i + 128), CORV_E64(i + 192), \
                     CORV_E64(i + 256), CORV_E64(i + 320), CORV_E64(i + 384), CORV_E64(i + 448)
#define CORV_E4096 CORV_E512(0), CORV_E512(512), CORV_E512(1024), CORV_E512(1536), \
                   CORV_E512(2048), CORV_E512(2560), CORV_E512(3072), CORV_E512(3584)

}  // namespace

alignas(64) constexpr int16_t PanSqrtTable[kPanSqrtTableSize] = {CORV_E4096};

#undef CORV_E4096
#undef CORV_E512
#undef CORV_E64
#undef CORV_E8

static_assert(PanSqrtTable[0] == 32 && PanSqrtTable[1] == 64 && PanSqrtTable[2] == 91);
static_assert(PanSqrtTable[4094] == 4095 && PanSqrtTable[4095] == 4095);

PanGains computePanGains(int16_t x, int16_t y) {
    // Horizontal weights: left and centre share the left half, centre and right
    // the right half. The right weight reaches 256 at x = 511, the left only 255.
    int16_t leftWeight, centerWeight, rightWeight;
    if (x <= 255) {
        leftWeight = int16_t(255 - x);
        centerWeight = x;
        rightWeight = 0;
    } else {
        leftWeight = 0;
        centerWeight = int16_t(511 - x);
        rightWeight = int16_t(x - 255);
    }
    const int16_t frontWeight = int16_t(255 - y);

    // Table indices 0..4080: a product of two weights over 16, and y * 16.
    const int16_t leftIndex = int16_t((int32_t(frontWeight) * leftWeight) >> 4);
    const int16_t centerIndex = int16_t((int32_t(frontWeight) * centerWeight) >> 4);
    const int16_t rightIndex = int16_t((int32_t(frontWeight) * rightWeight) >> 4);
    const int16_t surroundIndex = int16_t(y * 16);

    // Each entry over 4096 is exact in single precision.
    PanGains g;
    g.left = float(PanSqrtTable[leftIndex] / 4096.0);
    g.center = float(PanSqrtTable[centerIndex] / 4096.0);
    g.right = float(PanSqrtTable[rightIndex] / 4096.0);
    g.surround = float(PanSqrtTable[surroundIndex] / 4096.0);
    return g;
}

}  // namespace corv
