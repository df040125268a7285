#pragma once
// What the LADSPA and LV2 wrappers hold, whichever plug-in of the port table
// they run: the panner (PanInstance) or the fold-down (FoldInstance).
#include <cstddef>
#include <cstdint>

#include "plugins/common/port_table.h"

namespace corv {

class PluginInstance {
public:
    virtual ~PluginInstance() = default;
    // False when the rate has no coefficient set: the host is told so.
    virtual bool ok() const = 0;
    virtual void connect(uint32_t port, float* data) = 0;
    // Clears the filter history and the bypass delay.
    virtual void activate() = 0;
    virtual void run(size_t frames) = 0;
};

// A new instance of the variant's plug-in, or null when it cannot run at the
// rate (or memory ran out).
PluginInstance* newPluginInstance(ports::Variant variant, double rateHz);

// Says on stderr why the variant cannot run at `rateHz`, when that is why
// newPluginInstance gave null: hosts report only that instantiation failed.
void reportRefusedRate(ports::Variant variant, double rateHz);

}  // namespace corv
