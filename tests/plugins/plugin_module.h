#pragma once
// The built plug-in modules as a host sees them: dlopen, the descriptor, and
// one instance with its ports connected to buffers the test owns.
#include <dlfcn.h>
#include <ladspa.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/ports/port_table.h"

namespace corv::test {

struct Module {
    void* handle = nullptr;
    explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Module() {
        if (handle) dlclose(handle);
    }
    void* symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }
};

inline const Module& ladspaModule() {
    static Module m(CORV_LADSPA_MODULE);
    return m;
}
inline const Module& lv2Module() {
    static Module m(CORV_LV2_MODULE);
    return m;
}

inline const LADSPA_Descriptor* ladspaDescriptor(unsigned long index) {
    auto f = reinterpret_cast<LADSPA_Descriptor_Function>(ladspaModule().symbol("ladspa_descriptor"));
    return f ? f(index) : nullptr;
}
inline const LV2_Descriptor* lv2Descriptor(uint32_t index) {
    auto f = reinterpret_cast<LV2_Descriptor_Function>(lv2Module().symbol("lv2_descriptor"));
    return f ? f(index) : nullptr;
}

// One instance through either format's calls.
class Instance {
public:
    enum class Format { ladspa, lv2 };

    Instance(Format format, ports::Variant variant, double rateHz) : variant_(variant) {
        const uint32_t index = uint32_t(variant);  // the descriptors follow kVariants
        if (format == Format::ladspa) {
            ladspa_ = ladspaDescriptor(index);
            // LADSPA has no negative rates: those reach it as 0.
            if (ladspa_) handle_ = ladspa_->instantiate(ladspa_, rateHz > 0 ? (unsigned long)rateHz : 0);
        } else {
            lv2_ = lv2Descriptor(index);
            const LV2_Feature* none[] = {nullptr};
            if (lv2_) handle_ = lv2_->instantiate(lv2_, rateHz, "/nonexistent/", none);
        }
        const ports::PluginInfo& info = ports::pluginInfo(variant);
        for (uint32_t c = 0; c < ports::kControlPortCount; ++c) {
            const uint32_t p = ports::controlIndex(variant, ports::ControlPort(c));
            controls[c] = p == ports::kNoPort || p >= info.portCount ? 0.0f : info.ports[p].defaultValue;
        }
    }
    ~Instance() {
        if (!handle_) return;
        if (ladspa_) ladspa_->cleanup(handle_);
        else lv2_->cleanup(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return handle_ != nullptr; }
    void connect(uint32_t port, float* data) {
        if (ladspa_) ladspa_->connect_port(handle_, port, data);
        else lv2_->connect_port(handle_, port, data);
    }
    void connectControls() {
        for (uint32_t c = 0; c < ports::kControlPortCount; ++c) {
            const uint32_t p = ports::controlIndex(variant_, ports::ControlPort(c));
            if (p != ports::kNoPort) connect(p, &controls[c]);
        }
    }
    void activate() {
        if (ladspa_) ladspa_->activate(handle_);
        else lv2_->activate(handle_);
    }
    void run(uint32_t frames) {
        if (ladspa_) ladspa_->run(handle_, frames);
        else lv2_->run(handle_, frames);
    }
    // Connects the audio ports to these buffers (in and out may be the same).
    void connectAudio(float* inL, float* inR, float* outLt, float* outRt) {
        connect(ports::inLeftPort(variant_), inL);
        if (variant_ == ports::Variant::stereo) connect(ports::inRightPort(variant_), inR);
        connect(ports::outLtPort(variant_), outLt);
        connect(ports::outRtPort(variant_), outRt);
    }

    // Indexed by ControlPort whatever the variant (the mono variant's input choice is not connected).
    float controls[ports::kControlPortCount] = {};

private:
    ports::Variant variant_;
    const LADSPA_Descriptor* ladspa_ = nullptr;
    const LV2_Descriptor* lv2_ = nullptr;
    void* handle_ = nullptr;
};

}  // namespace corv::test
