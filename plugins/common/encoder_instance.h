#pragma once
// The encoder's part of the plug-ins that encode into Lt and Rt (the panners,
// the fold-down): the stream encoder, its latency for each encoder and phase
// network, the bypass delayed to match, and the encoder's rate rule (a rate
// with a designed coefficient set). The plug-ins that do not encode (the
// decoders, the discrete panners, the headphone monitor) carry none of it.
#include <cstdint>
#include <memory>
#include <string>

#include "plugins/common/bypass_delay.h"
#include "plugins/common/plugin_instance.h"
#include "render/stream_render.h"

namespace corv {

// The encoder's delay in frames for each encoder and phase network: the frame
// at which an impulse in the centre front comes out strongest (the fronts'
// delay; the simple encoder passes them straight). The wideband network's
// front chain spreads the impulse: its peak comes 1 or 2 frames later.
struct EncoderLatency {
    uint32_t classic = 0, wideband = 0, simple = 0;
    uint32_t of(bool simpleEncoder, PhaseNetwork network) const {
        return simpleEncoder ? simple : network == PhaseNetwork::wideband ? wideband : classic;
    }
};

// What every instance at one rate shares, made once: the stream's design (the
// wideband network designed for the rate) and the latency measured from it by
// rendering an impulse. Instantiation at a rate already seen designs and
// renders nothing.
struct RateFacts {
    StreamDesign design;
    EncoderLatency latency;
};

// The facts of `rateHz`, or null for a rate without a designed coefficient set.
// The last few rates asked are kept for the process (a host runs one or two);
// an instance holds its own reference, so forgetting a rate harms none.
std::shared_ptr<const RateFacts> rateFacts(int32_t rateHz);

// The latency measured from the design, every time (what rateFacts keeps).
EncoderLatency measureEncoderLatency(const StreamDesign& design);

// The linear channel levels from the six level controls that start at
// `controls` (left, centre, right, surround, Lt, Rt, in dB), each at its
// nearest slider step, as the panner and the fold-down both take them.
void levelGainsFrom(const float* controls, float (&gain)[kLevelCount]);

class EncoderInstance : public PluginInstance {
public:
    // Empty for a rate with a designed coefficient set, else why not.
    static std::string rateRefusal(double rateHz);

protected:
    // ok() stays false when memory runs out designing the rate's stream.
    EncoderInstance(ports::Variant variant, double rateHz);

    // Clears the encoder's filter history and the bypass delay.
    void reset() override;
    uint32_t encoderLatency(bool simple, PhaseNetwork network) const { return facts_->latency.of(simple, network); }

    StreamEncoder encoder_;
    BypassDelay bypass_;  // the inputs, for the bypass

private:
    std::shared_ptr<const RateFacts> facts_;
};

}  // namespace corv
