#include "plugins/common/decode_instance.h"

#include "render/float_mode.h"

namespace corv {

using namespace ports;

namespace {

DecoderSettings settingsOf(Variant variant) {
    DecoderSettings s;
    s.layout = variant == Variant::decode40 ? DecoderLayout::quad : DecoderLayout::fiveOne;
    return s;
}

}  // namespace

DecodeInstance::DecodeInstance(Variant variant, double rateHz)
    : PluginInstance(variant, rateHz), decoder_(rateHz >= 1 && rateHz <= 1e7 ? rateHz : 48000, settingsOf(variant)) {}

void DecodeInstance::activate() {
    if (ok_) decoder_.reset();
}

void DecodeInstance::run(size_t frames) {
    if (!ok_) return;
    const DefaultFloatMode floatMode;
    const float active = controlValue(info_.ports[kDecodeActive], port_[kDecodeActive]);
    const float delayMs = controlValue(info_.ports[kDecodeSurroundDelay], port_[kDecodeSurroundDelay]);
    if (port_[kDecodeLatency]) *port_[kDecodeLatency] = 0.0f;
    decoder_.setActive(active == 1.0f);
    decoder_.setSurroundDelayMs(delayMs);

    const float* lt = port_[kDecodeInLt];
    const float* rt = port_[kDecodeInRt];
    float* out[kMaxDecoderOutputs];
    const uint32_t outputs = decodeOutputCount(info_.variant);
    for (uint32_t k = 0; k < outputs; ++k)
        if (!(out[k] = port_[kDecodeFirstOut + k])) return;
    if (!lt || !rt) return;
    // The decoder reads each run of frames before it writes it: in place is safe.
    decoder_.process(lt, rt, out, frames);
}

}  // namespace corv
