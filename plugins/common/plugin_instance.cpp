#include "plugins/common/plugin_instance.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "plugins/common/fold_instance.h"
#include "plugins/common/pan_instance.h"
#include "render/stream_render.h"

namespace corv {

PluginInstance* newPluginInstance(ports::Variant variant, double rateHz) {
    PluginInstance* p = variant == ports::Variant::fold ? static_cast<PluginInstance*>(new (std::nothrow) FoldInstance(rateHz))
                                                 : new (std::nothrow) PanInstance(variant, rateHz);
    if (p && !p->ok()) {
        delete p;
        return nullptr;  // no coefficient set for this rate
    }
    return p;
}

void reportRefusedRate(ports::Variant variant, double rateHz) {
    const std::unique_ptr<StreamEncoder> probe(new (std::nothrow) StreamEncoder);
    if (!probe || (rateHz >= 1.0 && rateHz <= 1e7 && openStream(*probe, int32_t(std::lround(rateHz)))))
        return;  // out of memory, not the rate
    std::fprintf(stderr, "%s: cannot run at %.0f Hz: no coefficient set for it; it runs at %s\n",
                 ports::pluginInfo(variant).name, rateHz, kStreamRatesText);
}

}  // namespace corv
