#pragma once
// The headphone monitor plug-in: an Lt/Rt pair decoded to 5.1 by the active
// decoder and heard through a measured set of head-related responses, two ears
// out. The set is read when the plug-in is instantiated (the default set, or
// the file CORVANTINE_SOFA names), never in run(); instances at one rate share
// what was read. The ears lag the pair by the decoder's lag and the
// convolution's block, reported as the latency; the low-latency control takes
// the four-band decoder (the block alone). Both are made at instantiation.
#include <cstddef>
#include <memory>

#include "monitor/headphone_decoder.h"
#include "plugins/common/plugin_instance.h"

namespace corv {

class HeadphoneInstance final : public PluginInstance {
public:
    // At a rate the decoder takes (DecodeInstance::rateRefusal); the instance
    // cannot be made when the set cannot be read (said on stderr: hosts say
    // only that instantiation failed).
    explicit HeadphoneInstance(double rateHz);

    void run(size_t frames) override;
    uint32_t latencyFrames() const override;

private:
    void reset() override;

    std::unique_ptr<HeadphoneDecoder> tiles_, bands_;
    bool lowLatency_ = false;  // the decoder of the last run
};

}  // namespace corv
