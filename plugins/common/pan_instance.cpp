#include "plugins/common/pan_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/limit_law.h"
#include "engine/level_gains.h"
#include "render/float_mode.h"

namespace corv {

using namespace ports;

StreamSettings streamSettingsFrom(const float (&c)[kControlPortCount]) {
    StreamSettings s;
    s.x = int16_t(c[kPortX]);
    s.y = int16_t(c[kPortY]);
    s.inputChannel = int16_t(c[kPortInput]);
    s.simple = c[kPortEncoder] == 1.0f;
    s.bypass = c[kPortEnabled] == 0.0f;
    s.network = c[kPortNetwork] == 1.0f ? PhaseNetwork::wideband : PhaseNetwork::classic;
    levelGainsFrom(&c[kPortLevelLeft], s.gain);
    // The editor's percentage to its limit position, and that to the limit.
    s.surroundLimit = int16_t(kLimitPositionMax - limitPositionForPercent(int32_t(c[kPortLimit])));
    return s;
}

StreamSettings PanInstance::settings() const {
    float controls[kControlPortCount];
    for (uint32_t c = 0; c < kControlPortCount; ++c) {
        const uint32_t p = controlIndex(info_.variant, ControlPort(c));
        // The mono variant's one input is the source as it is: its left channel.
        controls[c] = p == kNoPort ? 0.0f : control(p);
    }
    return streamSettingsFrom(controls);
}

uint32_t PanInstance::latencyFrames() const {
    const StreamSettings s = settings();
    return encoderLatency(s.simple, s.network);
}

void PanInstance::run(size_t frames) {
    // The controls' rounding and the level law run in the default mode too.
    const DefaultFloatMode floatMode;
    const StreamSettings settings = this->settings();
    const uint32_t latency = encoderLatency(settings.simple, settings.network);
    reportLatency(controlIndex(info_.variant, kPortLatency), latency);

    const float* inLeft = port_[inLeftPort(info_.variant)];
    const float* inRight = port_[inRightPort(info_.variant)];
    float* outLt = port_[outLtPort(info_.variant)];
    float* outRt = port_[outRtPort(info_.variant)];
    if (!inLeft || !inRight || !outLt || !outRt) return;
    // Where the encoder places the source: the field's clamps, the full encoder's limit.
    const int16_t shownX = std::clamp<int16_t>(settings.x, 0, 511);
    const int16_t shownY = std::clamp<int16_t>(
        !settings.simple && settings.y > settings.surroundLimit ? settings.surroundLimit : settings.y, 0, 255);
    showPosition(shownX, shownY, frames);

    // The encoder runs in bypass too, so its history is current when it comes
    // back; the bypass plays the input from `latency` frames ago, the frame the
    // encoder is giving out now, so toggling does not jump in time. The inputs
    // are copied first: the host may hand the same buffer for input and output.
    StreamSettings encode = settings;
    encode.bypass = false;
    for (size_t first = 0; first < frames; first += kChunkFrames) {
        const uint32_t n = uint32_t(std::min<size_t>(kChunkFrames, frames - first));
        float left[kChunkFrames], right[kChunkFrames];
        std::memcpy(left, inLeft + first, n * sizeof(float));
        std::memcpy(right, inRight + first, n * sizeof(float));
        renderStream(encoder_, encode, left, right, outLt + first, outRt + first, n);
        for (uint32_t i = 0; i < n; ++i)
            bypass_.step(left[i], right[i], latency, settings.bypass, outLt[first + i], outRt[first + i]);
    }
}

}  // namespace corv
