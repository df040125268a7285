#pragma once
// The start and end delays as OK reads them from their boxes, and their length
// in clip frames.
#include <cstdint>

namespace corv {

constexpr int16_t kDelayMsMax = 9999;

// The value a signed GetDlgItemInt gives for the text of a delay box, by the
// rule Wine's reads it with (strtol): leading blanks, an optional sign, then
// decimal digits, reading stops at the first other character. Text without
// digits, and a number beyond int32, give 0 with *translated false.
// For the tool, which takes the text from the command line.
int32_t delayTextValue(const char* text, bool* translated = nullptr);

// OK's clamp of what it read from a delay box: 0..9999 ms.
// "70000" -> 9999, "-5" -> 0, "abc" (read as 0) -> 0.
int16_t clampDelayMs(int32_t valueFromBox);

// Frames of a delay at the clip's rate. Inside the three windows of the commit
// (above 10000 and below 12000 Hz, above 20000 and below 25000, above 40000 and
// below 50000) a millisecond is 11, 22 or 44 frames. Any other rate converts
// with the rate itself: ms * rate / 1000 in 64-bit arithmetic, truncated, and 0
// for a rate of 0 or below. A result beyond int32 is held at INT32_MAX.
int32_t delayFrames(int32_t delayMs, int32_t sampleRateHz);

}  // namespace corv
