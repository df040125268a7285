/*
 * Builds a variant's plug-in and holds the plumbing its run() relies on. newPluginInstance picks
 * the class; the base constructor refuses a bad rate, takes the facts for a good one from a cache
 * the whole process shares, and opens the encoder. ok() then decides whether the caller gets the
 * instance or null. Once the host has connected ports, controlValue turns what it wrote there into
 * values run() can use. The cache is guarded by a lock, while encoder, display and bypass history
 * belong to one instance.
 */
#include "plugins/common/plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>

#include "engine/level_gains.h"
#include "plugins/common/decode_instance.h"
#include "plugins/common/discrete_instance.h"
#include "plugins/common/fold_instance.h"
#ifdef CORV_HEADPHONE_PLUGIN
#include "plugins/common/headphone_instance.h"
#endif
#include "plugins/common/pan_instance.h"

namespace corv {

EncoderLatency measureEncoderLatency(const StreamDesign& design) {
    EncoderLatency latency;
    for (uint32_t* kind : {&latency.classic, &latency.wideband, &latency.simple}) {
        // Each pass opens its own encoder, so filter history from the pass before cannot shift the
        // peak.
        StreamEncoder e;
        openStream(e, design);
        if (!e.coefficients) return EncoderLatency{};
        constexpr uint32_t kFrames = 512;
        static_assert(kFrames <= 1024, "a few kB of stack");
        float zero[kFrames] = {}, centre[kFrames] = {}, lt[kFrames], rt[kFrames];
        centre[0] = 0.5f;
        StreamSettings s;
        s.simple = kind == &latency.simple;
        s.network = kind == &latency.wideband ? PhaseNetwork::wideband : PhaseNetwork::classic;
        renderStreamChannels(e, s, zero, centre, zero, zero, lt, rt, kFrames);
        uint32_t peak = 0;
        // Only a strictly larger sample moves the peak, so the earliest of equal peaks wins and
        // silence gives 0. A delay of 512 frames or more would not be seen.
        for (uint32_t i = 1; i < kFrames; ++i)
            if (std::fabs(lt[i]) > std::fabs(lt[peak])) peak = i;
        *kind = peak;
    }
    return latency;
}

std::shared_ptr<const RateFacts> rateFacts(int32_t rateHz) {
    // Rates kept, newest first; the design is made outside the lock, so two
    // threads asking for one new rate at once may both make it (the same facts).
    constexpr size_t kRatesKept = 8;
    static std::mutex lock;
    static std::shared_ptr<const RateFacts> kept[kRatesKept];
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (const auto& f : kept)
            if (f && f->design.rateHz == rateHz) return f;
    }
    auto made = std::make_shared<RateFacts>();
    // A refused rate is not kept, so asking for it again tries the design again.
    if (!designStream(rateHz, made->design)) return nullptr;
    made->latency = measureEncoderLatency(made->design);
    const std::lock_guard<std::mutex> hold(lock);
    // Goes from the end down so that no slot is overwritten before it has moved; the facts in the
    // last slot drop out. A hit does not reorder the slots, so the facts made longest ago go
    // first, even if still in use.
    for (size_t i = kRatesKept - 1; i > 0; --i) kept[i] = std::move(kept[i - 1]);
    kept[0] = made;
    return made;
}

float controlValue(const ports::PortInfo& port, const float* connected) {
    float v = connected ? *connected : port.defaultValue;
    // This must come before the clamp, whose comparisons are false for NaN and would let it
    // through.
    if (std::isnan(v)) v = port.defaultValue;
    v = std::clamp(v, port.minimum, port.maximum);
    if (port.unit == ports::Unit::decibels) return float(levelDecibels(nearestSliderPosition(v)));
    // A toggle is on for anything above 0, as LADSPA and LV2 define it.
    if (port.toggled) return v > 0.0f ? 1.0f : 0.0f;
    // 255.5 gives ceil(255.0) = 255, and 255.6 gives ceil(255.1) = 256.
    if (port.integer) v = std::ceil(v - 0.5f);
    return v;
}

PluginInstance::PluginInstance(ports::Variant variant, double rateHz) : info_(ports::pluginInfo(variant)) {
    // Negated so that NaN, which fails both comparisons, is refused too; the upper bound keeps the
    // rounded rate within int32_t.
    if (!(rateHz >= 1.0 && rateHz <= 1e7)) return;
    try {
        facts_ = rateFacts(int32_t(std::lround(rateHz)));
        if (!facts_) return;
        openStream(encoder_, facts_->design);
    } catch (const std::bad_alloc&) {
        return;  // ok() stays false: the host is told the instance could not be made
    }
    latency_ = facts_->latency;
    ok_ = true;
}

void PluginInstance::connect(uint32_t port, float* data) {
    if (port < info_.portCount) port_[port] = data;
}

void PluginInstance::activate() {
    if (!ok_) return;
    display_.clear();
    openStream(encoder_, facts_->design);
    bypass_.clear();
}

void levelGainsFrom(const float* controls, float (&gain)[kLevelCount]) {
    for (int32_t level = 0; level < kLevelCount; ++level) gain[level] = levelGain(nearestSliderPosition(controls[level]));
}

PluginInstance* newPluginInstance(ports::Variant variant, double rateHz) {
    if (variant == ports::Variant::headphones) {
#ifdef CORV_HEADPHONE_PLUGIN
        PluginInstance* h = new (std::nothrow) HeadphoneInstance(rateHz);
        if (h && !h->ok()) {
            delete h;
            return nullptr;  // the rate, or the set of responses (said on stderr)
        }
        return h;
#else
        return nullptr;  // built without the headphone monitor
#endif
    }
    // The casts give the arms one common type. A variant that is neither fold, discrete nor
    // decoder falls through to the panner.
    PluginInstance* p = variant == ports::Variant::fold ? static_cast<PluginInstance*>(new (std::nothrow) FoldInstance(rateHz))
                        : ports::isDiscrete(variant) ? static_cast<PluginInstance*>(new (std::nothrow) DiscreteInstance(variant, rateHz))
                        : ports::isDecoder(variant)  ? static_cast<PluginInstance*>(new (std::nothrow) DecodeInstance(variant, rateHz))
                                                     : new (std::nothrow) PanInstance(variant, rateHz);
    if (p && !p->ok()) {
        delete p;
        return nullptr;  // no coefficient set for this rate
    }
    return p;
}

void reportRefusedRate(ports::Variant variant, double rateHz) {
    try {
        // Asks for the facts again because a null instance does not say why it failed; if the rate
        // is fine, the cause was something else and nothing is printed.
        if (rateHz >= 1.0 && rateHz <= 1e7 && rateFacts(int32_t(std::lround(rateHz)))) return;
    } catch (const std::bad_alloc&) {
        return;  // out of memory, not the rate
    }
    std::fprintf(stderr, "%s: cannot run at %.0f Hz: no coefficient set for it; it runs at %s\n",
                 ports::pluginInfo(variant).name, rateHz, kStreamRatesText);
}

}  // namespace corv
