#pragma once
// The panner: a source at the position its controls give (clamped, rounded,
// snapped, read once per run()), encoded into Lt and Rt; the bypass passes the
// input delayed by the encoder's latency. The encoder's part is
// EncoderInstance's.
#include <cstddef>
#include <cstdint>

#include "plugins/common/encoder_instance.h"
#include "plugins/ports/port_table.h"
#include "render/stream_render.h"

namespace corv {

// The encoder's settings from the controls' values, indexed by ControlPort.
StreamSettings streamSettingsFrom(const float (&controls)[ports::kControlPortCount]);

class PanInstance final : public EncoderInstance {
public:
    PanInstance(ports::Variant variant, double rateHz) : EncoderInstance(variant, rateHz) {}

    void run(size_t frames) override;
    uint32_t latencyFrames() const override;

private:
    // The encoder's settings from the controls as connected now.
    StreamSettings settings() const;
};

}  // namespace corv
