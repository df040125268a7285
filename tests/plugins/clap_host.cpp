// A small CLAP host for the tests, against the format's public headers only:
//   clap_host list MODULE
//       every plug-in with its audio ports (channels, type, speakers) and its
//       parameters (id, range, default and its text, flags)
//   clap_host gui MODULE SYMBOL SECONDS
//       the plug-in's window in a window of ours ("corvantine test host", at
//       the screen's corner) for SECONDS, with an audio thread processing
//       silence meanwhile; each gesture and value the plug-in sends is printed
//       ("begin ID", "value ID V", "end ID") as it arrives
//   clap_host render MODULE SYMBOL IN.wav OUT.wav [--block N]
//                    [--sendcmd FILE] [--set SYMBOL=VALUE]... [--reload-state]
//       a clip through the plug-in (SYMBOL: its port table's LV2 symbol) at its rate, in blocks of N frames, written
//       as 32-bit float frames;
//       an ffmpeg asendcmd script's changes (`corvantine automation`) are sent
//       as parameter events at their frames, the symbols those of the port
//       table (a parameter's id is its port index). --reload-state saves the
//       state after the settings, loads it into a second instance and renders
//       with that one.
// Exit 0 on success, 1 with a message when the module or a call fails.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>
#include <clap/factory/plugin-factory.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/clap/clap_lists.h"
#include "tests/plugins/host_harness.h"

namespace {

// Prefixes the host's name to the message. Being noreturn, it lets callers check a pointer or a
// status and carry on without an error path of their own.
[[noreturn]] void die(const std::string& why) { corv::test::die("clap_host", why); }

// The host's side: parameters (their flush requests are met by the running
// process) and one timer for the window.
int restartRequests = 0;
// One empty body serves three callbacks of the same signature: the parameters' flush request here,
// and the process and main-thread callback requests in kHost.
void hostRequest(const clap_host_t*) {}
void hostRequestRestart(const clap_host_t*) { ++restartRequests; }
void hostRescan(const clap_host_t*, clap_param_rescan_flags) {}
void hostClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
const clap_host_params_t kHostParams{hostRescan, hostClear, hostRequest};
// Stays 0 until the plug-in registers a timer; the window loop in gui() then falls back to 30 ms
// between passes.
uint32_t timerPeriodMs = 0;
// CLAP_INVALID_ID means no timer is running, and the window loop makes no on_timer call.
clap_id timerId = CLAP_INVALID_ID;
// There is room for one timer: a second registration would replace the period and be given the
// same id, 1.
bool registerTimer(const clap_host_t*, uint32_t periodMs, clap_id* id) {
    timerPeriodMs = periodMs;
    *id = timerId = 1;
    return true;
}
// Clearing the id is what stops the on_timer calls. The period is kept, so the window loop goes on
// at the same pace.
bool unregisterTimer(const clap_host_t*, clap_id) {
    timerId = CLAP_INVALID_ID;
    return true;
}
const clap_host_timer_support_t kHostTimers{registerTimer, unregisterTimer};
// Ids are compared by content, since the plug-in's strings live in another module. A null answer
// tells the plug-in that this host lacks the extension. The tables returned are constants that
// outlive each instance.
const void* hostExtension(const clap_host_t*, const char* id) {
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kHostParams;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &kHostTimers;
    return nullptr;
}
// Shared by every instance created here. Its host data is null because the callbacks keep what
// they need in the globals above.
const clap_host_t kHost{CLAP_VERSION, nullptr, "corvantine test host", "", "", "1", hostExtension,
                        hostRequestRestart, hostRequest, hostRequest};

// Returns a usable factory or ends the program, so callers don't check for null. The order is
// fixed by CLAP: the entry's version is checked before anything in it is called, and init must
// succeed before get_factory.
const clap_plugin_factory_t* openFactory(const char* path) {
    const corv::test::LoadedModule module = corv::test::loadModule(path);
    if (!module.handle) die(std::string("cannot load ") + path + ": " + module.error);
    // clap_entry is exported as a structure, not a function, hence the cast of the symbol's
    // address itself.
    const auto* entry = static_cast<const clap_plugin_entry_t*>(corv::test::moduleSymbol(module.handle, "clap_entry"));
    if (!entry || !clap_version_is_compatible(entry->clap_version)) die("no compatible clap_entry");
    if (!entry->init(path)) die("clap_entry.init failed");
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory) die("no plug-in factory");
    return factory;
}

// Null when the plug-in lacks the extension. The cast is unchecked, so T has to be the structure
// that belongs to the id, and the plug-in must have been initialised first.
template <typename T>
const T* ext(const clap_plugin_t* p, const char* id) {
    return static_cast<const T*>(p->get_extension(p, id));
}

// Insists on exactly one port on the side asked for, because render() and gui() hand process() a
// single buffer each way.
uint32_t portChannels(const clap_plugin_t* p, bool input) {
    const auto* ports = ext<clap_plugin_audio_ports_t>(p, CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info_t info{};
    if (!ports || ports->count(p, input) != 1 || !ports->get(p, 0, input, &info)) die("no audio port");
    return info.channel_count;
}

// Takes each plug-in through a whole life of its own: create, init, questions, a short activation
// for the latency, destroy. Extensions a plug-in lacks are passed over, so their lines are simply
// missing from the listing.
int list(const char* path) {
    const clap_plugin_factory_t* factory = openFactory(path);
    // The function table of the surround extension, laid out here by hand. Only map is called, but
    // supported must keep its place: it makes map the second pointer.
    struct Surround {
        bool (*supported)(const clap_plugin_t*, uint64_t);
        uint32_t (*map)(const clap_plugin_t*, bool, uint32_t, uint8_t*, uint32_t);
    };
    const uint32_t count = factory->get_plugin_count(factory);
    std::printf("%u plug-ins\n", count);
    for (uint32_t i = 0; i < count; ++i) {
        const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, i);
        const clap_plugin_t* p = factory->create_plugin(factory, &kHost, d->id);
        if (!p || !p->init(p)) die(std::string("cannot create ") + d->id);
        std::printf("plugin %s \"%s\" features", d->id, d->name);
        // The feature list ends with a null pointer; a missing list prints nothing.
        for (const char* const* f = d->features; f && *f; ++f) std::printf(" %s", *f);
        std::printf("\n");
        const auto* ports = ext<clap_plugin_audio_ports_t>(p, CLAP_EXT_AUDIO_PORTS);
        const auto* surround = ext<Surround>(p, "clap.surround/4");
        for (bool input : {true, false}) {
            for (uint32_t k = 0; ports && k < ports->count(p, input); ++k) {
                clap_audio_port_info_t info{};
                ports->get(p, k, input, &info);
                std::printf("  %s port %u \"%s\" %u channels %s", input ? "in" : "out", k, info.name,
                            info.channel_count, info.port_type ? info.port_type : "-");
                uint8_t map[16];
                // At most 16 entries are asked for, the size of the array; without the extension n
                // is 0 and no map is printed.
                const uint32_t n = surround ? surround->map(p, input, k, map, 16) : 0;
                // The first entry brings the heading and later ones a comma, so entries 0, 1, 2
                // print as " map 0,1,2". The second bound keeps the loop inside the array whatever
                // count came back.
                for (uint32_t c = 0; c < n && c < 16; ++c) std::printf("%s%u", c ? "," : " map ", map[c]);
                std::printf("\n");
            }
        }
        const auto* params = ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
        for (uint32_t k = 0; params && k < params->count(p); ++k) {
            clap_param_info_t info{};
            params->get_info(p, k, &info);
            // Starts empty, so that a conversion that writes nothing prints as "".
            char text[64] = "";
            params->value_to_text(p, info.id, info.default_value, text, sizeof text);
            std::printf("  param %u \"%s\" %g..%g default %g \"%s\"%s%s\n", info.id, info.name, info.min_value,
                        info.max_value, info.default_value, text,
                        info.flags & CLAP_PARAM_IS_STEPPED ? " stepped" : "",
                        info.flags & CLAP_PARAM_IS_BYPASS ? " bypass" : "");
        }
        const auto* latency = ext<clap_plugin_latency_t>(p, CLAP_EXT_LATENCY);
        // The latency is read between activate and deactivate, as it may depend on the sample
        // rate. The plug-in must be inactive again before it is destroyed.
        if (latency && p->activate(p, 48000, 1, 4096)) {
            std::printf("  latency %u frames at 48000 Hz\n", latency->get(p));
            p->deactivate(p);
        }
        p->destroy(p);
    }
    return 0;
}

using corv::test::Bytes;
using corv::test::EventList;

// Returning true tells the plug-in its event was taken; render() has no use for it and drops it.
bool noOutput(const clap_output_events_t*, const clap_event_header_t*) { return true; }

// The instance comes back initialised but not active, the state in which render() can still flush
// settings and load a state.
const clap_plugin_t* create(const clap_plugin_factory_t* factory, const char* id) {
    const clap_plugin_t* p = factory->create_plugin(factory, &kHost, id);
    if (!p || !p->init(p)) die(std::string("cannot create ") + id);
    return p;
}

int render(int argc, char** argv) {
    using namespace corv::test;
    const RenderArgs args = renderArgs("clap_host", argc, argv);
    const FloatClip clip = readClip("clap_host", args.in);
    const std::string id = std::string("corvantine.") + args.info->lv2Symbol;
    // The port table's enabled control is the plug-in's bypass parameter, the other way round.
    auto valueOf = [&](uint32_t port, double v) { return isEnabledPort(*args.info, port) ? 1.0 - v : v; };
    const clap_plugin_factory_t* factory = openFactory(args.module);
    const clap_plugin_t* p = create(factory, id.c_str());
    // Fixed settings through flush, before activation, as a host restores them.
    EventList fixed;
    // All settings sit at time 0. An enabled port set to 1 goes in as bypass 0, and set to 0 as
    // bypass 1; other values pass unchanged.
    for (const auto& [port, value] : args.sets) fixed.add(0, port, valueOf(port, value));
    const clap_input_events_t fixedIn{&fixed, EventList::size, EventList::get};
    const clap_output_events_t out{nullptr, noOutput};
    ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS)->flush(p, &fixedIn, &out);
    // The settings are not sent again to the second instance: it has only what the saved bytes
    // carry, so a value missing from the state would show in the rendered clip.
    if (args.reload) {
        Bytes state;
        const clap_ostream_t os{&state, Bytes::write};
        if (!ext<clap_plugin_state_t>(p, CLAP_EXT_STATE)->save(p, &os)) die("state save failed");
        p->destroy(p);
        p = create(factory, id.c_str());
        const clap_istream_t is{&state, Bytes::read};
        if (!ext<clap_plugin_state_t>(p, CLAP_EXT_STATE)->load(p, &is)) die("state load failed");
    }
    // args.block is promised as the largest block, and the same number is given to renderBlocks
    // below.
    if (!p->activate(p, clip.rateHz, 1, args.block) || !p->start_processing(p)) die("activation failed");
    const uint32_t inChannels = portChannels(p, true), outChannels = portChannels(p, false);
    if (clip.channels != inChannels) die(std::string(args.in) + ": not the plug-in's channel count");
    const std::vector<Change> changes =
        args.sendcmd ? readSendcmd("clap_host", args.sendcmd, *args.info, clip.rateHz) : std::vector<Change>{};
    // Frames handed over before the current block: with blocks of 512 it runs 0, 512, 1024.
    int64_t steadyTime = 0;
    const FloatClip rendered = renderBlocks(clip, outChannels, args.block, changes,
                                            [&](float** in, float** outBuf, uint32_t n, const BlockChanges& now) {
        // Built afresh for each block, since event times are offsets from the block's first frame.
        EventList events;
        for (const auto& [offset, c] : now) events.add(offset, c.port, valueOf(c.port, c.value));
        const clap_input_events_t inEvents{&events, EventList::size, EventList::get};
        clap_audio_buffer_t audioIn{nullptr, nullptr, inChannels, 0, 0}, audioOut{nullptr, nullptr, outChannels, 0, 0};
        audioIn.data32 = in;
        audioOut.data32 = outBuf;
        // The null transport means a free-running host without a timeline.
        const clap_process_t process{steadyTime, n, nullptr, &audioIn, &audioOut, 1, 1, &inEvents, &out};
        // The structure above already holds the block's start, so advancing here only affects the
        // next block.
        steadyTime += n;
        // Other statuses, such as a request to sleep, are not acted on: each block is still
        // processed to the clip's end.
        if (p->process(p, &process) == CLAP_PROCESS_ERROR) die("process failed");
    });
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
    writeClip("clap_host", args.out, rendered);
    return 0;
}

// What the plug-in sends out of process, printed as it comes.
std::mutex printing;
// Called from the audio thread during process(). The lock keeps a line and its flush together;
// event types other than gestures and values are accepted without a line.
bool printEvent(const clap_output_events_t*, const clap_event_header_t* e) {
    const std::lock_guard<std::mutex> hold(printing);
    if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
        std::printf("%s %u\n", e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end",
                    reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id);
    else if (e->type == CLAP_EVENT_PARAM_VALUE) {
        // The cast holds because every CLAP event begins with its header, whose type has just been
        // checked.
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
        std::printf("value %u %g\n", v->param_id, v->value);
    }
    // Output to a pipe is buffered in full, so without this a reader would not see events as they
    // arrive.
    std::fflush(stdout);
    return true;
}

int gui(int argc, char** argv) {
    if (argc < 5) die("usage: clap_host gui MODULE SYMBOL SECONDS");
    const std::string id = std::string("corvantine.") + argv[3];
    const double seconds = std::atof(argv[4]);
#if defined(_WIN32)
    const char* api = CLAP_WINDOW_API_WIN32;
#else
    const char* api = CLAP_WINDOW_API_X11;
#endif
    const clap_plugin_factory_t* factory = openFactory(argv[2]);
    const clap_plugin_t* p = create(factory, id.c_str());
    const auto* ui = ext<clap_plugin_gui_t>(p, CLAP_EXT_GUI);
    const auto* timer = ext<clap_plugin_timer_support_t>(p, CLAP_EXT_TIMER_SUPPORT);
    // The false asks for an embedded window rather than a floating one, as the plug-in is to sit
    // inside our frame.
    if (!ui || !timer || !ui->is_api_supported(p, api, false)) die(std::string("no window of the API ") + api);
    if (!p->activate(p, 48000, 1, 256) || !p->start_processing(p)) die("activation failed");
    if (!ui->create(p, api, false) || !ui->set_scale(p, 1)) die("gui.create failed");
    uint32_t width = 0, height = 0;
    // Asked after create and set_scale, so the frame is made to the size the plug-in has at scale
    // 1.
    ui->get_size(p, &width, &height);
    corv::test::TestFrame frame("clap_host", width, height);
    clap_window_t window{api, {}};
#if defined(_WIN32)
    window.win32 = reinterpret_cast<clap_hwnd>(frame.id());
#else
    window.x11 = frame.id();
#endif
    if (!ui->set_parent(p, &window) || !ui->show(p)) die("gui.set_parent failed");
    // Printed and flushed before the wait begins, so another process can find the window by its id
    // while it is open.
    std::printf("window %llu %ux%u\n", (unsigned long long)frame.id(), width, height);
    std::fflush(stdout);

    // The audio thread: silence in blocks of 256 frames, about in time.
    const uint32_t inChannels = portChannels(p, true), outChannels = portChannels(p, false);
    // Cleared by this thread and read by the audio thread once per block, so the block under way
    // is finished first.
    std::atomic<bool> running{true};
    std::thread audio([&] {
        std::vector<std::vector<float>> in(inChannels, std::vector<float>(256)), out(outChannels, std::vector<float>(256));
        std::vector<float*> inPtr, outPtr;
        for (auto& b : in) inPtr.push_back(b.data());
        for (auto& b : out) outPtr.push_back(b.data());
        EventList none;
        const clap_input_events_t inEvents{&none, EventList::size, EventList::get};
        const clap_output_events_t outEvents{nullptr, printEvent};
        for (int64_t at = 0; running.load(); at += 256) {
            clap_audio_buffer_t audioIn{nullptr, nullptr, inChannels, 0, 0}, audioOut{nullptr, nullptr, outChannels, 0, 0};
            audioIn.data32 = inPtr.data();
            audioOut.data32 = outPtr.data();
            const clap_process_t process{at, 256, nullptr, &audioIn, &audioOut, 1, 1, &inEvents, &outEvents};
            p->process(p, &process);
            // 256 frames at 48000 Hz last about 5.3 ms, so a 5 ms sleep plus the processing comes
            // near real time.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // A steady clock, so a change of the system time neither shortens nor stretches the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        frame.pump();
        // Timer calls come from this thread, the one that created the window, between rounds of
        // window events.
        if (timerId != CLAP_INVALID_ID) timer->on_timer(p, timerId);
        std::this_thread::sleep_for(std::chrono::milliseconds(timerPeriodMs ? timerPeriodMs : 30));
    }
    running = false;
    // The join has to precede the teardown: until it returns the thread may still be inside
    // process(), and it uses this function's locals by reference.
    audio.join();
    // The plug-in's window goes before its parent, since frame is only destroyed when this
    // function returns.
    ui->destroy(p);
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "list") == 0) return list(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return render(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "gui") == 0) return gui(argc, argv);
    std::fprintf(stderr, "usage: clap_host list MODULE | clap_host render MODULE SYMBOL IN.wav OUT.wav [options]\n");
    // Reached when the command is missing or unknown, or when list has no module.
    return 2;
}
