// The LV2 entry: one descriptor per variant of the port table, calls passed to
// the plug-in's instance. No feature is required. Only lv2_descriptor leaves the module.
//
// The inline display (a small picture in a host's mixer strip) is offered
// through its extension data; a host that has it hands a queue_draw feature,
// which run() calls when the shown position moved, and calls render() from its
// GUI thread. The extension's URIs and its three plain structures are written
// here from its published definition.
#include <lv2/core/lv2.h>

#include <cstring>
#include <new>

#include "plugins/common/plugin_instance.h"
#include "plugins/ports/port_table.h"

namespace {

using namespace corv;
using namespace corv::ports;

constexpr const char* kInlineDisplayInterface = "http://harrisonconsoles.com/lv2/inlinedisplay#interface";
constexpr const char* kInlineDisplayQueueDraw = "http://harrisonconsoles.com/lv2/inlinedisplay#queue_draw";

// The picture handed to the host: ARGB32 pixels the plug-in owns, valid until
// the next render() or cleanup.
struct InlineDisplaySurface {
    unsigned char* data;
    int width, height, stride;
};
// The host's feature: its handle and the redraw request.
struct InlineDisplayHost {
    void* handle;
    void (*queueDraw)(void* handle);
};
// What extension_data returns for the interface. render() returns the
// surface; the pointer is typed void* here so that the function's type is the
// one a host built apart calls it through (the C ABI is the same either way).
struct InlineDisplayInterface {
    void* (*render)(LV2_Handle instance, uint32_t width, uint32_t maxHeight);
};

struct Lv2Instance {
    PluginInstance* plugin;
    InlineDisplaySurface surface{};
};

PluginInstance* pluginOf(LV2_Handle h) { return static_cast<Lv2Instance*>(h)->plugin; }

void queueDraw(void* host) {
    const InlineDisplayHost* d = static_cast<const InlineDisplayHost*>(host);
    d->queueDraw(d->handle);
}

LV2_Handle instantiate(const LV2_Descriptor* d, double rateHz, const char*, const LV2_Feature* const* features) {
    // The variant by the descriptor's URI, not its address: a host may hand a copy.
    const Variant* variant = nullptr;
    for (const Variant& v : kVariants)
        if (d && d->URI && std::strcmp(pluginInfo(v).uri, d->URI) == 0) variant = &v;
    if (!variant) return nullptr;
    PluginInstance* p = newPluginInstance(*variant, rateHz);
    if (!p) {
        reportRefusedRate(*variant, rateHz);
        return nullptr;
    }
    Lv2Instance* h = new (std::nothrow) Lv2Instance{p};
    if (!h) {
        delete p;
        return nullptr;
    }
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        const auto* host = static_cast<const InlineDisplayHost*>((*f)->data);
        if (std::strcmp((*f)->URI, kInlineDisplayQueueDraw) == 0 && host && host->queueDraw)
            p->setRedrawRequest(queueDraw, const_cast<InlineDisplayHost*>(host));
    }
    return h;
}
void connectPort(LV2_Handle h, uint32_t port, void* data) { pluginOf(h)->connect(port, static_cast<float*>(data)); }
void activate(LV2_Handle h) { pluginOf(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { pluginOf(h)->run(frames); }
void cleanup(LV2_Handle h) {
    delete pluginOf(h);
    delete static_cast<Lv2Instance*>(h);
}

void* renderDisplay(LV2_Handle h, uint32_t width, uint32_t maxHeight) {
    Lv2Instance* instance = static_cast<Lv2Instance*>(h);
    const FieldPicture picture = instance->plugin->renderDisplay(width, maxHeight);
    instance->surface = {reinterpret_cast<unsigned char*>(picture.pixels), picture.width, picture.height,
                         picture.strideBytes};
    return &instance->surface;
}

const void* extensionData(const char* uri) {
    static const InlineDisplayInterface display{renderDisplay};
    return uri && std::strcmp(uri, kInlineDisplayInterface) == 0 ? &display : nullptr;
}

// Described once, on the first call (a static's initialisation, which threads
// calling at once wait for).
const LV2_Descriptor* descriptorAt(uint32_t index) {
    struct All {
        LV2_Descriptor descriptors[kVariantCount];
        All() {
            for (uint32_t i = 0; i < kVariantCount; ++i)
                descriptors[i] = {pluginInfo(kVariants[i]).uri, instantiate, connectPort, activate, run, nullptr,
                                  cleanup, extensionData};
        }
    };
    static const All all;
    return index < kVariantCount ? &all.descriptors[index] : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return descriptorAt(index);
}
