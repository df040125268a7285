// The LADSPA entry: descriptors built from the port table, calls passed to
// the plug-in's instance. Only ladspa_descriptor leaves the module.
#include "plugins/ladspa/ladspa_plugin.h"

#include <cmath>
#include <new>

#include "plugins/common/plugin_instance.h"
#include "plugins/ports/port_table.h"

namespace {

using namespace corv;
using namespace corv::ports;

// LADSPA says a default by naming one of a few points of the range.
LADSPA_PortRangeHintDescriptor defaultHint(const PortInfo& p) {
    if (p.toggled) return p.defaultValue != 0 ? LADSPA_HINT_DEFAULT_1 : LADSPA_HINT_DEFAULT_0;
    if (p.defaultValue == p.minimum) return LADSPA_HINT_DEFAULT_MINIMUM;
    if (p.defaultValue == p.maximum) return LADSPA_HINT_DEFAULT_MAXIMUM;
    if (p.defaultValue == 0) return LADSPA_HINT_DEFAULT_0;
    if (p.defaultValue == 1) return LADSPA_HINT_DEFAULT_1;
    // The decoder's surround delay, 15 of 0..20 ms: three quarters up the range.
    if (p.defaultValue == 0.25f * p.minimum + 0.75f * p.maximum) return LADSPA_HINT_DEFAULT_HIGH;
    // x: the middle of 0..511 is 255.5, which the control reads as 255.
    return LADSPA_HINT_DEFAULT_MIDDLE;
}

struct LadspaPlugin {
    LADSPA_Descriptor d{};
    LADSPA_PortDescriptor descriptors[kMaxPortCount];
    const char* names[kMaxPortCount];
    LADSPA_PortRangeHint hints[kMaxPortCount];

    void describe(const PluginInfo& info) {
        for (uint32_t i = 0; i < info.portCount; ++i) {
            const PortInfo& p = info.ports[i];
            descriptors[i] = (p.isInput() ? LADSPA_PORT_INPUT : LADSPA_PORT_OUTPUT) |
                             (p.isControl() ? LADSPA_PORT_CONTROL : LADSPA_PORT_AUDIO);
            names[i] = p.name;
            hints[i] = {};
            if (!p.isControl()) continue;
            hints[i].LowerBound = p.minimum;
            hints[i].UpperBound = p.maximum;
            if (p.toggled) {
                hints[i].HintDescriptor = LADSPA_HINT_TOGGLED | defaultHint(p);
                continue;
            }
            hints[i].HintDescriptor = LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE |
                                      (p.integer ? LADSPA_HINT_INTEGER : 0) |
                                      (p.kind == PortKind::controlIn ? defaultHint(p) : 0);
        }
        d.UniqueID = info.ladspaId;
        d.Label = info.ladspaLabel;
        d.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
        d.Name = info.name;
        d.Maker = kMaker;
        d.Copyright = kCopyright;
        d.PortCount = info.portCount;
        d.PortDescriptors = descriptors;
        d.PortNames = names;
        d.PortRangeHints = hints;
        d.ImplementationData = const_cast<PluginInfo*>(&info);
        d.instantiate = instantiate;
        d.connect_port = connectPort;
        d.activate = activate;
        d.run = run;
        d.deactivate = nullptr;
        d.cleanup = cleanup;
    }

    static LADSPA_Handle instantiate(const LADSPA_Descriptor* d, unsigned long rateHz) {
        const auto* info = static_cast<const PluginInfo*>(d->ImplementationData);
        PluginInstance* p = newPluginInstance(info->variant, double(rateHz));
        if (!p) reportRefusedRate(info->variant, double(rateHz));
        return p;
    }
    static void connectPort(LADSPA_Handle h, unsigned long port, LADSPA_Data* data) {
        static_cast<PluginInstance*>(h)->connect(uint32_t(port), data);
    }
    static void activate(LADSPA_Handle h) { static_cast<PluginInstance*>(h)->activate(); }
    static void run(LADSPA_Handle h, unsigned long frames) { static_cast<PluginInstance*>(h)->run(frames); }
    static void cleanup(LADSPA_Handle h) { delete static_cast<PluginInstance*>(h); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) {
    // Described once, on the first call (a static's initialisation, which
    // threads calling at once wait for).
    struct All {
        LadspaPlugin plugins[kVariantCount];
        All() {
            for (uint32_t i = 0; i < kVariantCount; ++i) plugins[i].describe(pluginInfo(kVariants[i]));
        }
    };
    static const All all;
    return index < kVariantCount ? &all.plugins[index].d : nullptr;
}
