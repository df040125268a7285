// The LV2 entry: one descriptor per variant of the port table, calls passed to
// the plug-in's instance. No feature is required. Only lv2_descriptor leaves the module.
#include <lv2/core/lv2.h>

#include <new>

#include "plugins/common/plugin_instance.h"
#include "plugins/common/port_table.h"

namespace {

using namespace corv;
using namespace corv::ports;

template <Variant V>
LV2_Handle instantiate(const LV2_Descriptor*, double rateHz, const char*, const LV2_Feature* const*) {
    PluginInstance* p = newPluginInstance(V, rateHz);
    if (!p) reportRefusedRate(V, rateHz);
    return p;
}
void connectPort(LV2_Handle h, uint32_t port, void* data) {
    static_cast<PluginInstance*>(h)->connect(port, static_cast<float*>(data));
}
void activate(LV2_Handle h) { static_cast<PluginInstance*>(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { static_cast<PluginInstance*>(h)->run(frames); }
void cleanup(LV2_Handle h) { delete static_cast<PluginInstance*>(h); }
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptors[] = {
    {pluginInfo(Variant::stereo).uri, instantiate<Variant::stereo>, connectPort, activate, run, nullptr, cleanup,
     extensionData},
    {pluginInfo(Variant::mono).uri, instantiate<Variant::mono>, connectPort, activate, run, nullptr, cleanup,
     extensionData},
    {pluginInfo(Variant::fold).uri, instantiate<Variant::fold>, connectPort, activate, run, nullptr, cleanup,
     extensionData},
    {pluginInfo(Variant::discrete51).uri, instantiate<Variant::discrete51>, connectPort, activate, run, nullptr,
     cleanup, extensionData},
    {pluginInfo(Variant::discrete71).uri, instantiate<Variant::discrete71>, connectPort, activate, run, nullptr,
     cleanup, extensionData},
    {pluginInfo(Variant::decode51).uri, instantiate<Variant::decode51>, connectPort, activate, run, nullptr, cleanup,
     extensionData},
    {pluginInfo(Variant::decode40).uri, instantiate<Variant::decode40>, connectPort, activate, run, nullptr, cleanup,
     extensionData},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < sizeof kDescriptors / sizeof kDescriptors[0] ? &kDescriptors[index] : nullptr;
}
