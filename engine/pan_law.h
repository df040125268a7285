#pragma once
// The constant-power pan law over the two-axis field: x 0..511 across the front
// (left, centre, right), y 0..255 from the front edge to the rear (surround).
#include <cstdint>

namespace corv {

struct PanGains {
    float left, center, right, surround;
};

constexpr int32_t kPanSqrtTableSize = 4096;
// Entry 0 is 32; entry i >= 1 is 64 * sqrt(i) rounded to the nearest integer.
extern const int16_t PanSqrtTable[kPanSqrtTableSize];

// The field's extent: x 0..kPanXMax left to right, y 0..kPanYMax front to rear.
constexpr int16_t kPanXMax = 511;
constexpr int16_t kPanYMax = 255;

// A stored or given coordinate brought into the field.
constexpr int16_t clampPanX(int16_t x) { return x > kPanXMax ? kPanXMax : (x < 0 ? int16_t(0) : x); }
constexpr int16_t clampPanY(int16_t y) { return y > kPanYMax ? kPanYMax : (y < 0 ? int16_t(0) : y); }

// x in 0..511 and y in 0..255, already clamped by the caller.
PanGains computePanGains(int16_t x, int16_t y);

}  // namespace corv
