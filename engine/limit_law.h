#pragma once
// The surround limit's percentage, as the editor's box shows it and the
// Linux plug-ins' control takes it (the level sliders' law is
// engine/level_gains.h).
#include <cstdint>

namespace corv {

constexpr int16_t kLimitPositionMax = 255;

// The whole-number percentage box 1039 shows for limit position p (0..255):
// the whole part of p / 255.0 * 100.0. The surround limit is 255 - p.
int32_t limitPercent(int32_t position);

// The leftmost limit position whose percentage is `percent` (0..100); the
// position is cut to 0..255 for a percentage outside that range.
int16_t limitPositionForPercent(int32_t percent);

}  // namespace corv
