#include "engine/simple_encoder.h"

#include "engine/delay_line.h"
#include "engine/pinned_arithmetic.h"

namespace corv {

EncodedPair encodeSimpleFrame(float x, const PanGains& g, const float* simpleTaps,
                              uint8_t* delayLine0, int32_t& ringIndex) {
    // Channel signals, each a float32 when formed.
    const float L = channelSignal(x, g.left);
    const float C = channelSignal(x, g.center);
    const float R = channelSignal(x, g.right);
    const float S = channelSignal(x, g.surround);
    const float centre = float(double(C) * kMatrixScale);

    // Surround low-pass over the last fifteen surround samples.
    const int32_t r = ringIndex;
    storeInRing(delayLine0, r, kSimpleRingLength, S);
    const float sum = firFromRing(delayLine0, r, simpleTaps, kSimpleRingLength);
    const float surround = float(double(sum) * kMatrixScale);
    ringIndex = r + 1 > kSimpleRingLength - 1 ? 0 : r + 1;

    // Surround in opposite phase, centre into both, left and right to their own side.
    return {(double(centre) + L) - surround, (double(surround) + R) + centre};
}

}  // namespace corv
