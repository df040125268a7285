#pragma once
// The discrete panners (5.1 and 7.1): one mono input panned straight onto the
// speakers by the discrete law, the position, the bypass and the four channel
// levels as the panner's controls, the LFE send. No filter stands between the
// input and the speakers, so nothing is delayed: latency 0, and the bypass
// (the input on FL and FR) needs no delay to match. The plumbing (ports, the
// rate check, activation) is PluginInstance's; the encoder state it keeps
// goes unused here.
#include <cstddef>
#include <cstdint>

#include "plugins/common/plugin_instance.h"
#include "plugins/common/port_table.h"
#include "render/discrete_stream.h"

namespace corv {

class DiscreteInstance final : public PluginInstance {
public:
    // ok() is false at a rate the panners do not take (the other plug-ins'
    // rates, so that a host finds them side by side).
    DiscreteInstance(ports::Variant variant, double rateHz);

    void activate() override;
    void run(size_t frames) override;

private:
    DiscreteStream stream_;
};

}  // namespace corv
