#include "engine/full_encoder.h"

#include "engine/delay_line.h"
#include "engine/pinned_arithmetic.h"
#include "core/settings_block.h"

namespace corv {

EncodedPair encodeFullFrame(float x, const PanGains& g, EncoderContext& ctx) {
    const CoefficientSet& set = *ctx.coefficients;
    uint8_t* const lines = ctx.block + block::delayLineOffset(0);
    auto line = [lines](int32_t n) { return lines + n * block::kDelayLineSlots * 4; };

    // Channel signals with their level gains, each a float32 when formed.
    const float L = channelSignal(x, ctx.gain[kLevelL], g.left);
    const float C = channelSignal(x, ctx.gain[kLevelC], g.center);
    const float R = channelSignal(x, ctx.gain[kLevelR], g.right);
    const float S = channelSignal(x, ctx.gain[kLevelS], g.surround);
    const float centre = float(double(C) * kMatrixScale);

    // The surround, stored into its three band lines and filtered band by band.
    const int32_t r = ctx.ringIndex;
    storeInRing(line(kLineSurroundLow), r, kFullRingLength, S);
    storeInRing(line(kLineSurroundMid), r, kFullRingLength, S);
    storeInRing(line(kLineSurroundHigh), r, kFullRingLength, S);
    const float uLow = firFromRing(line(kLineSurroundLow), r, set.lowTaps, kFullRingLength);
    const float uMid = firFromRing(line(kLineSurroundMid), r, set.midTaps, kFullRingLength);
    const float uHigh = firFromRing(line(kLineSurroundHigh), r, set.highTaps, kFullRingLength);

    // The two front sums, each through the front filter.
    const float frontLeft = float(double(centre) + L);
    storeInRing(line(kLineFrontLeft), r, kFullRingLength, frontLeft);
    const float fL = firFromRing(line(kLineFrontLeft), r, set.frontTaps, kFullRingLength);
    const float frontRight = float(double(R) + centre);
    storeInRing(line(kLineFrontRight), r, kFullRingLength, frontRight);
    const float fR = firFromRing(line(kLineFrontRight), r, set.frontTaps, kFullRingLength);

    ctx.ringIndex = r + 1 > kFullRingLength - 1 ? 0 : r + 1;

    // Each band lags by its own all-pass section; the sum is added high band first.
    const float vLow = allPassStep(uLow, set.allPassCoef[0], ctx.allPassState[0]);
    const float vMid = allPassStep(uMid, set.allPassCoef[1], ctx.allPassState[1]);
    const float vHigh = allPassStep(uHigh, set.allPassCoef[2], ctx.allPassState[2]);
    const float P = float((double(vHigh) + vMid + vLow) * kMatrixScale);

    return {(double(fL) - P) * ctx.gain[kLevelLt], (double(P) + fR) * ctx.gain[kLevelRt]};
}

}  // namespace corv
