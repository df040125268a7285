// The VST3 entry: one factory with a class for every variant of the port
// table, each one object that is its own component, audio processor and edit
// controller (the host asks the component for the controller). The ABI is the
// plain C one of DPF's headers; every call is passed to HostedInstance.
//
// The processor and the controller keep their values apart, as the format
// wants: the host tells the controller what the user set and sends the same
// change to the processor at its frame. The controller's values live in a
// HostedInstance that never runs; the processor's in the one that does.
#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "plugins/hosted/field_editor.h"
#include "plugins/hosted/hosted_instance.h"
#if CORV_FIELD_WINDOW
#include <memory>

#include "plugins/hosted/field_window.h"
#endif

#if defined(_WIN32)
#define CORV_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define CORV_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using namespace corv;
using namespace corv::hosted;
using ports::Variant;

// A class id is fixed for ever (hosts store it in their projects): "Corv",
// "anti", "neV3" and the variant's LADSPA id.
void classId(Variant v, v3_tuid id) {
    static constexpr v3_tuid kBase = V3_ID(0x436F7276, 0x616E7469, 0x6E655633, 0);
    std::memcpy(id, kBase, sizeof(v3_tuid));
    const uint32_t n = ports::pluginInfo(v).ladspaId;
    id[12] = uint8_t(n >> 24), id[13] = uint8_t(n >> 16), id[14] = uint8_t(n >> 8), id[15] = uint8_t(n);
}

void copyText(int16_t* to, size_t capacity, const char* from) {
    size_t i = 0;
    for (; from && from[i] && i + 1 < capacity; ++i) to[i] = int16_t(uint8_t(from[i]));
    to[i] = 0;
}
std::string fromText(const int16_t* from, size_t capacity) {
    std::string s;
    for (size_t i = 0; i < capacity && from[i]; ++i) s += from[i] < 128 ? char(from[i]) : '?';
    return s;
}
void copyChars(char* to, size_t capacity, const char* from) { std::snprintf(to, capacity, "%s", from); }

// The format's speaker bit of each role: its Ls Rs are the rear pair, its
// Sl Sr the sides, its S the centre surround.
v3_speaker_arrangement speakerBit(SpeakerRole role) {
    switch (role) {
        case SpeakerRole::frontLeft: return V3_SPEAKER_L;
        case SpeakerRole::frontRight: return V3_SPEAKER_R;
        case SpeakerRole::frontCentre: return V3_SPEAKER_C;
        case SpeakerRole::lfe: return V3_SPEAKER_LFE;
        case SpeakerRole::backLeft: return V3_SPEAKER_LS;
        case SpeakerRole::backRight: return V3_SPEAKER_RS;
        case SpeakerRole::backCentre: return V3_SPEAKER_S;
        case SpeakerRole::sideLeft: return V3_SPEAKER_SL;
        case SpeakerRole::sideRight: return V3_SPEAKER_SR;
    }
    return 0;
}

// A bus's arrangement: its speakers' bits, whose order is the channels' order;
// one channel is the format's mono.
v3_speaker_arrangement arrangement(const Bus& bus) {
    if (bus.channels == 1) return V3_SPEAKER_M;
    v3_speaker_arrangement a = 0;
    for (uint32_t c = 0; c < bus.channels; ++c) a |= speakerBit(bus.speakers.role[c]);
    return a;
}

// Normalised values: a stepped parameter's steps share 0..1 equally, as the
// format's hosts expect (step k of n covers k/(n+1) .. (k+1)/(n+1)).
double toPlain(const Parameter& p, double normalised) {
    normalised = std::clamp(normalised, 0.0, 1.0);
    if (p.steps) return p.minimum + std::min(double(p.steps), std::floor(normalised * (p.steps + 1)));
    return p.minimum + normalised * (p.maximum - p.minimum);
}
double toNormalised(const Parameter& p, double plain) {
    const double span = p.maximum - p.minimum;
    return span > 0 ? std::clamp((plain - p.minimum) / span, 0.0, 1.0) : 0.0;
}

struct Vst3Plugin;
// One interface of the object: its table, and the way back to the object.
struct Face {
    const void* table;
    Vst3Plugin* owner;
};

struct Vst3Plugin {
    Face component, processor, controller, contextNeeds;
    std::atomic<uint32_t> refs{1};
    HostedInstance processing, controls;
    v3_component_handler** handler = nullptr;
    double rateHz = 44100;
    uint32_t reportedLatency = 0;  // the host's thread only

    // Tells the host when the controller's values give a new latency.
    void announceLatency() {
        const uint32_t now = controls.latencyWith(rateHz);
        if (now == reportedLatency) return;
        reportedLatency = now;
        if (handler) v3_cpp_obj(handler)->restart_component(handler, V3_RESTART_LATENCY_CHANGED);
    }

    explicit Vst3Plugin(Variant v);
    ~Vst3Plugin() {
        if (handler) (*reinterpret_cast<v3_funknown**>(handler))->unref(handler);
    }
};

Vst3Plugin* owner(void* self) { return static_cast<Face*>(self)->owner; }
Variant variantOf(void* self) { return owner(self)->processing.variant(); }

bool same(const v3_tuid a, const v3_tuid b) { return std::memcmp(a, b, sizeof(v3_tuid)) == 0; }

v3_result V3_API queryInterface(void* self, const v3_tuid iid, void** obj) {
    Vst3Plugin* p = owner(self);
    Face* face = nullptr;
    if (same(iid, v3_funknown_iid) || same(iid, v3_plugin_base_iid) || same(iid, v3_component_iid)) face = &p->component;
    else if (same(iid, v3_audio_processor_iid)) face = &p->processor;
    else if (same(iid, v3_edit_controller_iid)) face = &p->controller;
    else if (same(iid, v3_process_context_requirements_iid)) face = &p->contextNeeds;
    if (!face) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    p->refs.fetch_add(1, std::memory_order_relaxed);
    *obj = face;
    return V3_OK;
}
uint32_t V3_API ref(void* self) { return owner(self)->refs.fetch_add(1, std::memory_order_relaxed) + 1; }
uint32_t V3_API unref(void* self) {
    Vst3Plugin* p = owner(self);
    const uint32_t left = p->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete p;
    return left;
}
v3_result V3_API initialize(void*, v3_funknown**) { return V3_OK; }
v3_result V3_API terminate(void*) { return V3_OK; }

// The state: the text of HostedInstance, through the host's stream.
bool writeState(v3_bstream** stream, const std::string& text) {
    if (!stream) return false;
    for (size_t at = 0; at < text.size();) {
        int32_t written = 0;
        if (v3_cpp_obj(stream)->write(stream, const_cast<char*>(text.data() + at), int32_t(text.size() - at), &written) != V3_OK ||
            written <= 0)
            return false;
        at += size_t(written);
    }
    return true;
}
bool readState(v3_bstream** stream, std::string& text) {
    constexpr size_t kMaxStateBytes = 64 * 1024;  // ours is under 1 kB
    if (!stream) return false;
    char chunk[1024];
    for (;;) {
        int32_t got = 0;
        if (v3_cpp_obj(stream)->read(stream, chunk, sizeof chunk, &got) != V3_OK || got <= 0) break;
        text.append(chunk, size_t(got));
        if (text.size() > kMaxStateBytes) return false;
    }
    return true;
}

// --- component
v3_result V3_API controllerClassId(void*, v3_tuid) { return V3_NOT_IMPLEMENTED; }
v3_result V3_API setIoMode(void*, int32_t) { return V3_OK; }
int32_t V3_API busCount(void*, int32_t media, int32_t) { return media == V3_AUDIO ? 1 : 0; }
v3_result V3_API busInfo(void* self, int32_t media, int32_t direction, int32_t index, v3_bus_info* info) {
    if (media != V3_AUDIO || index != 0 || !info) return V3_INVALID_ARG;
    const Bus bus = direction == V3_INPUT ? inputBus(variantOf(self)) : outputBus(variantOf(self));
    info->media_type = V3_AUDIO;
    info->direction = direction;
    info->channel_count = int32_t(bus.channels);
    copyText(info->bus_name, 128, bus.name);
    info->bus_type = V3_MAIN;
    info->flags = V3_DEFAULT_ACTIVE;
    return V3_OK;
}
v3_result V3_API routingInfo(void*, v3_routing_info*, v3_routing_info*) { return V3_NOT_IMPLEMENTED; }
v3_result V3_API activateBus(void*, int32_t, int32_t, int32_t, v3_bool) { return V3_OK; }
// The instance is made by setupProcessing (where a rate it cannot run at is
// refused); activation starts it afresh, deactivation keeps it for the next.
v3_result V3_API setActive(void* self, v3_bool state) {
    Vst3Plugin* p = owner(self);
    if (!state) return V3_OK;
    if (!p->processing.active()) return p->processing.activate(p->rateHz) ? V3_OK : V3_FALSE;
    p->processing.reset();
    return V3_OK;
}
v3_result V3_API componentSetState(void* self, v3_bstream** stream) {
    std::string text;
    return readState(stream, text) && owner(self)->processing.loadState(text) ? V3_OK : V3_FALSE;
}
v3_result V3_API componentGetState(void* self, v3_bstream** stream) {
    return writeState(stream, owner(self)->processing.saveState()) ? V3_OK : V3_FALSE;
}
const v3_component_cpp kComponent{
    {queryInterface, ref, unref},
    {initialize, terminate},
    {controllerClassId, setIoMode, busCount, busInfo, routingInfo, activateBus, setActive, componentSetState,
     componentGetState}};

// --- audio processor
v3_result V3_API setArrangements(void* self, v3_speaker_arrangement* in, int32_t inCount, v3_speaker_arrangement* out,
                                 int32_t outCount) {
    const Variant v = variantOf(self);
    const bool ours = inCount == 1 && outCount == 1 && in && out && in[0] == arrangement(inputBus(v)) &&
                      out[0] == arrangement(outputBus(v));
    return ours ? V3_OK : V3_FALSE;
}
v3_result V3_API getArrangement(void* self, int32_t direction, int32_t index, v3_speaker_arrangement* a) {
    if (index != 0 || !a) return V3_INVALID_ARG;
    *a = arrangement(direction == V3_INPUT ? inputBus(variantOf(self)) : outputBus(variantOf(self)));
    return V3_OK;
}
v3_result V3_API canProcessSampleSize(void*, int32_t size) { return size == V3_SAMPLE_32 ? V3_OK : V3_FALSE; }
// The latency of the controller's values: what the processor will report once
// the host has sent them, which the host may ask before it has.
uint32_t V3_API latencySamples(void* self) {
    Vst3Plugin* p = owner(self);
    return p->reportedLatency = p->processing.active() ? p->controls.latencyWith(p->rateHz) : p->processing.latencyFrames();
}
// The instance for the rate is made here, off the audio thread and where the
// format lets a plug-in refuse: a rate it cannot run at, or a set of responses
// it cannot read, is refused (and said on stderr), and the setup before stands.
v3_result V3_API setupProcessing(void* self, v3_process_setup* setup) {
    if (!setup || setup->symbolic_sample_size != V3_SAMPLE_32) return V3_FALSE;
    Vst3Plugin* p = owner(self);
    if (p->processing.active() && setup->sample_rate == p->rateHz) return V3_OK;
    if (!p->processing.activate(setup->sample_rate)) return V3_FALSE;
    p->rateHz = setup->sample_rate;
    return V3_OK;
}
v3_result V3_API setProcessing(void*, v3_bool) { return V3_OK; }

// The changes of every parameter's queue, merged in order of their frames.
// (A host object's table starts with the three calls every object has, which
// the C++ view of the ABI leaves out: v3_cpp_obj steps over them.)
void takeChanges(HostedInstance& h, v3_param_changes** changes) {
    if (!changes) return;
    constexpr int32_t kMaxQueues = int32_t(ports::kMaxPortCount);
    v3_param_value_queue** queue[kMaxQueues];
    int32_t next[kMaxQueues] = {}, count[kMaxQueues] = {};
    const int32_t queues = std::min(v3_cpp_obj(changes)->get_param_count(changes), kMaxQueues);
    for (int32_t q = 0; q < queues; ++q) {
        queue[q] = v3_cpp_obj(changes)->get_param_data(changes, q);
        count[q] = queue[q] ? v3_cpp_obj(queue[q])->get_point_count(queue[q]) : 0;
    }
    for (;;) {
        int32_t best = -1, bestFrame = 0;
        double bestValue = 0;
        for (int32_t q = 0; q < queues; ++q) {
            int32_t frame = 0;
            double value = 0;
            if (next[q] >= count[q] || v3_cpp_obj(queue[q])->get_point(queue[q], next[q], &frame, &value) != V3_OK) continue;
            if (best < 0 || frame < bestFrame) best = q, bestFrame = frame, bestValue = value;
        }
        if (best < 0) return;
        ++next[best];
        const v3_param_id id = v3_cpp_obj(queue[best])->get_param_id(queue[best]);
        if (const Parameter* p = parameterById(h.variant(), id))
            h.change(uint32_t(std::max(bestFrame, 0)), id, toPlain(*p, bestValue));
    }
}

v3_result V3_API process(void* self, v3_process_data* data) {
    HostedInstance& h = owner(self)->processing;
    if (!data || !h.active()) return V3_NOT_INITIALIZED;
    const Bus in = inputBus(h.variant()), out = outputBus(h.variant());
    const uint32_t frames = data->nframes > 0 ? uint32_t(data->nframes) : 0;
    const bool audio = frames > 0 && data->num_input_buses >= 1 && data->num_output_buses >= 1 && data->inputs &&
                       data->outputs && data->inputs[0].num_channels >= int32_t(in.channels) &&
                       data->outputs[0].num_channels >= int32_t(out.channels) && data->inputs[0].channel_buffers_32 &&
                       data->outputs[0].channel_buffers_32;
    // A call without audio only brings parameter changes (the format's flush).
    h.beginBlock(audio ? data->inputs[0].channel_buffers_32 : nullptr, audio ? data->outputs[0].channel_buffers_32 : nullptr,
                 audio ? frames : 0);
    takeChanges(h, data->input_params);
    h.endBlock();
    if (audio) data->outputs[0].channel_silence_bitset = 0;
    return V3_OK;
}
uint32_t V3_API tailSamples(void*) { return 0; }
const v3_audio_processor_cpp kProcessor{
    {queryInterface, ref, unref},
    {setArrangements, getArrangement, canProcessSampleSize, latencySamples, setupProcessing, setProcessing, process,
     tailSamples}};

// --- edit controller
v3_result V3_API controllerSetComponentState(void* self, v3_bstream** stream) {
    std::string text;
    Vst3Plugin* p = owner(self);
    if (!readState(stream, text) || !p->controls.loadState(text)) return V3_FALSE;
    if (p->processing.active()) p->announceLatency();
    return V3_OK;
}
// The controller keeps nothing the component's state does not.
v3_result V3_API controllerSetState(void*, v3_bstream**) { return V3_OK; }
v3_result V3_API controllerGetState(void*, v3_bstream**) { return V3_OK; }
int32_t V3_API parameterCountOf(void* self) { return int32_t(parameterCount(variantOf(self))); }
v3_result V3_API parameterInfo(void* self, int32_t index, v3_param_info* info) {
    const Parameter* p = index >= 0 ? parameterAt(variantOf(self), uint32_t(index)) : nullptr;
    if (!p || !info) return V3_INVALID_ARG;
    std::memset(info, 0, sizeof *info);
    info->param_id = p->id;
    copyText(info->title, 128, p->bypass ? "Bypass" : p->port->name);
    copyText(info->short_title, 128, p->bypass ? "Bypass" : p->port->symbol);
    const ports::Unit unit = p->port->unit;
    copyText(info->units, 128, unit == ports::Unit::decibels ? "dB" : unit == ports::Unit::percent ? "%" : "");
    info->step_count = int32_t(p->steps);
    info->default_normalised_value = toNormalised(*p, p->defaultValue);
    info->unit_id = 0;  // the root unit
    info->flags = V3_PARAM_CAN_AUTOMATE | (p->bypass ? V3_PARAM_IS_BYPASS : 0) |
                  (p->port->enumeration ? V3_PARAM_IS_LIST : 0);
    return V3_OK;
}
v3_result V3_API stringForValue(void* self, v3_param_id id, double normalised, v3_str_128 out) {
    const Parameter* p = parameterById(variantOf(self), id);
    if (!p) return V3_INVALID_ARG;
    copyText(out, 128, valueText(*p, toPlain(*p, normalised)).c_str());
    return V3_OK;
}
v3_result V3_API valueForString(void* self, v3_param_id id, int16_t* input, double* out) {
    const Parameter* p = parameterById(variantOf(self), id);
    double plain = 0;
    if (!p || !input || !out || !valueFromText(*p, fromText(input, 128).c_str(), plain)) return V3_FALSE;
    *out = toNormalised(*p, plain);
    return V3_OK;
}
double V3_API normalisedToPlain(void* self, v3_param_id id, double normalised) {
    const Parameter* p = parameterById(variantOf(self), id);
    return p ? toPlain(*p, normalised) : normalised;
}
double V3_API plainToNormalised(void* self, v3_param_id id, double plain) {
    const Parameter* p = parameterById(variantOf(self), id);
    return p ? toNormalised(*p, plain) : plain;
}
double V3_API getNormalised(void* self, v3_param_id id) {
    const Parameter* p = parameterById(variantOf(self), id);
    return p ? toNormalised(*p, owner(self)->controls.value(id)) : 0.0;
}
v3_result V3_API setNormalised(void* self, v3_param_id id, double normalised) {
    const Parameter* p = parameterById(variantOf(self), id);
    if (!p) return V3_INVALID_ARG;
    Vst3Plugin* plugin = owner(self);
    plugin->controls.setValue(id, toPlain(*p, normalised));
    // A choice (the encoder, the network) may change the latency: the host is told.
    if ((p->port->enumeration || p->port->toggled) && plugin->processing.active())
        plugin->announceLatency();
    return V3_OK;
}
v3_result V3_API setComponentHandler(void* self, v3_component_handler** handler) {
    Vst3Plugin* p = owner(self);
    if (handler) (*reinterpret_cast<v3_funknown**>(handler))->ref(handler);
    if (p->handler) (*reinterpret_cast<v3_funknown**>(p->handler))->unref(p->handler);
    p->handler = handler;
    return V3_OK;
}
v3_plugin_view** createFieldView(Vst3Plugin* p);
v3_plugin_view** V3_API createView(void* self, const char* name) {
    if (!name || std::strcmp(name, "editor") != 0) return nullptr;
    return createFieldView(owner(self));
}
const v3_edit_controller_cpp kController{
    {queryInterface, ref, unref},
    {initialize, terminate},
    {controllerSetComponentState, controllerSetState, controllerGetState, parameterCountOf, parameterInfo,
     stringForValue, valueForString, normalisedToPlain, plainToNormalised, getNormalised, setNormalised,
     setComponentHandler, createView}};

// --- the view: the field editor embedded in the host's window (X11, pumped by
// the timer of the host's run loop; an HWND on Windows, which runs itself). A drag goes to the host as
// begin, perform and end edit; the host sends the values to the processor.
#if CORV_FIELD_WINDOW
struct Vst3View;
struct ViewFace {
    const void* table;
    Vst3View* owner;
};
class HandlerSink final : public EditSink {
public:
    explicit HandlerSink(Vst3Plugin& p) : p_(p) {}
    void beginEdit(uint32_t id) override {
        if (p_.handler) v3_cpp_obj(p_.handler)->begin_edit(p_.handler, id);
    }
    void performEdit(uint32_t id, double value) override {
        p_.controls.setValue(id, value);
        const Parameter* param = parameterById(p_.controls.variant(), id);
        if (p_.handler && param) v3_cpp_obj(p_.handler)->perform_edit(p_.handler, id, toNormalised(*param, value));
    }
    void endEdit(uint32_t id) override {
        if (p_.handler) v3_cpp_obj(p_.handler)->end_edit(p_.handler, id);
    }

private:
    Vst3Plugin& p_;
};

struct Vst3View {
    ViewFace view, scale, timer;
    std::atomic<uint32_t> refs{1};
    Vst3Plugin* plugin;
    HandlerSink sink;
    FieldEditor editor;
    std::unique_ptr<FieldWindow> window;
    v3_plugin_frame** frame = nullptr;
    v3_run_loop** loop = nullptr;
    double factor = 1;
    uint32_t width = 0, height = 0;
    Vst3View(Vst3Plugin* p);
    ~Vst3View();
};
constexpr uint32_t kViewTimerMs = 30;
Vst3View* viewOf(void* self) { return static_cast<ViewFace*>(self)->owner; }

v3_result V3_API viewQuery(void* self, const v3_tuid iid, void** obj) {
    Vst3View* v = viewOf(self);
    ViewFace* face = same(iid, v3_funknown_iid) || same(iid, v3_plugin_view_iid) ? &v->view
                     : same(iid, v3_plugin_view_content_scale_iid)             ? &v->scale
                     : same(iid, v3_timer_handler_iid)                          ? &v->timer
                                                                                : nullptr;
    *obj = face;
    if (!face) return V3_NO_INTERFACE;
    v->refs.fetch_add(1, std::memory_order_relaxed);
    return V3_OK;
}
uint32_t V3_API viewRef(void* self) { return viewOf(self)->refs.fetch_add(1, std::memory_order_relaxed) + 1; }
uint32_t V3_API viewUnref(void* self) {
    Vst3View* v = viewOf(self);
    const uint32_t left = v->refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete v;
    return left;
}
v3_result V3_API viewPlatform(void*, const char* type) {
    return type && !std::strcmp(type, kVst3PlatformType) ? V3_TRUE : V3_FALSE;
}
v3_result V3_API viewRemoved(void* self) {
    Vst3View* v = viewOf(self);
    if (v->loop) v3_cpp_obj(v->loop)->unregister_timer(v->loop, reinterpret_cast<v3_timer_handler**>(&v->timer));
    v->window.reset();
    return V3_OK;
}
v3_result V3_API viewAttached(void* self, void* parent, const char* type) {
    Vst3View* v = viewOf(self);
    if (viewPlatform(self, type) != V3_TRUE || v->window) return V3_FALSE;
    v->window = FieldWindow::open(reinterpret_cast<uintptr_t>(parent), v->width, v->height, v->editor);
    if (!v->window) return V3_FALSE;
    v->window->show(true);
    if (v->loop) v3_cpp_obj(v->loop)->register_timer(v->loop, reinterpret_cast<v3_timer_handler**>(&v->timer), kViewTimerMs);
    return V3_OK;
}
v3_result V3_API viewWheel(void*, float) { return V3_FALSE; }
v3_result V3_API viewKey(void*, int16_t, int16_t, int16_t) { return V3_FALSE; }
v3_result V3_API viewGetSize(void* self, v3_view_rect* r) {
    if (!r) return V3_INVALID_ARG;
    *r = {0, 0, int32_t(viewOf(self)->width), int32_t(viewOf(self)->height)};
    return V3_OK;
}
// The window keeps its shape (the square field, the rows under it), 64 to 1024 pixels wide.
v3_result V3_API viewConstrain(void* self, v3_view_rect* r) {
    if (!r) return V3_INVALID_ARG;
    uint32_t w = 0, h = 0;
    viewOf(self)->editor.size(1, w, h);
    const int64_t asked = std::min<int64_t>(r->right - r->left, int64_t(r->bottom - r->top) * w / h);
    const int32_t wide = int32_t(std::clamp<int64_t>(asked, 64, 1024));
    r->right = r->left + wide;
    r->bottom = r->top + int32_t(int64_t(wide) * h / w);
    return V3_OK;
}
v3_result V3_API viewOnSize(void* self, v3_view_rect* r) {
    Vst3View* v = viewOf(self);
    if (!r) return V3_INVALID_ARG;
    v->width = uint32_t(std::max(1, r->right - r->left));
    v->height = uint32_t(std::max(1, r->bottom - r->top));
    if (v->window) v->window->resize(v->width, v->height);
    return V3_OK;
}
v3_result V3_API viewFocus(void*, v3_bool) { return V3_OK; }
v3_result V3_API viewFrame(void* self, v3_plugin_frame** frame) {
    Vst3View* v = viewOf(self);
    if (v->loop) v3_cpp_obj_unref(v->loop);
    v->loop = nullptr;
    v->frame = frame;
    if (frame) v3_cpp_obj_query_interface(frame, v3_run_loop_iid, &v->loop);
    return V3_OK;
}
v3_result V3_API viewCanResize(void*) { return V3_TRUE; }
const v3_plugin_view_cpp kView{{viewQuery, viewRef, viewUnref},
                               {viewPlatform, viewAttached, viewRemoved, viewWheel, viewKey, viewKey, viewGetSize,
                                viewOnSize, viewFocus, viewFrame, viewCanResize, viewConstrain}};
v3_result V3_API viewScale(void* self, float factor) {
    Vst3View* v = viewOf(self);
    if (!(factor >= 0.5f && factor <= 4.0f)) return V3_FALSE;
    v->editor.size(factor, v->width, v->height);
    v->factor = factor;
    return V3_OK;
}
const v3_plugin_view_content_scale_cpp kViewScale{{viewQuery, viewRef, viewUnref}, {viewScale}};
void V3_API viewTimer(void* self) {
    if (Vst3View* v = viewOf(self); v->window) v->window->pump();
}
const v3_timer_handler_cpp kViewTimer{{viewQuery, viewRef, viewUnref}, {viewTimer}};

bool isPanner(Variant v) { return v == Variant::stereo || v == Variant::mono || ports::isDiscrete(v); }
// A panner's window shows the controller's values; the others what the running instance shows.
Vst3View::Vst3View(Vst3Plugin* p)
    : view{&kView, this}, scale{&kViewScale, this}, timer{&kViewTimer, this}, plugin(p), sink(*p),
      editor(isPanner(p->controls.variant()) ? p->controls : p->processing, sink) {
    editor.size(1, width, height);
    ref(&p->component);
}
Vst3View::~Vst3View() {
    viewRemoved(&view);
    if (loop) v3_cpp_obj_unref(loop);
    unref(&plugin->component);
}
v3_plugin_view** createFieldView(Vst3Plugin* p) {
    Vst3View* v = new (std::nothrow) Vst3View(p);
    return v ? reinterpret_cast<v3_plugin_view**>(&v->view) : nullptr;
}
#else
v3_plugin_view** createFieldView(Vst3Plugin*) { return nullptr; }
#endif

// --- process context requirements: the plug-ins need nothing of the host's
// transport, so the host may leave the context out.
uint32_t V3_API contextRequirements(void*) { return 0; }
const v3_process_context_requirements_cpp kContextNeeds{{queryInterface, ref, unref}, {contextRequirements}};

Vst3Plugin::Vst3Plugin(Variant v)
    : component{&kComponent, this}, processor{&kProcessor, this}, controller{&kController, this},
      contextNeeds{&kContextNeeds, this}, processing(v), controls(v) {}

// --- factory
struct Factory {
    const v3_plugin_factory_cpp* table;
};
v3_result V3_API factoryQuery(void* self, const v3_tuid iid, void** obj) {
    if (same(iid, v3_funknown_iid) || same(iid, v3_plugin_factory_iid) || same(iid, v3_plugin_factory_2_iid) ||
        same(iid, v3_plugin_factory_3_iid)) {
        *obj = self;
        return V3_OK;
    }
    *obj = nullptr;
    return V3_NO_INTERFACE;
}
// The factory is static: counting is a formality.
uint32_t V3_API factoryRef(void*) { return 1; }
uint32_t V3_API factoryUnref(void*) { return 1; }
v3_result V3_API factoryInfo(void*, v3_factory_info* info) {
    std::memset(info, 0, sizeof *info);
    copyChars(info->vendor, sizeof info->vendor, ports::kMaker);
    info->flags = 0x10;  // names in Unicode
    return V3_OK;
}
int32_t V3_API classCount(void*) { return int32_t(hostedVariantCount()); }
const char* subCategories(Variant v) {
    return outputBus(v).channels > 2 || inputBus(v).channels > 2 ? "Fx|Surround" : "Fx|Spatial";
}
// The facts every kind of class info gives, in the kind's own text type.
template <typename Info, typename SetText>
bool fillClassInfo(int32_t index, Info* info, SetText setText) {
    if (index < 0 || uint32_t(index) >= hostedVariantCount() || !info) return false;
    const Variant v = hostedVariant(uint32_t(index));
    std::memset(info, 0, sizeof *info);
    classId(v, info->class_id);
    info->cardinality = 0x7FFFFFFF;  // many instances
    copyChars(info->category, sizeof info->category, "Audio Module Class");
    setText(info->name, ports::pluginInfo(v).name);
    if constexpr (requires { info->sub_categories; }) {
        copyChars(info->sub_categories, sizeof info->sub_categories, subCategories(v));
        setText(info->vendor, ports::kMaker);
        setText(info->version, CORV_VERSION);
        setText(info->sdk_version, "VST 3.7.0");
    }
    return true;
}
auto kChars = [](auto& to, const char* from) { copyChars(to, sizeof to, from); };
auto kUtf16 = [](auto& to, const char* from) { copyText(to, sizeof to / sizeof to[0], from); };

v3_result V3_API classInfo(void*, int32_t index, v3_class_info* info) {
    return fillClassInfo(index, info, kChars) ? V3_OK : V3_INVALID_ARG;
}
v3_result V3_API classInfo2(void*, int32_t index, v3_class_info_2* info) {
    return fillClassInfo(index, info, kChars) ? V3_OK : V3_INVALID_ARG;
}
v3_result V3_API classInfoUtf16(void*, int32_t index, v3_class_info_3* info) {
    return fillClassInfo(index, info, kUtf16) ? V3_OK : V3_INVALID_ARG;
}
v3_result V3_API setHostContext(void*, v3_funknown**) { return V3_OK; }
v3_result V3_API createInstance(void*, const v3_tuid cid, const v3_tuid iid, void** obj) {
    *obj = nullptr;
    for (uint32_t i = 0; i < hostedVariantCount(); ++i) {
        const Variant v = hostedVariant(i);
        v3_tuid id;
        classId(v, id);
        if (!same(cid, id)) continue;
        Vst3Plugin* p = new (std::nothrow) Vst3Plugin(v);
        if (!p) return V3_NOMEM;
        const v3_result r = queryInterface(&p->component, iid, obj);
        unref(&p->component);  // the reference of the answer, if any, stays
        return r;
    }
    return V3_NO_INTERFACE;
}
const v3_plugin_factory_cpp kFactoryTable{{factoryQuery, factoryRef, factoryUnref},
                                          {factoryInfo, classCount, classInfo, createInstance},
                                          {classInfo2},
                                          {classInfoUtf16, setHostContext}};
Factory kFactory{&kFactoryTable};

}  // namespace

CORV_VST3_EXPORT void* GetPluginFactory() { return &kFactory; }
#if defined(_WIN32)
CORV_VST3_EXPORT bool InitDll() { return true; }
CORV_VST3_EXPORT bool ExitDll() { return true; }
#else
CORV_VST3_EXPORT bool ModuleEntry(void*) { return true; }
CORV_VST3_EXPORT bool ModuleExit() { return true; }
#endif
