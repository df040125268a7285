#pragma once
// One plug-in of the port table as a DAW format hosts it (the CLAP and VST3
// wrappers): parameters by stable id with their ranges and value text, one
// input and one output bus with the speaker layout of its channels, parameter
// changes at the frame they land on, the latency as run() reports it, and the
// state as text. The DSP stays PluginInstance's run(): a block is cut at every
// change and each piece is one run(), so automation sounds the same whatever
// the host's block size.
//
// Threads: the host's main thread sets values (setValue, loadState) and reads
// them (value, saveState); the audio thread runs process(). The two meet only
// in atomics: a value set on the main thread is taken at the next block's start.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/speaker_layouts.h"
#include "plugins/common/plugin_instance.h"
#include "plugins/ports/port_table.h"

namespace corv::hosted {

struct Bus {
    uint32_t firstPort = 0;  // the audio ports firstPort .. firstPort + channels - 1
    uint32_t channels = 0;
    // The speaker of each channel (WAVE's order); one channel is the mono
    // source, a pair FL FR.
    SpeakerLayout speakers;
    const char* name = "";
};

// A parameter is a control input of the port table, its id the port's index
// (which never moves). The enabled port is shown as the format's bypass: its
// value is 1 when the plug-in is bypassed.
struct Parameter {
    uint32_t id;
    const ports::PortInfo* port;
    bool bypass;
    double minimum, maximum, defaultValue;
    uint32_t steps;  // 0: continuous; otherwise the count of steps between minimum and maximum
};

// The variants this build carries, in the port table's order: the headphone
// monitor only where its set reader and transform are built (not on Windows).
uint32_t hostedVariantCount();
ports::Variant hostedVariant(uint32_t index);

// The variant's parameters, in port order.
uint32_t parameterCount(ports::Variant variant);
const Parameter* parameterAt(ports::Variant variant, uint32_t index);
const Parameter* parameterById(ports::Variant variant, uint32_t id);

Bus inputBus(ports::Variant variant);
Bus outputBus(ports::Variant variant);

// What a host shows for the value ("+1.50 dB", "Simple", "On"): the value as
// the plug-in hears it (a level at its slider step, an integer rounded).
std::string valueText(const Parameter& p, double value);
// The value a typed text stands for (a scale point's label, or a number with
// or without its unit); false when the text says nothing.
bool valueFromText(const Parameter& p, const char* text, double& value);

class HostedInstance {
public:
    explicit HostedInstance(ports::Variant variant);

    ports::Variant variant() const { return variant_; }
    const ports::PluginInfo& info() const { return info_; }

    // Makes the running instance for the rate (main thread, never in process):
    // false when the plug-in cannot run at it (said on stderr), and the
    // instance there was, if any, stays.
    bool activate(double rateHz);
    void deactivate();
    bool active() const { return plugin_ != nullptr; }
    // Forgets the running instance's history (main thread, never in process).
    void reset() {
        if (plugin_) plugin_->activate();
    }

    // The parameter's value in the format's terms (bypass 1 = bypassed), cut
    // to its range; an unknown id is ignored (false).
    double value(uint32_t id) const;
    bool setValue(uint32_t id, double value);

    // The encoder's delay in frames as the last run() reported it (the
    // settings' when nothing ran yet).
    uint32_t latencyFrames() const { return latency_.load(std::memory_order_relaxed); }
    // The latency an instance at `rateHz` would report with the values as
    // they stand (main thread: it makes one when the latency can change),
    // for a format whose host must be told before the audio thread has run.
    uint32_t latencyWith(double rateHz) const;

    // One block on the audio thread: beginBlock, then each change in order of
    // its frame (a frame before the last one is taken at the last one, one past
    // the block at its end), then endBlock. Channels follow the buses; in and
    // out may be the same buffers. Nothing here allocates or locks.
    void beginBlock(const float* const* in, float* const* out, uint32_t frames);
    void change(uint32_t frame, uint32_t id, double value);
    void endBlock();

    // Every parameter by its port's symbol, one "symbol value" line each,
    // after a first line that names the format; loadState takes what it knows
    // and leaves the rest at the defaults. False for text that is not ours.
    std::string saveState() const;
    bool loadState(const std::string& text);

    // The field the window shows: the running instance's picture (GUI thread).
    PluginInstance* plugin() { return plugin_.get(); }

private:
    void runTo(uint32_t frame);
    void takeMainThreadValues();
    void storeControl(const Parameter& p, double value);

    ports::Variant variant_;
    const ports::PluginInfo& info_;
    std::unique_ptr<PluginInstance> plugin_;
    // The audio thread's controls, which the instance's ports read.
    float control_[ports::kMaxPortCount] = {};
    float latencyOut_ = 0;
    // The newest value of every control, whichever thread set it.
    std::atomic<float> latest_[ports::kMaxPortCount];
    std::atomic<bool> mainThreadChanged_{false};
    std::atomic<uint32_t> latency_{0};

    const float* const* in_ = nullptr;
    float* const* out_ = nullptr;
    uint32_t frames_ = 0, done_ = 0;
};

}  // namespace corv::hosted
