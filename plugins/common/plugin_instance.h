#pragma once
// One running plug-in of the port table as every host format sees it: the
// ports as the host connects them, the controls read from them, activation,
// the latency the plug-in reports, the inline display and its redraw request.
// Each plug-in adds its own run() (the one DSP entry), its reset() and its rate
// rule; the encoder's part (the stream encoder, its latency, the bypass delay)
// is EncoderInstance's, which only the plug-ins that encode carry. A format's
// wrapper (LADSPA, LV2, or any other ABI) only translates its calls into this:
//
//   - parameters: the control inputs of ports::pluginInfo(variant).ports, with
//     their ranges, defaults, steps and labels; the wrapper keeps a value per
//     control and connects each control port to it;
//   - bypass: the control designated Designation::enabled (0 passes the input,
//     delayed as the latency says), found with ports::designatedPort;
//   - latency: latencyFrames() for the controls as connected now, the same
//     number run() writes into the port designated Designation::latency;
//   - state: the control inputs' values keyed by their symbols, which never
//     change; nothing else in an instance outlives activate().
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/common/field_display.h"
#include "plugins/ports/port_table.h"

namespace corv {

// A control value as the plug-ins take it: a missing port or NaN gives the
// default, the value is cut to the port's range, an integer port rounds to the
// nearest whole number (ties down, so the LADSPA "middle" default of x, 255.5,
// is the centre 255), a toggle is on above 0 and a level snaps to the nearest
// slider step.
float controlValue(const ports::PortInfo& port, const float* connected);

class PluginInstance {
public:
    virtual ~PluginInstance() = default;
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const ports::PluginInfo& info() const { return info_; }
    // A port outside the plug-in's table is ignored; null disconnects (a
    // control then reads its default, and run() writes no audio).
    void connect(uint32_t port, float* data);
    // Forgets the history (filters, delays, the display's trail): the next
    // run() starts as a fresh instance's first.
    void activate() {
        display_.clear();
        reset();
    }
    // Renders `frames` frames from the connected inputs into the connected
    // outputs (in place allowed), the controls read once, and writes the
    // latency port. Allocates nothing, locks nothing.
    virtual void run(size_t frames) = 0;
    // The latency in frames for the controls as connected now: what run()
    // reports, for a host that asks between runs.
    virtual uint32_t latencyFrames() const = 0;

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
    // `rateHz` is one the plug-in's rate rule takes (newPluginInstance checks).
    PluginInstance(ports::Variant variant, double rateHz);

    // Clears the plug-in's own history (activate()).
    virtual void reset() = 0;
    // The control at `port` as connected now (controlValue).
    float control(uint32_t port) const { return controlValue(info_.ports[port], port_[port]); }
    void reportLatency(uint32_t port, uint32_t frames) {
        if (port_[port]) *port_[port] = float(frames);
    }
    // From run(): the position this run is heard at, held for `frames`.
    void showPosition(int16_t x, int16_t y, size_t frames) {
        if (display_.note(x, y, uint32_t(frames), rateHz_) && redraw_) redraw_(redrawHandle_);
    }

    static constexpr uint32_t kChunkFrames = 256;  // stack buffers per step of run()

    const ports::PluginInfo& info_;
    const int32_t rateHz_;  // the host's rate, to the nearest hertz
    // False when the constructor could not make what the plug-in runs on (a
    // set that cannot be read, memory): newPluginInstance gives no such instance.
    bool ok_ = false;
    float* port_[ports::kMaxPortCount] = {};
    FieldDisplay display_;  // a decoder sets FieldMark::steeringPoint

private:
    friend PluginInstance* newPluginInstance(ports::Variant variant, double rateHz);
    void (*redraw_)(void*) = nullptr;
    void* redrawHandle_ = nullptr;
};

// Why the variant's plug-in cannot run at `rateHz`, or empty when it can. Each
// plug-in states its own rule: the encoders a rate with a designed coefficient
// set, the decoders and the headphone monitor every rate `corvantine decode`
// takes, the discrete panners every rate their LFE send runs at.
std::string rateRefusal(ports::Variant variant, double rateHz);

// A new instance of the variant's plug-in, or null when its rule refuses the
// rate, what it runs on cannot be made (said on stderr) or memory ran out.
PluginInstance* newPluginInstance(ports::Variant variant, double rateHz);

// Says on stderr why the variant cannot run at `rateHz`, when that is why
// newPluginInstance gave null: hosts report only that instantiation failed.
void reportRefusedRate(ports::Variant variant, double rateHz);

}  // namespace corv
