#include "engine/wideband_encoder.h"

#include "core/settings_block.h"
#include "engine/pinned_arithmetic.h"
#include "engine/full_encoder.h"

namespace corv {

namespace {

// The ring rule meets slot r (the newest sample) with tap 0 and slot r + k
// (the sample 31 - k frames back) with tap k. A symmetric table h, shifted on
// by one tap (h[0], h[0], h[1], ..., h[29]), therefore meets the sample j
// frames back with h[j]: the filter is linear-phase, 15 frames late.
void lineUp(const float* table, float* lined) {
    lined[0] = table[0];
    for (int32_t k = 1; k < kFullRingLength; ++k) lined[k] = table[k - 1];
    lined[kFullRingLength] = 0.0f;
}

}  // namespace

WidebandNetwork makeWidebandNetwork(const CoefficientSet& set, int32_t rateHz) {
    WidebandNetwork net;
    net.chains = designQuadratureNetwork(rateHz);
    float band[32] = {};
    for (int32_t k = 0; k < kFullRingLength; ++k)
        band[k] = float(double(set.lowTaps[k]) + set.midTaps[k] + set.highTaps[k]);
    lineUp(set.frontTaps, net.frontTaps);
    lineUp(band, net.bandTaps);
    return net;
}

ChannelFrame panChannels(float x, const PanGains& g, const float gain[kLevelCount]) {
    return {channelSignal(x, gain[kLevelL], g.left), channelSignal(x, gain[kLevelC], g.center),
            channelSignal(x, gain[kLevelR], g.right), channelSignal(x, gain[kLevelS], g.surround)};
}

}  // namespace corv
