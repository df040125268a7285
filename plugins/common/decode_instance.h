#pragma once
// One running decoder plug-in: an Lt/Rt pair through the engine's active
// matrix decoder (or its passive matrix) to 5.1 (FL FR FC LFE BL BR, the LFE
// silent) or 4.0 (FL FR FC BC). The controls are read once per run(); the
// decoder object holds all of its state and allocates nothing in run(). The
// fronts are not delayed: the latency is 0, and no bypass is offered.
#include <cstddef>
#include <string>

#include "engine/matrix_decoder.h"
#include "plugins/common/plugin_instance.h"

namespace corv {

class DecodeInstance final : public PluginInstance {
public:
    // Empty for a rate the decoder runs at (every rate `corvantine decode`
    // takes: 1 Hz up to kMaxDecoderRateHz), else why not. The headphone
    // monitor hears this decoder and takes the same rates.
    static std::string rateRefusal(double rateHz);

    DecodeInstance(ports::Variant variant, double rateHz);

    void run(size_t frames) override;
    uint32_t latencyFrames() const override { return 0; }

private:
    void reset() override { decoder_.reset(); }

    MatrixDecoder decoder_;
};

}  // namespace corv
