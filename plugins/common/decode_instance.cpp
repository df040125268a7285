#include "plugins/common/decode_instance.h"

#include <cmath>
#include <string>

#include "render/float_mode.h"

namespace corv {

using namespace ports;

namespace {

DecoderSettings settingsOf(Variant variant) {
    DecoderSettings s;
    s.speakers = speakerLayoutOf(variant).speakers;
    return s;
}

}  // namespace

std::string DecodeInstance::rateRefusal(double rateHz) {
    if (rateHz >= 1.0 && rateHz <= kMaxDecoderRateHz) return {};
    return "the decoder runs at 1 Hz up to " + std::to_string(int32_t(kMaxDecoderRateHz)) + " Hz";
}

DecodeInstance::DecodeInstance(Variant variant, double rateHz)
    : PluginInstance(variant, rateHz),
      tiles_(rateHz, settingsOf(variant), DecoderCore::tiles),
      bands_(rateHz, settingsOf(variant), DecoderCore::lowLatency) {
    display_.setMark(FieldMark::steeringPoint);
    ok_ = true;
}

uint32_t DecodeInstance::latencyFrames() const {
    return control(kDecodeLowLatency) == 1.0f ? 0 : uint32_t(tiles_.latencyFrames());
}

void DecodeInstance::run(size_t frames) {
    const DefaultFloatMode floatMode;
    const float active = control(kDecodeActive);
    const float delayMs = control(kDecodeSurroundDelay);
    const bool lowLatency = control(kDecodeLowLatency) == 1.0f;
    PairDecoder& decoder = lowLatency ? bands_ : tiles_;
    if (lowLatency != lowLatency_) decoder.reset(), lowLatency_ = lowLatency;
    reportLatency(kDecodeLatency, latencyFrames());
    decoder.setActive(active == 1.0f);
    decoder.setSurroundDelayMs(delayMs);

    const float* lt = port_[kDecodeInLt];
    const float* rt = port_[kDecodeInRt];
    float* out[kMaxDecoderOutputs];
    const uint32_t outputs = decodeOutputCount(info_.variant);
    for (uint32_t k = 0; k < outputs; ++k)
        if (!(out[k] = port_[kDecodeFirstOut + k])) return;
    if (!lt || !rt) return;
    // The inline display's cross-hair: the whole band's steering point of this
    // run, from the pair's moments, read before the decoder writes (in place).
    double ltlt = 0, rtrt = 0, ltrt = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double l = std::isfinite(lt[i]) ? lt[i] : 0.0, r = std::isfinite(rt[i]) ? rt[i] : 0.0;
        ltlt += l * l, rtrt += r * r, ltrt += l * r;
    }
    int16_t x, y;
    if (FieldDisplay::steeringPoint(ltlt, rtrt, ltrt, x, y)) showPosition(x, y, frames);
    // The decoder reads each run of frames before it writes it: in place is safe.
    decoder.process(lt, rt, out, frames);
}

}  // namespace corv
