#pragma once
// The boundary between the host's integer samples and the encoders' signal,
// where full scale is +-1.0. The conversions here are the only place where
// 8-bit and 16-bit frames differ.
#include <cstdint>

namespace corv {

// Truncates toward zero, then clamps to lo..hi; NaN gives 0. Defined for every
// double, infinities and huge values included, so no conversion is undefined.
int32_t truncateToRange(double value, int32_t lo, int32_t hi);

// The frame's input signal. 16-bit frames (two little-endian int16, left first)
// honour the channel choice: 0 left, 1 right, any other value the mean of both.
// 8-bit frames (two unsigned bytes offset by 128) always give the left channel.
float readInputSample(const uint8_t* frame, bool sixteenBit, int16_t inputChannel);

// Stores Lt into the left and Rt into the right sample of the frame: value times
// 32767 (16-bit) or 128 (8-bit, then + 128), truncated toward zero. Values beyond
// full scale clip to the sample range instead of wrapping around.
void writeOutputFrame(uint8_t* frame, bool sixteenBit, double lt, double rt);

}  // namespace corv
