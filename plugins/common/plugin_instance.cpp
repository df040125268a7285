#include "plugins/common/plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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

PluginInstance::PluginInstance(ports::Variant variant, double rateHz)
    : info_(ports::pluginInfo(variant)), rateHz_(rateHz >= 1.0 && rateHz <= 1e7 ? int32_t(std::lround(rateHz)) : 0) {}

void PluginInstance::connect(uint32_t port, float* data) {
    if (port < info_.portCount) port_[port] = data;
}

std::string rateRefusal(ports::Variant variant, double rateHz) {
    using ports::Variant;
    switch (variant) {
        case Variant::stereo:
        case Variant::mono:
        case Variant::fold: return EncoderInstance::rateRefusal(rateHz);
        case Variant::discrete51:
        case Variant::discrete71: return DiscreteInstance::rateRefusal(rateHz);
        case Variant::decode51:
        case Variant::decode40:
        case Variant::headphones: return DecodeInstance::rateRefusal(rateHz);
    }
    return "not a plug-in of the table";
}

namespace {

PluginInstance* makeInstance(ports::Variant variant, double rateHz) {
    using ports::Variant;
    switch (variant) {
        case Variant::stereo:
        case Variant::mono: return new PanInstance(variant, rateHz);
        case Variant::fold: return new FoldInstance(rateHz);
        case Variant::discrete51:
        case Variant::discrete71: return new DiscreteInstance(variant, rateHz);
        case Variant::decode51:
        case Variant::decode40: return new DecodeInstance(variant, rateHz);
        case Variant::headphones:
#ifdef CORV_HEADPHONE_PLUGIN
            return new HeadphoneInstance(rateHz);
#else
            return nullptr;  // built without the headphone monitor
#endif
    }
    return nullptr;
}

}  // namespace

PluginInstance* newPluginInstance(ports::Variant variant, double rateHz) {
    PluginInstance* p = nullptr;
    try {
        if (!rateRefusal(variant, rateHz).empty()) return nullptr;
        p = makeInstance(variant, rateHz);
    } catch (const std::bad_alloc&) {
        return nullptr;  // a host's call is no place for an exception
    }
    if (p && !p->ok_) {
        delete p;
        return nullptr;  // what it runs on could not be made (said on stderr where it is not memory)
    }
    return p;
}

void reportRefusedRate(ports::Variant variant, double rateHz) {
    try {
        const std::string why = rateRefusal(variant, rateHz);
        if (!why.empty())
            std::fprintf(stderr, "%s: cannot run at %.0f Hz: %s\n", ports::pluginInfo(variant).name, rateHz, why.c_str());
    } catch (const std::bad_alloc&) {
        // out of memory: the rate may be fine, and there is nothing to say it with
    }
}

}  // namespace corv
