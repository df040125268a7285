#include "plugins/common/discrete_instance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/level_gains.h"
#include "engine/lfe_send.h"
#include "render/float_mode.h"

namespace corv {

using namespace ports;

std::string DiscreteInstance::rateRefusal(double rateHz) {
    if (rateHz >= kLfeMinRateHz && rateHz <= kMaxRateHz) return {};
    return "the LFE send's low-pass runs at " + std::to_string(kLfeMinRateHz) + " Hz up to " +
           std::to_string(int32_t(kMaxRateHz)) + " Hz";
}

DiscreteInstance::DiscreteInstance(Variant variant, double rateHz) : PluginInstance(variant, rateHz) {
    ok_ = stream_.open(discreteLayoutOf(speakerLayoutOf(variant).speakers), rateHz_, DiscreteStreamSettings{});
}

void DiscreteInstance::run(size_t frames) {
    const DefaultFloatMode floatMode;  // the controls' rounding and the level law too
    float c[kDiscreteControlCount];
    for (uint32_t p = 0; p < kDiscreteControlCount; ++p) c[p] = control(p);
    reportLatency(kDiscreteLatency, latencyFrames());

    DiscreteStreamSettings s;
    s.bypass = c[kDiscreteEnabled] == 0.0f;
    s.levels.left = levelGain(nearestSliderPosition(c[kDiscreteLevelLeft]));
    s.levels.centre = levelGain(nearestSliderPosition(c[kDiscreteLevelCentre]));
    s.levels.right = levelGain(nearestSliderPosition(c[kDiscreteLevelRight]));
    s.levels.surround = levelGain(nearestSliderPosition(c[kDiscreteLevelSurround]));
    s.lfe = c[kDiscreteLfe] == 1.0f;
    s.lfeSendDb = c[kDiscreteLfeLevel];
    const int16_t x = int16_t(c[kDiscreteX]), y = int16_t(c[kDiscreteY]);

    const float* in = port_[kDiscreteIn];
    float* out[kMaxDiscreteChannels];
    const uint32_t outputs = uint32_t(stream_.layout().channels);
    for (uint32_t k = 0; k < outputs; ++k) {
        out[k] = port_[kDiscreteFirstOut + k];
        if (!out[k]) return;
    }
    if (!in) return;
    showPosition(std::clamp<int16_t>(x, 0, 511), std::clamp<int16_t>(y, 0, 255), frames);
    // Planar, one buffer per speaker; the stream reads each run's input before
    // writing, so a host may hand the input's buffer back as one of the outputs.
    stream_.renderAt(s, x, y, in, in, uint32_t(frames), out, 1);
}

}  // namespace corv
