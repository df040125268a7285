// The CLAP entry: one factory with a plug-in for every variant of the port
// table; each call is passed to HostedInstance. Parameter events are applied
// at their frame; the latency, the audio ports with their speakers, the state
// and the bypass parameter are the format's own extensions. Only clap_entry
// leaves the module.
//
// The window (gui: X11, or an HWND on Windows) is the FieldEditor's: a drag's gesture goes from the
// GUI thread through a lock-free queue to process() or flush(), which apply
// each value and tell the host in their output events (gesture begin, value,
// gesture end), so a host in write mode records it.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/surround.h>
#include <clap/factory/plugin-factory.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "plugins/hosted/field_editor.h"
#include "plugins/hosted/hosted_instance.h"
#if CORV_FIELD_WINDOW
#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include "plugins/hosted/field_window.h"
#endif

namespace {

using namespace corv;
using namespace corv::hosted;
using ports::Variant;

constexpr uint32_t kVariantCount = sizeof ports::kVariants / sizeof ports::kVariants[0];

// The surround extension's number of each speaker.
uint8_t surroundChannel(SpeakerRole role) {
    switch (role) {
        case SpeakerRole::frontLeft: return CLAP_SURROUND_FL;
        case SpeakerRole::frontRight: return CLAP_SURROUND_FR;
        case SpeakerRole::frontCentre: return CLAP_SURROUND_FC;
        case SpeakerRole::lfe: return CLAP_SURROUND_LFE;
        case SpeakerRole::backLeft: return CLAP_SURROUND_BL;
        case SpeakerRole::backRight: return CLAP_SURROUND_BR;
        case SpeakerRole::backCentre: return CLAP_SURROUND_BC;
        case SpeakerRole::sideLeft: return CLAP_SURROUND_SL;
        case SpeakerRole::sideRight: return CLAP_SURROUND_SR;
    }
    return CLAP_SURROUND_FC;
}

const char* portType(const Bus& bus) {
    return bus.channels == 1 ? CLAP_PORT_MONO : bus.channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_SURROUND;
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

// The window's edits on their way to the audio thread: one writer (the GUI
// thread), one reader (process or flush); an edit that finds the ring full is
// dropped, as a mouse move too many.
struct Edit {
    uint16_t type;  // CLAP_EVENT_PARAM_GESTURE_BEGIN, _VALUE or _GESTURE_END
    clap_id id;
    double value;
};
class EditQueue final : public EditSink {
public:
    explicit EditQueue(const clap_host_t* host) : host_(host) {}
    void beginEdit(uint32_t id) override { push({CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0}); }
    void performEdit(uint32_t id, double value) override { push({CLAP_EVENT_PARAM_VALUE, id, value}); }
    void endEdit(uint32_t id) override { push({CLAP_EVENT_PARAM_GESTURE_END, id, 0}); }
    bool pop(Edit& e) {
        const uint32_t at = read_.load(std::memory_order_relaxed);
        if (at == write_.load(std::memory_order_acquire)) return false;
        e = ring_[at % kSlots];
        read_.store(at + 1, std::memory_order_release);
        return true;
    }

private:
    void push(const Edit& e) {
        const uint32_t at = write_.load(std::memory_order_relaxed);
        if (at - read_.load(std::memory_order_acquire) == kSlots) return;
        ring_[at % kSlots] = e;
        write_.store(at + 1, std::memory_order_release);
        // The host calls flush (not processing) or sends the edits out of the next process.
        const auto* params = static_cast<const clap_host_params_t*>(host_->get_extension(host_, CLAP_EXT_PARAMS));
        if (params) params->request_flush(host_);
    }
    static constexpr uint32_t kSlots = 512;
    const clap_host_t* host_;
    Edit ring_[kSlots];
    std::atomic<uint32_t> write_{0}, read_{0};
};

struct ClapInstance {
    clap_plugin_t plugin;
    const clap_host_t* host;
    HostedInstance hosted;
    uint32_t reportedLatency = 0;
    bool restartAsked = false;
    EditQueue edits;
    std::unique_ptr<FieldEditor> editor;
#if CORV_FIELD_WINDOW
    std::unique_ptr<FieldWindow> window;
    double scale = 1;
    uint32_t width = 0, height = 0;
    clap_id timer = CLAP_INVALID_ID;
#endif
    ClapInstance(const clap_host_t* h, Variant v) : plugin{}, host(h), hosted(v), edits(h) {}
};

ClapInstance* self(const clap_plugin_t* p) { return static_cast<ClapInstance*>(p->plugin_data); }

// The window's edits: each value applied (at the block's start, or at once in
// flush) and each told to the host.
void sendEdits(ClapInstance& c, const clap_output_events_t* out, bool inBlock) {
    Edit e;
    while (c.edits.pop(e)) {
        if (e.type == CLAP_EVENT_PARAM_VALUE) {
            if (inBlock) c.hosted.change(0, e.id, e.value);
            else c.hosted.setValue(e.id, e.value);
            clap_event_param_value_t v{};
            v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            v.param_id = e.id;
            v.note_id = -1;
            v.port_index = v.channel = v.key = -1;
            v.value = e.value;
            if (out) out->try_push(out, &v.header);
        } else {
            clap_event_param_gesture_t g{{sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0}, e.id};
            if (out) out->try_push(out, &g.header);
        }
    }
}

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
#if CORV_FIELD_WINDOW
void guiDestroy(const clap_plugin_t* p);
#endif
void destroy(const clap_plugin_t* p) {
#if CORV_FIELD_WINDOW
    guiDestroy(p);
#endif
    delete self(p);
}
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
    sendEdits(c, process->out_events, true);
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
const clap_plugin_surround_t kSurround{surroundMaskSupported, surroundMap};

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
void paramFlush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
    takeEvents(*self(p), in, false);
    sendEdits(*self(p), out, false);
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

#if CORV_FIELD_WINDOW
// gui: the field embedded in the host's window (X11, or an HWND on Windows),
// pumped by the host's timer.
constexpr uint32_t kTimerMs = 30;
bool guiApi(const clap_plugin_t*, const char* api, bool floating) {
    return api && !std::strcmp(api, kClapWindowApi) && !floating;
}
bool guiPreferred(const clap_plugin_t*, const char** api, bool* floating) {
    *api = kClapWindowApi;
    *floating = false;
    return true;
}
bool guiCreate(const clap_plugin_t* p, const char* api, bool floating) {
    ClapInstance& c = *self(p);
    if (!guiApi(p, api, floating) || c.editor) return false;
    c.editor = std::make_unique<FieldEditor>(c.hosted, c.edits);
    c.editor->size(c.scale, c.width, c.height);
    return true;
}
void guiDestroy(const clap_plugin_t* p) {
    ClapInstance& c = *self(p);
    const auto* timers =
        static_cast<const clap_host_timer_support_t*>(c.host->get_extension(c.host, CLAP_EXT_TIMER_SUPPORT));
    if (timers && c.timer != CLAP_INVALID_ID) timers->unregister_timer(c.host, c.timer);
    c.timer = CLAP_INVALID_ID;
    c.window.reset();
    c.editor.reset();
}
bool guiScale(const clap_plugin_t* p, double scale) {
    ClapInstance& c = *self(p);
    if (!(scale >= 0.5 && scale <= 4)) return false;
    c.scale = scale;
    if (c.editor) c.editor->size(scale, c.width, c.height);
    return true;
}
bool guiSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
    *width = self(p)->width;
    *height = self(p)->height;
    return true;
}
bool guiCanResize(const clap_plugin_t*) { return true; }
// The window keeps its shape: the square field and the rows under it.
bool guiHints(const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
    uint32_t w = FieldEditor::kFieldSide, h = FieldEditor::kFieldSide;
    if (self(p)->editor) self(p)->editor->size(1, w, h);
    *hints = {true, true, true, w, h};
    return true;
}
bool guiAdjust(const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
    uint32_t w = FieldEditor::kFieldSide, h = FieldEditor::kFieldSide;
    if (self(p)->editor) self(p)->editor->size(1, w, h);
    const uint32_t wide = std::clamp(std::min(*width, uint32_t(uint64_t(*height) * w / h)), 64u, 1024u);
    *width = wide;
    *height = uint32_t(uint64_t(wide) * h / w);
    return true;
}
bool guiSetSize(const clap_plugin_t* p, uint32_t width, uint32_t height) {
    ClapInstance& c = *self(p);
    guiAdjust(p, &width, &height);
    c.width = width;
    c.height = height;
    if (c.window) c.window->resize(width, height);
    return true;
}
bool guiParent(const clap_plugin_t* p, const clap_window_t* window) {
    ClapInstance& c = *self(p);
    if (!c.editor || !window || c.window) return false;
#if defined(_WIN32)
    const uintptr_t parent = reinterpret_cast<uintptr_t>(window->win32);
#else
    const uintptr_t parent = window->x11;
#endif
    c.window = FieldWindow::open(parent, c.width, c.height, *c.editor);
    if (!c.window) return false;
    const auto* timers =
        static_cast<const clap_host_timer_support_t*>(c.host->get_extension(c.host, CLAP_EXT_TIMER_SUPPORT));
    if (timers) timers->register_timer(c.host, kTimerMs, &c.timer);
    return true;
}
bool guiTransient(const clap_plugin_t*, const clap_window_t*) { return false; }
void guiTitle(const clap_plugin_t*, const char*) {}
bool guiShow(const clap_plugin_t* p) {
    if (!self(p)->window) return false;
    self(p)->window->show(true);
    return true;
}
bool guiHide(const clap_plugin_t* p) {
    if (!self(p)->window) return false;
    self(p)->window->show(false);
    return true;
}
const clap_plugin_gui_t kGui{guiApi,  guiPreferred, guiCreate, guiDestroy, guiScale,     guiSize,  guiCanResize, guiHints,
                             guiAdjust, guiSetSize, guiParent, guiTransient, guiTitle, guiShow, guiHide};

void onTimer(const clap_plugin_t* p, clap_id id) {
    ClapInstance& c = *self(p);
    if (c.window && id == c.timer) c.window->pump();
}
const clap_plugin_timer_support_t kTimer{onTimer};
#endif

const void* extension(const clap_plugin_t*, const char* id) {
    if (!id) return nullptr;
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &kAudioPorts;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &kLatency;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
    if (!std::strcmp(id, CLAP_EXT_SURROUND) || !std::strcmp(id, CLAP_EXT_SURROUND_COMPAT)) return &kSurround;
#if CORV_FIELD_WINDOW
    if (!std::strcmp(id, CLAP_EXT_GUI)) return &kGui;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &kTimer;
#endif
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
