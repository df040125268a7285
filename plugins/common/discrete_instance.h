#pragma once
// The discrete panners (5.1 and 7.1): one mono input panned straight onto the
// speakers by the discrete law, the position, the bypass and the four channel
// levels as the panner's controls, the LFE send. No filter stands between the
// input and the speakers, so nothing is delayed: latency 0, and the bypass
// (the input on FL and FR) needs no delay to match.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/common/plugin_instance.h"
#include "plugins/ports/port_table.h"
#include "render/discrete_stream.h"

namespace corv {

class DiscreteInstance final : public PluginInstance {
public:
    // Empty for a rate the panners run at, else why not: every rate the LFE
    // send's low-pass runs at (kLfeMinRateHz and up, as `corvantine render
    // --layout 5.1` takes with --lfe), up to a rate no host runs at, since the
    // send may be switched on at any run().
    static std::string rateRefusal(double rateHz);

    DiscreteInstance(ports::Variant variant, double rateHz);

    void run(size_t frames) override;
    uint32_t latencyFrames() const override { return 0; }

private:
    static constexpr double kMaxRateHz = 1e7;

    void reset() override { stream_.clear(); }

    DiscreteStream stream_;
};

}  // namespace corv
