// A small VST3 host for the tests, against the plain C ABI of DPF's headers:
//   vst3_host list BUNDLE
//       every class with its buses (channels, speaker arrangement) and its
//       parameters (id, steps, default and its text, flags), and its latency
//   vst3_host gui BUNDLE SYMBOL SECONDS
//       the plug-in's view in a window of ours ("corvantine test host", at the
//       screen's corner) for SECONDS, its timer run by our run loop; each edit
//       the view sends the component handler is printed ("begin ID", "value
//       ID V" in the parameter's own units, "end ID")
//   vst3_host render BUNDLE SYMBOL IN.wav OUT.wav [--block N] [--sendcmd FILE]
//                    [--set SYMBOL=VALUE]... [--reload-state]
//       as clap_host render: the changes sent in each block's parameter
//       queues at their offsets, normalised by the plug-in's controller
// Exit 0 on success, 1 with a message when the module or a call fails.
#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/factory.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "tests/plugins/host_harness.h"

namespace {

using namespace corv::test;

// Every failure path ends here. Since it never returns, callers can use a pointer straight after
// testing it, without an else branch.
[[noreturn]] void fail(const std::string& why) { die("vst3_host", why); }

// Interface ids are compared by content, not by address. The sizeof names the array type: the
// parameters themselves have decayed to pointers, whose size would cover only part of an id.
bool same(const v3_tuid a, const v3_tuid b) { return std::memcmp(a, b, sizeof(v3_tuid)) == 0; }
// Narrows the 16-bit strings VST3 hands out to plain chars for printing. It stops at the
// terminator or after 128 units, the full size of a v3_str_128, so an unterminated array is not
// overrun.
std::string text(const int16_t* s) {
    std::string t;
    for (int i = 0; i < 128 && s[i]; ++i) t += char(s[i]);
    return t;
}

// Host objects live on the stack: counting references is a formality.
uint32_t V3_API noRef(void*) { return 1; }

// One parameter's points of a block.
struct Queue {
    // Must stay the first member: the plug-in receives a pointer to this struct and reads the
    // function table through its first word. The same holds for every host object below.
    const v3_param_value_queue_cpp* table;
    v3_param_id id;
    std::vector<std::pair<int32_t, double>> points;
};
// The pattern shared by the query functions here: a known id gets the object back with V3_OK,
// anything else gets a null pointer and V3_NO_INTERFACE. No count is raised, because noRef keeps
// none.
v3_result V3_API queueQuery(void* self, const v3_tuid iid, void** obj) {
    if (same(iid, v3_funknown_iid) || same(iid, v3_param_value_queue_iid)) return *obj = self, V3_OK;
    return *obj = nullptr, V3_NO_INTERFACE;
}
v3_param_id V3_API queueId(void* self) { return static_cast<Queue*>(self)->id; }
int32_t V3_API queueCount(void* self) { return int32_t(static_cast<Queue*>(self)->points.size()); }
// An index outside 0 to size - 1 is refused and leaves both outputs untouched.
v3_result V3_API queuePoint(void* self, int32_t i, int32_t* offset, double* value) {
    const auto& points = static_cast<Queue*>(self)->points;
    if (i < 0 || size_t(i) >= points.size()) return V3_INVALID_ARG;
    *offset = points[size_t(i)].first;
    *value = points[size_t(i)].second;
    return V3_OK;
}
// These queues only carry changes from host to plug-in, so the plug-in may not add points to one.
v3_result V3_API queueAdd(void*, int32_t, double, int32_t*) { return V3_NOT_IMPLEMENTED; }
// The entries are matched by position, not by name: first query, ref and unref, then the queue's
// own functions in the order the interface declares them.
const v3_param_value_queue_cpp kQueue{{queueQuery, noRef, noRef}, {queueId, queueCount, queuePoint, queueAdd}};

// The parameter changes handed to one process call, with one Queue for each parameter that
// changes.
struct Changes {
    const v3_param_changes_cpp* table;
    std::vector<Queue> queues;
    // Points of one parameter share a queue in the order they were added, and nothing sorts them,
    // so callers add them by rising offset. Adding id 3 at 0, id 5 at 0 and id 3 at 64 gives two
    // queues: id 3 with two points, id 5 with one.
    void add(v3_param_id id, int32_t offset, double value) {
        for (Queue& q : queues)
            if (q.id == id) {
                q.points.emplace_back(offset, value);
                return;
            }
        queues.push_back({&kQueue, id, {{offset, value}}});
    }
};
v3_result V3_API changesQuery(void* self, const v3_tuid iid, void** obj) {
    if (same(iid, v3_funknown_iid) || same(iid, v3_param_changes_iid)) return *obj = self, V3_OK;
    return *obj = nullptr, V3_NO_INTERFACE;
}
int32_t V3_API changesCount(void* self) { return int32_t(static_cast<Changes*>(self)->queues.size()); }
// The pointer refers into the vector itself, so the list must be complete before process is
// called: a later add could move the queues and leave it dangling.
v3_param_value_queue** V3_API changesData(void* self, int32_t i) {
    auto& queues = static_cast<Changes*>(self)->queues;
    return i >= 0 && size_t(i) < queues.size() ? reinterpret_cast<v3_param_value_queue**>(&queues[size_t(i)]) : nullptr;
}
// Null tells the plug-in that it cannot open a queue in the host's list.
v3_param_value_queue** V3_API changesAdd(void*, v3_param_id*, int32_t*) { return nullptr; }
const v3_param_changes_cpp kChanges{{changesQuery, noRef, noRef}, {changesCount, changesData, changesAdd}};

// The state as a host keeps it: bytes written, then read back in small pieces.
struct StreamTable {
    // The base functions come first and the stream's follow directly, which is the layout a
    // plug-in expects behind a v3_bstream pointer.
    v3_funknown unknown;
    v3_bstream stream;
};
struct Stream {
    const StreamTable* table;
    // Grows only at its end through streamWrite. The read position below is separate and does not
    // move when bytes are written.
    std::string data;
    size_t at = 0;
};
v3_result V3_API streamQuery(void* self, const v3_tuid iid, void** obj) {
    if (same(iid, v3_funknown_iid) || same(iid, v3_bstream_iid)) return *obj = self, V3_OK;
    return *obj = nullptr, V3_NO_INTERFACE;
}
// Hands out at most 7 bytes a call, so a plug-in that expects its whole state from one read is
// caught. With 20 bytes stored and 100 asked for, successive calls give 7, 7, 6 and then 0. The
// end is reported as a count of 0 with V3_OK, not as an error.
v3_result V3_API streamRead(void* self, void* buffer, int32_t n, int32_t* got) {
    Stream& s = *static_cast<Stream*>(self);
    // The subtraction cannot wrap, because the position never passes the size: reads stop at it,
    // seeks are clamped to it and the data never shrinks. A negative request counts as 0.
    const size_t take = std::min<size_t>({size_t(std::max(n, 0)), 7, s.data.size() - s.at});
    std::memcpy(buffer, s.data.data() + s.at, take);
    s.at += take;
    if (got) *got = int32_t(take);
    return V3_OK;
}
// Appends whatever the read position is, so a state saved in several writes ends up in one piece.
v3_result V3_API streamWrite(void* self, void* buffer, int32_t n, int32_t* written) {
    static_cast<Stream*>(self)->data.append(static_cast<const char*>(buffer), size_t(std::max(n, 0)));
    if (written) *written = n;
    return V3_OK;
}
v3_result V3_API streamSeek(void* self, int64_t pos, int32_t, int64_t* result) {
    Stream& s = *static_cast<Stream*>(self);
    // Clamping keeps the position within 0 to size, which streamRead relies on for its
    // subtraction.
    s.at = size_t(std::clamp<int64_t>(pos, 0, int64_t(s.data.size())));
    if (result) *result = int64_t(s.at);
    return V3_OK;
}
v3_result V3_API streamTell(void* self, int64_t* pos) {
    *pos = int64_t(static_cast<Stream*>(self)->at);
    return V3_OK;
}
const StreamTable kStream{{streamQuery, noRef, noRef}, {streamRead, streamWrite, streamSeek, streamTell}};

// Loads the binary for this platform from inside the bundle, runs its entry function and returns
// its factory. The entry function has to succeed before the factory is asked for. The result is
// never null, as each failure ends the program.
v3_plugin_factory** openFactory(const char* bundle) {
#if defined(_WIN32)
    const std::string path = std::string(bundle) + "/Contents/x86_64-win/corvantine.vst3";
    const LoadedModule module = loadModule(path);
    auto init = reinterpret_cast<bool (*)()>(moduleSymbol(module.handle, "InitDll"));
    const bool entered = init && init();
#else
    const std::string path = std::string(bundle) + "/Contents/x86_64-linux/corvantine.so";
    const LoadedModule module = loadModule(path);
    // On Linux the entry function takes the handle of the loaded library, while the Windows one
    // above takes nothing.
    auto entry = reinterpret_cast<bool (*)(void*)>(moduleSymbol(module.handle, "ModuleEntry"));
    const bool entered = entry && entry(module.handle);
#endif
    // Tested ahead of the entry point, so that a failed load is reported with the loader's own
    // error.
    if (!module.handle) fail("cannot load " + path + ": " + module.error);
    auto get = reinterpret_cast<v3_plugin_factory** (*)()>(moduleSymbol(module.handle, "GetPluginFactory"));
    if (!entered || !get) fail("no module entry or GetPluginFactory");
    v3_plugin_factory** f = get();
    if (!f) fail("no factory");
    return f;
}

// One instance: the component and the two interfaces it answers for.
struct Plugin {
    v3_component** component = nullptr;
    v3_audio_processor** processor = nullptr;
    v3_edit_controller** controller = nullptr;

    // Looks the class up by its exact name, creates the component and asks that same object for
    // its processor and controller. A plug-in that keeps its controller in a separate class is
    // therefore refused. On return all three pointers are set.
    Plugin(v3_plugin_factory** f, const std::string& name) {
        v3_class_info info{};
        for (int32_t i = 0; i < v3_cpp_obj(f)->num_classes(f); ++i) {
            if (v3_cpp_obj(f)->get_class_info(f, i, &info) != V3_OK || name != info.name) continue;
            void* obj = nullptr;
            if (v3_cpp_obj(f)->create_instance(f, info.class_id, v3_component_iid, &obj) != V3_OK) fail("create " + name);
            component = static_cast<v3_component**>(obj);
            // Initialised with no host context, and before the other interfaces are queried.
            v3_cpp_obj_initialize(component, nullptr);
            v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor);
            v3_cpp_obj_query_interface(component, v3_edit_controller_iid, &controller);
            if (!processor || !controller) fail(name + " has no processor or controller");
            return;
        }
        fail("no class " + name);
    }
    // Undoes the constructor in reverse: deactivate, drop the two queried interfaces, terminate,
    // then release the component, which must last until the end because the earlier calls go
    // through it.
    ~Plugin() {
        v3_cpp_obj(component)->set_active(component, false);
        v3_cpp_obj_unref(controller);
        v3_cpp_obj_unref(processor);
        v3_cpp_obj_terminate(component);
        v3_cpp_obj_unref(component);
    }
    // Channel count of the single audio bus in this direction. No bus, or more than one, ends the
    // program.
    uint32_t channels(int32_t direction) {
        v3_bus_info bus{};
        if (v3_cpp_obj(component)->get_bus_count(component, V3_AUDIO, direction) != 1 ||
            v3_cpp_obj(component)->get_bus_info(component, V3_AUDIO, direction, 0, &bus) != V3_OK)
            fail("no audio bus");
        return uint32_t(bus.channel_count);
    }
    // Takes the instance from created to processing. VST3 wants the setup made while the component
    // is inactive, so it comes before set_active, and the chain stops at the first call that
    // fails. The block size is the most frames a later process call may carry.
    bool start(double rateHz, int32_t block) {
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, block, rateHz};
        v3_speaker_arrangement in = 0, out = 0;
        // The plug-in's own arrangements are read and then set unchanged, so it runs with its
        // default speaker layout.
        v3_cpp_obj(processor)->get_bus_arrangement(processor, V3_INPUT, 0, &in);
        v3_cpp_obj(processor)->get_bus_arrangement(processor, V3_OUTPUT, 0, &out);
        return v3_cpp_obj(processor)->setup_processing(processor, &setup) == V3_OK &&
               v3_cpp_obj(processor)->set_bus_arrangements(processor, &in, 1, &out, 1) == V3_OK &&
               v3_cpp_obj(component)->set_active(component, true) == V3_OK &&
               v3_cpp_obj(processor)->set_processing(processor, true) == V3_OK;
    }
    // One call of process: the changes and, with frames > 0, the audio.
    void process(float** in, uint32_t inChannels, float** out, uint32_t outChannels, uint32_t frames, Changes& changes) {
        // With 0 frames the call announces no buses, so null channel pointers are fine and only
        // the parameter changes are delivered.
        v3_audio_bus_buffers inBus{int32_t(inChannels), 0, {}}, outBus{int32_t(outChannels), 0, {}};
        inBus.channel_buffers_32 = in;
        outBus.channel_buffers_32 = out;
        v3_param_changes** params = reinterpret_cast<v3_param_changes**>(&changes);
        v3_process_data data{V3_REALTIME, V3_SAMPLE_32, int32_t(frames), frames ? 1 : 0, frames ? 1 : 0,
                             &inBus,      &outBus,      params,          nullptr,        nullptr,
                             nullptr,     nullptr};
        if (v3_cpp_obj(processor)->process(processor, &data) != V3_OK) fail("process failed");
    }
    // Queues carry values from 0 to 1, so values in a parameter's own units pass through here
    // first.
    double normalised(uint32_t id, double plain) {
        return v3_cpp_obj(controller)->plain_parameter_to_normalised(controller, id, plain);
    }
};

int list(const char* bundle) {
    v3_plugin_factory** f = openFactory(bundle);
    const int32_t count = v3_cpp_obj(f)->num_classes(f);
    std::printf("%d classes\n", count);
    void* obj = nullptr;
    // The second factory interface is needed for the sub-categories, which the plain class info
    // does not have.
    v3_cpp_obj_query_interface(f, v3_plugin_factory_2_iid, reinterpret_cast<v3_plugin_factory_2***>(&obj));
    auto f2 = static_cast<v3_plugin_factory_2**>(obj);
    for (int32_t i = 0; i < count; ++i) {
        v3_class_info_2 info{};
        if (!f2 || v3_cpp_obj(f2)->get_class_info_2(f2, i, &info) != V3_OK) fail("no class info 2");
        std::printf("class \"%s\" %s %s\n", info.name, info.category, info.sub_categories);
        // A fresh instance for each class, released at the end of the round.
        Plugin p(f, info.name);
        for (int32_t direction : {V3_INPUT, V3_OUTPUT}) {
            v3_bus_info bus{};
            v3_speaker_arrangement a = 0;
            v3_cpp_obj(p.component)->get_bus_info(p.component, V3_AUDIO, direction, 0, &bus);
            v3_cpp_obj(p.processor)->get_bus_arrangement(p.processor, direction, 0, &a);
            std::printf("  %s bus \"%s\" %d channels arrangement 0x%llx\n", direction == V3_INPUT ? "in" : "out",
                        text(bus.bus_name).c_str(), bus.channel_count, (unsigned long long)a);
        }
        for (int32_t k = 0; k < v3_cpp_obj(p.controller)->get_parameter_count(p.controller); ++k) {
            v3_param_info param{};
            v3_cpp_obj(p.controller)->get_parameter_info(p.controller, k, &param);
            v3_str_128 shown{};
            // Asks for the text by parameter id, not by the index k, since the two need not be
            // equal.
            v3_cpp_obj(p.controller)->get_parameter_string_for_value(p.controller, param.param_id,
                                                                      param.default_normalised_value, shown);
            std::printf("  param %u \"%s\" %d steps default \"%s\"%s%s\n", param.param_id, text(param.title).c_str(),
                        param.step_count, text(shown).c_str(), param.flags & V3_PARAM_IS_BYPASS ? " bypass" : "",
                        param.flags & V3_PARAM_IS_LIST ? " list" : "");
        }
        // Latency is asked for only once the instance is active, with its rate known. If the start
        // fails, the line is left out and the listing goes on.
        if (p.start(48000, 4096))
            std::printf("  latency %u frames at 48000 Hz\n", v3_cpp_obj(p.processor)->get_latency_samples(p.processor));
    }
    return 0;
}

int render(int argc, char** argv) {
    const RenderArgs args = renderArgs("vst3_host", argc, argv);
    const FloatClip clip = readClip("vst3_host", args.in);
    v3_plugin_factory** f = openFactory(args.module);
    std::string name = args.info->name;
    auto plugin = std::make_unique<Plugin>(f, name);
    // The port table's enabled control is the plug-in's bypass parameter, the other way round.
    auto valueOf = [&](uint32_t port, double v) {
        // Port numbers serve as parameter ids here. An enabled value of 1 becomes bypass 0, and 0
        // becomes 1, before it is normalised. The lambda holds the plugin variable by reference,
        // so after a reload it asks the new instance.
        return plugin->normalised(port, isEnabledPort(*args.info, port) ? 1.0 - v : v);
    };
    // The --set values, all at offset 0. They go out once, with the first call of process.
    Changes fixed{&kChanges, {}};
    for (const auto& [port, value] : args.sets) fixed.add(port, 0, valueOf(port, value));
    if (!plugin->start(clip.rateHz, int32_t(args.block))) fail("activation failed");
    if (args.reload) {
        // The settings reach the processor, then its state goes into a new instance.
        plugin->process(nullptr, 0, nullptr, 0, 0, fixed);
        Stream state{&kStream, {}, 0};
        auto* stream = reinterpret_cast<v3_bstream**>(&state);
        if (v3_cpp_obj(plugin->component)->get_state(plugin->component, stream) != V3_OK) fail("get_state failed");
        // The new instance is built before the old one is released, so both exist for a moment.
        plugin = std::make_unique<Plugin>(f, name);
        if (v3_cpp_obj(plugin->component)->set_state(plugin->component, stream) != V3_OK) fail("set_state failed");
        // Component and controller each read the whole state. The first read started at 0 because
        // writing does not move the position; the second needs this rewind, or the controller
        // would find the stream at its end.
        state.at = 0;
        if (v3_cpp_obj(plugin->controller)->set_component_state(plugin->controller, stream) != V3_OK)
            fail("set_component_state failed");
        if (!plugin->start(clip.rateHz, int32_t(args.block))) fail("activation failed");
        // From here the settings must come from the restored state alone. Sending them again with
        // the first block would hide a state that was lost.
        fixed.queues.clear();
    }
    const uint32_t inChannels = plugin->channels(V3_INPUT), outChannels = plugin->channels(V3_OUTPUT);
    // The clip is never mixed up or down, so its channels must match the input bus.
    if (clip.channels != inChannels) fail(std::string(args.in) + ": not the plug-in's channel count");
    const std::vector<Change> changes =
        args.sendcmd ? readSendcmd("vst3_host", args.sendcmd, *args.info, clip.rateHz) : std::vector<Change>{};
    bool first = true;
    const FloatClip rendered = renderBlocks(clip, outChannels, args.block, changes,
                                            [&](float** in, float** out, uint32_t n, const BlockChanges& now) {
        Changes block{&kChanges, {}};
        // The first block starts from a copy of the fixed settings. A timed change of the same
        // parameter then lands behind the fixed point in the same queue.
        if (first) block = fixed, first = false;
        for (const auto& [offset, c] : now) block.add(c.port, int32_t(offset), valueOf(c.port, c.value));
        plugin->process(in, inChannels, out, outChannels, n, block);
    });
    writeClip("vst3_host", args.out, rendered);
    return 0;
}

// The component handler: the view's edits, printed as they come.
v3_edit_controller** printedController = nullptr;
v3_result V3_API handlerQuery(void* self, const v3_tuid iid, void** obj) {
    if (same(iid, v3_funknown_iid) || same(iid, v3_component_handler_iid)) return *obj = self, V3_OK;
    return *obj = nullptr, V3_NO_INTERFACE;
}
// Flushed at once, like the other edit lines, so that a program reading the output through a pipe
// sees each edit as it happens.
v3_result V3_API beginEdit(void*, v3_param_id id) { return std::printf("begin %u\n", id), std::fflush(stdout), V3_OK; }
v3_result V3_API performEdit(void*, v3_param_id id, double normalised) {
    // The view sends values from 0 to 1; the controller turns them back into the parameter's units
    // for printing.
    const double plain = v3_cpp_obj(printedController)->normalised_parameter_to_plain(printedController, id, normalised);
    std::printf("value %u %g\n", id, plain);
    std::fflush(stdout);
    return V3_OK;
}
v3_result V3_API endEdit(void*, v3_param_id id) { return std::printf("end %u\n", id), std::fflush(stdout), V3_OK; }
// Accepted without doing anything.
v3_result V3_API restartComponent(void*, int32_t) { return V3_OK; }
struct HandlerTable {
    v3_funknown unknown;
    v3_component_handler handler;
};
const HandlerTable kHandler{{handlerQuery, noRef, noRef}, {beginEdit, performEdit, endEdit, restartComponent}};
struct Handler {
    const HandlerTable* table = &kHandler;
};

// The view's frame and the run loop behind it: one timer, run by gui().
v3_timer_handler** timer = nullptr;
struct FrameTable {
    v3_funknown unknown;
    v3_plugin_frame frame;
};
struct LoopTable {
    v3_funknown unknown;
    v3_run_loop loop;
};
struct Frame;
struct FrameFace {
    // The table must come first, as in the other host objects. The owner behind it leads from
    // either face back to the whole Frame.
    const void* table;
    Frame* owner;
};
// One object with two interfaces. Each needs its own address with its own table there, hence two
// faces rather than one table pointer.
struct Frame {
    FrameFace frame, loop;
};
// Serves both tables, so self may be either face; going through the owner makes the answer the
// same from both. The base interface always resolves to the frame face, giving the object one
// identity.
v3_result V3_API frameQuery(void* self, const v3_tuid iid, void** obj) {
    Frame* f = static_cast<FrameFace*>(self)->owner;
    if (same(iid, v3_funknown_iid) || same(iid, v3_plugin_frame_iid)) return *obj = &f->frame, V3_OK;
    if (same(iid, v3_run_loop_iid)) return *obj = &f->loop, V3_OK;
    return *obj = nullptr, V3_NO_INTERFACE;
}
v3_result V3_API resizeView(void*, v3_plugin_view**, v3_view_rect*) { return V3_OK; }
// The loop in gui() watches no file descriptors, so event handlers are refused and the view is
// left with its timer.
v3_result V3_API registerHandler(void*, v3_event_handler**, int) { return V3_NOT_IMPLEMENTED; }
v3_result V3_API unregisterHandler(void*, v3_event_handler**) { return V3_OK; }
// Keeps a single handler and ignores the interval: gui() sets the pace. A second registration
// replaces the first.
v3_result V3_API registerTimer(void*, v3_timer_handler** handler, uint64_t) { return timer = handler, V3_OK; }
v3_result V3_API unregisterTimer(void*, v3_timer_handler** handler) {
    // Only the current handler is cleared, so a late call for a replaced one does no harm.
    if (timer == handler) timer = nullptr;
    return V3_OK;
}
const FrameTable kFrame{{frameQuery, noRef, noRef}, {resizeView}};
const LoopTable kLoop{{frameQuery, noRef, noRef}, {registerHandler, unregisterHandler, registerTimer, unregisterTimer}};

// Order matters here: the controller pointer and handler come before the view, and the frame
// before the window is attached, so that callbacks find what they need from the start.
int gui(int argc, char** argv) {
    if (argc < 5) fail("usage: vst3_host gui BUNDLE SYMBOL SECONDS");
    const corv::ports::PluginInfo* info = nullptr;
    // SYMBOL is the variant's LV2 symbol, while the VST3 class is then looked up by the plug-in's
    // name.
    for (corv::ports::Variant v : corv::ports::kVariants)
        if (std::string(argv[3]) == corv::ports::pluginInfo(v).lv2Symbol) info = &corv::ports::pluginInfo(v);
    if (!info) fail(std::string("no plug-in ") + argv[3]);
#if defined(_WIN32)
    const char* platform = V3_VIEW_PLATFORM_TYPE_HWND;
#else
    const char* platform = V3_VIEW_PLATFORM_TYPE_X11;
#endif
    v3_plugin_factory** f = openFactory(argv[2]);
    Plugin plugin(f, info->name);
    printedController = plugin.controller;
    Handler handler;
    v3_cpp_obj(plugin.controller)->set_component_handler(plugin.controller, reinterpret_cast<v3_component_handler**>(&handler));
    if (!plugin.start(48000, 256)) fail("activation failed");
    v3_plugin_view** view = v3_cpp_obj(plugin.controller)->create_view(plugin.controller, "editor");
    if (!view || v3_cpp_obj(view)->is_platform_type_supported(view, platform) != V3_TRUE)
        fail(std::string("no view of the platform ") + platform);
    Frame frame{{&kFrame, nullptr}, {&kLoop, nullptr}};
    // The owners can only be filled in once the frame has its address. It must not be copied or
    // moved afterwards, as both faces point back at it.
    frame.frame.owner = frame.loop.owner = &frame;
    // Given before attached, so that the view can already reach the run loop through the frame
    // when it sets up its timer.
    v3_cpp_obj(view)->set_frame(view, reinterpret_cast<v3_plugin_frame**>(&frame.frame));
    v3_view_rect size{};
    v3_cpp_obj(view)->get_size(view, &size);
    // The view's rectangle is taken to start at 0, 0, so right and bottom serve as width and
    // height.
    TestFrame window("vst3_host", uint32_t(size.right), uint32_t(size.bottom));
    if (v3_cpp_obj(view)->attached(view, reinterpret_cast<void*>(window.id()), platform) != V3_OK) fail("attached failed");
    std::printf("window %llu %dx%d\n", (unsigned long long)window.id(), size.right, size.bottom);
    std::fflush(stdout);
    // Fractions of a second work. Text that is not a number counts as 0, and the loop then ends
    // without a single round.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[4]));
    while (std::chrono::steady_clock::now() < end) {
        window.pump();
        // The pointer is read afresh each round, since the view may register or drop its timer
        // while events are pumped or in the callback itself. With the 30 ms sleep it runs at most
        // about 33 times a second.
        if (timer) v3_cpp_obj(timer)->on_timer(timer);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // The view leaves the window before it is released, and both happen while the window and the
    // frame still exist.
    v3_cpp_obj(view)->removed(view);
    v3_cpp_obj_unref(view);
    return 0;
}

}  // namespace

// Exit code 2 is kept for a command line that names no known mode, or a list without a bundle. The
// other two modes check their own arguments.
int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "list") == 0) return list(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return render(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "gui") == 0) return gui(argc, argv);
    std::fprintf(stderr, "usage: vst3_host list BUNDLE | vst3_host render BUNDLE SYMBOL IN.wav OUT.wav [options]\n");
    return 2;
}
