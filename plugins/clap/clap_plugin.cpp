// The CLAP entry: one factory with a plug-in for every variant of the port
// table; each call is passed to HostedInstance. Parameter events are applied
// at their frame; the latency, the audio ports with their speakers, the state
// and the bypass parameter are the format's own extensions. Only clap_entry
// leaves the module.
//
// The surround extension is not among the headers this build uses; its few
// definitions are written here from its published definition.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <cstring>
#include <new>
#include <string>

#include "plugins/hosted/hosted_instance.h"

namespace {

using namespace corv;
using namespace corv::hosted;
using ports::Variant;

constexpr const char kExtSurround[] = "clap.surround/4";
constexpr const char kExtSurroundDraft[] = "clap.surround.draft/4";
constexpr const char kPortSurround[] = "surround";
enum : uint8_t { kSurroundFL, kSurroundFR, kSurroundFC, kSurroundLFE, kSurroundBL, kSurroundBR,
                 kSurroundBC = 8, kSurroundSL, kSurroundSR };
struct ClapSurround {
    bool(CLAP_ABI* isChannelMaskSupported)(const clap_plugin_t*, uint64_t mask);
    uint32_t(CLAP_ABI* getChannelMap)(const clap_plugin_t*, bool isInput, uint32_t port, uint8_t* map,
                                      uint32_t capacity);
};

constexpr uint32_t kVariantCount = sizeof ports::kVariants / sizeof ports::kVariants[0];

// The surround extension's number of each speaker.
uint8_t surroundChannel(SpeakerRole role) {
    switch (role) {
        case SpeakerRole::frontLeft: return kSurroundFL;
        case SpeakerRole::frontRight: return kSurroundFR;
        case SpeakerRole::frontCentre: return kSurroundFC;
        case SpeakerRole::lfe: return kSurroundLFE;
        case SpeakerRole::backLeft: return kSurroundBL;
        case SpeakerRole::backRight: return kSurroundBR;
        case SpeakerRole::backCentre: return kSurroundBC;
        case SpeakerRole::sideLeft: return kSurroundSL;
        case SpeakerRole::sideRight: return kSurroundSR;
    }
    return kSurroundFC;
}

const char* portType(const Bus& bus) {
    return bus.channels == 1 ? CLAP_PORT_MONO : bus.channels == 2 ? CLAP_PORT_STEREO : kPortSurround;
}

// The descriptors, made once from the port table.
struct Descriptors {
    std::string id[kVariantCount];
    const char* features[kVariantCount][4];
    clap_plugin_descriptor_t at[kVariantCount];
    Descriptors() {
        for (uint32_t i = 0; i < hostedVariantCount(); ++i) {
            const ports::PluginInfo& info = ports::pluginInfo(hostedVariant(i));
            id[i] = std::string("corvantine.") + info.lv2Symbol;
            const Bus out = outputBus(hostedVariant(i)), in = inputBus(hostedVariant(i));
            const bool surround = out.channels > 2 || in.channels > 2;
            features[i][0] = CLAP_PLUGIN_FEATURE_AUDIO_EFFECT;
            features[i][1] = surround ? CLAP_PLUGIN_FEATURE_SURROUND : CLAP_PLUGIN_FEATURE_STEREO;
            features[i][2] = CLAP_PLUGIN_FEATURE_MIXING;
            features[i][3] = nullptr;
            at[i] = clap_plugin_descriptor_t{CLAP_VERSION, id[i].c_str(), info.name, ports::kMaker, "", "", "",
                                             CORV_VERSION, info.name, features[i]};
        }
    }
};
const Descriptors& descriptors() {
    static const Descriptors d;
    return d;
}

struct ClapInstance {
    clap_plugin_t plugin;
    const clap_host_t* host;
    HostedInstance hosted;
    uint32_t reportedLatency = 0;
    bool restartAsked = false;
    ClapInstance(const clap_host_t* h, Variant v) : plugin{}, host(h), hosted(v) {}
};

ClapInstance* self(const clap_plugin_t* p) { return static_cast<ClapInstance*>(p->plugin_data); }

// Parameter values from a list of events, each at its frame (flush passes no block).
void takeEvents(ClapInstance& c, const clap_input_events_t* in, bool inBlock) {
    if (!in) return;
    const uint32_t count = in->size(in);
    for (uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* e = in->get(in, i);
        if (!e || e->space_id != CLAP_CORE_EVENT_SPACE_ID || e->type != CLAP_EVENT_PARAM_VALUE) continue;
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
        if (inBlock) c.hosted.change(e->time, v->param_id, v->value);
        else c.hosted.setValue(v->param_id, v->value);
    }
}

bool init(const clap_plugin_t*) { return true; }
void destroy(const clap_plugin_t* p) { delete self(p); }
bool activate(const clap_plugin_t* p, double rateHz, uint32_t, uint32_t) {
    ClapInstance& c = *self(p);
    if (!c.hosted.activate(rateHz)) return false;
    c.reportedLatency = c.hosted.latencyFrames();
    c.restartAsked = false;
    return true;
}
void deactivate(const clap_plugin_t* p) { self(p)->hosted.deactivate(); }
bool startProcessing(const clap_plugin_t*) { return true; }
void stopProcessing(const clap_plugin_t*) {}
void reset(const clap_plugin_t* p) { self(p)->hosted.reset(); }

clap_process_status process(const clap_plugin_t* p, const clap_process_t* process) {
    ClapInstance& c = *self(p);
    const Bus in = inputBus(c.hosted.variant()), out = outputBus(c.hosted.variant());
    if (process->audio_inputs_count < 1 || process->audio_outputs_count < 1 ||
        process->audio_inputs[0].channel_count < in.channels || process->audio_outputs[0].channel_count < out.channels ||
        !process->audio_inputs[0].data32 || !process->audio_outputs[0].data32)
        return CLAP_PROCESS_ERROR;
    c.hosted.beginBlock(process->audio_inputs[0].data32, process->audio_outputs[0].data32, process->frames_count);
    takeEvents(c, process->in_events, true);
    c.hosted.endBlock();
    // A new latency is told by a restart: the host reads it again after activating.
    if (c.hosted.latencyFrames() != c.reportedLatency && !c.restartAsked) {
        c.restartAsked = true;
        c.host->request_restart(c.host);
    }
    return CLAP_PROCESS_CONTINUE;
}

// audio-ports
uint32_t audioPortCount(const clap_plugin_t*, bool) { return 1; }
bool audioPortGet(const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
    if (index != 0) return false;
    const Variant v = self(p)->hosted.variant();
    const Bus bus = isInput ? inputBus(v) : outputBus(v);
    info->id = isInput ? 0 : 1;
    std::snprintf(info->name, sizeof info->name, "%s", bus.name);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = bus.channels;
    info->port_type = portType(bus);
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}
const clap_plugin_audio_ports_t kAudioPorts{audioPortCount, audioPortGet};

// surround
bool surroundMaskSupported(const clap_plugin_t*, uint64_t) { return false; }
uint32_t surroundMap(const clap_plugin_t* p, bool isInput, uint32_t port, uint8_t* map, uint32_t capacity) {
    if (port != 0 || !map) return 0;
    const Variant v = self(p)->hosted.variant();
    const Bus bus = isInput ? inputBus(v) : outputBus(v);
    for (uint32_t c = 0; c < bus.channels && c < capacity; ++c) map[c] = surroundChannel(bus.speakers.role[c]);
    return bus.channels;
}
const ClapSurround kSurround{surroundMaskSupported, surroundMap};

// params
uint32_t paramCount(const clap_plugin_t* p) { return parameterCount(self(p)->hosted.variant()); }
bool paramInfo(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
    const Parameter* param = parameterAt(self(p)->hosted.variant(), index);
    if (!param) return false;
    std::memset(info, 0, sizeof *info);
    info->id = param->id;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | (param->steps ? CLAP_PARAM_IS_STEPPED : 0) |
                  (param->bypass ? CLAP_PARAM_IS_BYPASS : 0);
    std::snprintf(info->name, sizeof info->name, "%s", param->bypass ? "Bypass" : param->port->name);
    info->min_value = param->minimum;
    info->max_value = param->maximum;
    info->default_value = param->defaultValue;
    return true;
}
bool paramValue(const clap_plugin_t* p, clap_id id, double* value) {
    if (!parameterById(self(p)->hosted.variant(), id)) return false;
    *value = self(p)->hosted.value(id);
    return true;
}
bool paramText(const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size) {
    const Parameter* param = parameterById(self(p)->hosted.variant(), id);
    if (!param || size == 0) return false;
    std::snprintf(text, size, "%s", valueText(*param, value).c_str());
    return true;
}
bool paramFromText(const clap_plugin_t* p, clap_id id, const char* text, double* value) {
    const Parameter* param = parameterById(self(p)->hosted.variant(), id);
    return param && valueFromText(*param, text, *value);
}
void paramFlush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t*) {
    takeEvents(*self(p), in, false);
}
const clap_plugin_params_t kParams{paramCount, paramInfo, paramValue, paramText, paramFromText, paramFlush};

// latency
uint32_t latency(const clap_plugin_t* p) { return self(p)->hosted.latencyFrames(); }
const clap_plugin_latency_t kLatency{latency};

// state
bool stateSave(const clap_plugin_t* p, const clap_ostream_t* stream) {
    const std::string text = self(p)->hosted.saveState();
    for (size_t at = 0; at < text.size();) {
        const int64_t n = stream->write(stream, text.data() + at, text.size() - at);
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}
bool stateLoad(const clap_plugin_t* p, const clap_istream_t* stream) {
    constexpr size_t kMaxStateBytes = 64 * 1024;  // ours is under 1 kB
    std::string text;
    char chunk[1024];
    for (;;) {
        const int64_t n = stream->read(stream, chunk, sizeof chunk);
        if (n < 0) return false;
        if (n == 0) break;
        text.append(chunk, size_t(n));
        if (text.size() > kMaxStateBytes) return false;
    }
    return self(p)->hosted.loadState(text);
}
const clap_plugin_state_t kState{stateSave, stateLoad};

const void* extension(const clap_plugin_t*, const char* id) {
    if (!id) return nullptr;
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &kLatency;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
    if (!std::strcmp(id, kExtSurround) || !std::strcmp(id, kExtSurroundDraft)) return &kSurround;
    return nullptr;
}
void onMainThread(const clap_plugin_t*) {}

// factory
uint32_t pluginCount(const clap_plugin_factory_t*) { return hostedVariantCount(); }
const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*, uint32_t index) {
    return index < hostedVariantCount() ? &descriptors().at[index] : nullptr;
}
const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (!host || !id || !clap_version_is_compatible(host->clap_version)) return nullptr;
    for (uint32_t i = 0; i < hostedVariantCount(); ++i) {
        if (descriptors().id[i] != id) continue;
        ClapInstance* c = new (std::nothrow) ClapInstance(host, hostedVariant(i));
        if (!c) return nullptr;
        c->plugin = clap_plugin_t{&descriptors().at[i], c,      init,  destroy,   activate,     deactivate,
                                  startProcessing,      stopProcessing, reset, process, extension, onMainThread};
        return &c->plugin;
    }
    return nullptr;
}
const clap_plugin_factory_t kFactory{pluginCount, pluginDescriptor, createPlugin};

bool entryInit(const char*) { return true; }
void entryDeinit() {}
const void* entryFactory(const char* id) {
    return id && !std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) ? &kFactory : nullptr;
}

}  // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry{CLAP_VERSION, entryInit, entryDeinit, entryFactory};
