#pragma once
// The panner: a source at the position its controls give (clamped, rounded,
// snapped, read once per run()), encoded into Lt and Rt; the bypass passes the
// input delayed by the encoder's latency. The plumbing is PluginInstance's.
#include <cstddef>
#include <cstdint>

#include "plugins/common/plugin_instance.h"
#include "plugins/common/port_table.h"
#include "render/stream_render.h"

namespace corv {

// The encoder's settings from the controls' values, indexed by ControlPort.
StreamSettings streamSettingsFrom(const float (&controls)[ports::kControlPortCount]);

class PanInstance final : public PluginInstance {
public:
    // ok() is false when the rate has no designed coefficient set.
    PanInstance(ports::Variant variant, double rateHz) : PluginInstance(variant, rateHz) {}

    void run(size_t frames) override;
};

}  // namespace corv
