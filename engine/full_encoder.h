#pragma once
// The full matrix encoder: level gains, the front filter on both front sums,
// the surround split into three bands, each band through its own all-pass
// section, and the sum folded into Lt (minus) and Rt (plus).
#include <cstdint>

#include "engine/encoded_pair.h"
#include "engine/frame_run.h"
#include "engine/pan_law.h"

namespace corv {

constexpr int32_t kFullRingLength = 31;

// Delay lines of the full encoder, by the block's line number.
enum FullDelayLine : int32_t {
    kLineSurroundLow = 0,
    kLineSurroundMid = 1,
    kLineSurroundHigh = 2,
    kLineFrontLeft = 3,
    kLineFrontRight = 4,
};

// One frame: x is the input signal, g the frame's pan gains. ctx holds the
// coefficient set, the six level gains, the block whose five delay lines are
// written in place, and the working ring index (0..30; advanced, wraps past 30
// to 0) and all-pass states (updated).
EncodedPair encodeFullFrame(float x, const PanGains& g, EncoderContext& ctx);

}  // namespace corv
