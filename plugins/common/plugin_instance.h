#pragma once
// What every Linux plug-in holds, whichever of the port table it runs (the
// panner, PanInstance; the fold-down, FoldInstance): the plumbing written once
// here (the ports as the host connects them, the rate check, activation, the
// encoder's stream state, its latency and the bypass delay matching it), so
// that each plug-in adds only its run(). Nothing here is shared between
// instances. The LADSPA and LV2 wrappers only translate their calls into it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "plugins/common/bypass_delay.h"
#include "plugins/common/field_display.h"
#include "plugins/common/port_table.h"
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

// A control value as the encoder takes it: a missing port or NaN gives the
// default, the value is cut to the port's range, an integer port rounds to the
// nearest whole number (ties down, so the LADSPA "middle" default of x, 255.5,
// is the centre 255), a toggle is on above 0 and a level snaps to the nearest
// slider step.
float controlValue(const ports::PortInfo& port, const float* connected);

// The linear channel levels from the six level controls that start at
// `controls` (left, centre, right, surround, Lt, Rt, in dB), each at its
// nearest slider step, as the panner and the fold-down both take them.
void levelGainsFrom(const float* controls, float (&gain)[kLevelCount]);

class PluginInstance {
public:
    virtual ~PluginInstance() = default;
    // False when the rate has no coefficient set: the host is told so, and
    // run() does nothing.
    bool ok() const { return ok_; }
    // A port outside the plug-in's table is ignored.
    void connect(uint32_t port, float* data);
    // Clears the filter history and the bypass delay.
    virtual void activate();
    virtual void run(size_t frames) = 0;
    uint32_t latencyFrames(bool simple, PhaseNetwork network = PhaseNetwork::classic) const {
        return latency_.of(simple, network);
    }

    // The inline display (a host's mixer strip): the picture of the field,
    // drawn on the host's GUI thread, never in run().
    FieldPicture renderDisplay(uint32_t width, uint32_t maxHeight) { return display_.render(width, maxHeight); }
    // The host's redraw request, which run() calls only when the shown
    // position moved (null: the host has no inline display).
    void setRedrawRequest(void (*request)(void*), void* handle) {
        redraw_ = request;
        redrawHandle_ = handle;
    }

protected:
    // The rate check: a rate the encoder cannot run at (not finite, below 1 Hz,
    // above 10 MHz, or without a coefficient set) leaves ok() false.
    PluginInstance(ports::Variant variant, double rateHz);

    static constexpr uint32_t kChunkFrames = 256;  // stack buffers per step of run()

    const ports::PluginInfo& info_;
    bool ok_ = false;
    float* port_[ports::kMaxPortCount] = {};
    StreamEncoder encoder_;
    std::shared_ptr<const RateFacts> facts_;  // null when !ok_
    EncoderLatency latency_;
    BypassDelay bypass_;  // the inputs, for the bypass

    // From run(): the position this run is heard at, held for `frames`.
    void showPosition(int16_t x, int16_t y, size_t frames) {
        if (display_.note(x, y, uint32_t(frames), encoder_.rateHz) && redraw_) redraw_(redrawHandle_);
    }
    FieldDisplay display_;  // a decoder sets FieldMark::steeringPoint

private:
    void (*redraw_)(void*) = nullptr;
    void* redrawHandle_ = nullptr;
};

// A new instance of the variant's plug-in, or null when it cannot run at the
// rate (or memory ran out).
PluginInstance* newPluginInstance(ports::Variant variant, double rateHz);

// Says on stderr why the variant cannot run at `rateHz`, when that is why
// newPluginInstance gave null: hosts report only that instantiation failed.
void reportRefusedRate(ports::Variant variant, double rateHz);

// Says on stderr why the variant cannot run at `rateHz`, when that is why
// newPluginInstance gave null: hosts report only that instantiation failed.
void reportRefusedRate(ports::Variant variant, double rateHz);

}  // namespace corv
