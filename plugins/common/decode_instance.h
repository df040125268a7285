#pragma once
// One running decoder plug-in: an Lt/Rt pair through the engine's active
// matrix decoder (or its passive matrix) to 5.1 (FL FR FC LFE BL BR, the LFE
// silent) or 4.0 (FL FR FC BC). Both cores are made at instantiation and the
// low-latency control chooses one per run() (the one taken up starts from
// silence); the latency is the chosen core's lag (the tile core's frame, the
// frames `corvantine decode` takes out; 0 for the four-band core). The
// controls are read once per run(); nothing is allocated in run(). No bypass
// is offered.
#include <cstddef>
#include <string>

#include "engine/pair_decoder.h"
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
    uint32_t latencyFrames() const override;

private:
    void reset() override { tiles_.reset(), bands_.reset(); }

    PairDecoder tiles_, bands_;
    bool lowLatency_ = false;  // the core of the last run
};

}  // namespace corv
