#pragma once
// The level law of the six level sliders and the surround limit's percentage.
// Slider position 0 is the top (+3.02376 dB), 172 is 0 dB, 1000 the bottom
// (-14.55624 dB); each step is 0.01758 dB.
#include <cstdint>

namespace corv {

constexpr int16_t kSliderZeroDb = 172;
constexpr int16_t kSliderMax = 1000;
constexpr int16_t kLimitPositionMax = 255;

// The gain of slider position p, formed in double and rounded to float32 once:
// d = (172 - p) / 1000.0 * 17.58 dB, gain = exp(d / 20.0 * 2.302585093).
float levelGain(int32_t position);

// The level in dB that position p stands for (the d above).
double levelDecibels(int32_t position);

// The slider position whose level lies nearest to `decibels`, cut to 0..1000.
// Sets *clamped when the level lies beyond the slider's ends (or is not a number).
int16_t nearestSliderPosition(double decibels, bool* clamped = nullptr);

// The whole-number percentage box 1039 shows for limit position p (0..255):
// the whole part of p / 255.0 * 100.0. The surround limit is 255 - p.
int32_t limitPercent(int32_t position);

// The leftmost limit position whose percentage is `percent` (0..100); the
// position is cut to 0..255 for a percentage outside that range.
int16_t limitPositionForPercent(int32_t percent);

}  // namespace corv
