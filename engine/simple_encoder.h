#pragma once
// Encoder mode 1: the four pan channels folded into Lt, Rt with only the
// surround filtered, by the 15 simple taps. No level gains, no all-pass sections.
#include <cstdint>

#include "engine/encoded_pair.h"
#include "engine/pan_law.h"

namespace corv {

constexpr int32_t kSimpleRingLength = 15;

// One frame: x is the input signal, g the frame's pan gains, simpleTaps the 15
// taps of the clip's rate class. delayLine0 is the block's first delay line
// (64 slots); the surround goes into slots r and r + 15. ringIndex (0..30 on
// entry, 15..30 only right after the full encoder ran) is advanced and wraps
// past 14 to 0.
EncodedPair encodeSimpleFrame(float x, const PanGains& g, const float* simpleTaps,
                              uint8_t* delayLine0, int32_t& ringIndex);

}  // namespace corv
