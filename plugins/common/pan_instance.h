#pragma once
// One running plug-in, whatever its format: the ports as the host connects
// them, the controls read once per run() (clamped, rounded, snapped), the
// encoder's stream state, and the input delayed by the encoder's latency for
// the bypass. Nothing here is shared between instances. The LADSPA and LV2
// wrappers only translate their calls into this class.
#include <cstddef>
#include <cstdint>

#include "plugins/common/bypass_delay.h"
#include "plugins/common/plugin_instance.h"
#include "plugins/common/port_table.h"
#include "render/stream_render.h"

namespace corv {

// A control value as the encoder takes it: a missing port or NaN gives the
// default, the value is cut to the port's range, an integer port rounds to the
// nearest whole number (ties down, so the LADSPA "middle" default of x, 255.5,
// is the centre 255), a toggle is on above 0 and a level snaps to the nearest
// slider step.
float controlValue(const ports::PortInfo& port, const float* connected);

// The encoder's settings from the controls' values, indexed by ControlPort.
StreamSettings streamSettingsFrom(const float (&controls)[ports::kControlPortCount]);

// The encoder's delay in frames at `rateHz`: the frame at which an impulse at
// the centre front comes out strongest (the fronts' delay; the simple encoder
// passes them straight).
uint32_t measureEncoderDelay(int32_t rateHz, bool simple, PhaseNetwork network = PhaseNetwork::classic);

class PanInstance final : public PluginInstance {
public:
    // ok() is false when the rate has no designed coefficient set.
    PanInstance(ports::Variant variant, double rateHz);

    bool ok() const override { return ok_; }
    void connect(uint32_t port, float* data) override;
    // Clears the filter history and the bypass delay.
    void activate() override;
    void run(size_t frames) override;
    // The wideband network's front chain spreads the impulse: its peak comes 1 or 2 frames later.
    uint32_t latencyFrames(bool simple, PhaseNetwork network = PhaseNetwork::classic) const {
        return simple ? latencySimple_ : network == PhaseNetwork::wideband ? latencyWideband_ : latencyFull_;
    }

private:
    static constexpr uint32_t kChunkFrames = 256;  // stack buffers per step of run()

    const ports::PluginInfo& info_;
    bool ok_ = false;
    float* port_[ports::kMaxPortCount] = {};
    StreamEncoder encoder_;
    uint32_t latencyFull_ = 0, latencyWideband_ = 0, latencySimple_ = 0;
    BypassDelay bypass_;  // the inputs, for the bypass
};

}  // namespace corv
