// The stereo panner's cost in its two DAW formats against its LV2 form, in one
// run: one second of 48 kHz stereo in a host's 512-frame calls, through the
// built modules as hosts load them (LV2's run(), VST3's process() with x moved
// once a call, CLAP's process() likewise), each shown as a share of one core
// and the VST3/LV2 and CLAP/LV2 ratios printed at the end.
#include <benchmark/benchmark.h>
#include <clap/entry.h>
#include <clap/factory/plugin-factory.h>
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <travesty/audio_processor.h>
#include <travesty/component.h>
#include <travesty/factory.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "plugins/ports/port_table.h"

namespace {

using namespace corv::ports;

constexpr double kRateHz = 48000.0;
// Integer division gives 93 whole calls and the added one makes 94, so an iteration covers 94 *
// 512 = 48128 frames, 128 more than a second. The three formats share this count, so their ratios
// don't depend on the excess.
constexpr uint32_t kCallFrames = 512, kCalls = 48000 / kCallFrames + 1;  // a second and a little

// The fixed seed gives each format the same input samples, and a call rereads the same 512 frames.
// The vectors keep their size, so the raw pointers handed to a plugin stay valid as long as the
// Audio lives.
struct Audio {
    std::vector<float> l, r, lt, rt;
    Audio() : l(kCallFrames), r(kCallFrames), lt(kCallFrames), rt(kCallFrames) {
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        for (uint32_t i = 0; i < kCallFrames; ++i) l[i] = d(gen), r[i] = d(gen);
    }
};

// On failure the loader's reason goes to stderr and null comes back. RTLD_LOCAL keeps one module's
// symbols from resolving another's, which matters with three builds of the same panner in one
// process.
void* module(const char* path) {
    void* m = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!m) std::fprintf(stderr, "formats_bench: %s\n", dlerror());
    return m;
}

void lv2Run(benchmark::State& state) {
    auto get = reinterpret_cast<LV2_Descriptor_Function>(dlsym(module(CORV_LV2_MODULE), "lv2_descriptor"));
    const LV2_Descriptor* d = get ? get(0) : nullptr;
    const LV2_Feature* none[] = {nullptr};
    LV2_Handle h = d ? d->instantiate(d, kRateHz, "", none) : nullptr;
    if (!h) return state.SkipWithError("no LV2 panner");
    Audio a;
    const PluginInfo& info = pluginInfo(Variant::stereo);
    // Sized once before the ports are connected: the plugin keeps pointers into this vector, so
    // growing it later would leave them dangling.
    std::vector<float> controls(info.portCount);
    for (uint32_t p = 0; p < info.portCount; ++p) {
        controls[p] = info.ports[p].defaultValue;
        // Only control ports get a slot here; the audio ports are connected below, to the buffers.
        if (info.ports[p].isControl()) d->connect_port(h, p, &controls[p]);
    }
    d->connect_port(h, inLeftPort(Variant::stereo), a.l.data());
    d->connect_port(h, inRightPort(Variant::stereo), a.r.data());
    d->connect_port(h, outLtPort(Variant::stereo), a.lt.data());
    d->connect_port(h, outRtPort(Variant::stereo), a.rt.data());
    d->activate(h);
    uint32_t call = 0;
    for (auto _ : state) {
        for (uint32_t c = 0; c < kCalls; ++c, ++call) {
            // Writing through the connected pointer is all it takes to move x. `call` runs on
            // across iterations, so the second one starts at x = 94, and the sweep wraps from 511
            // to 0 after 512 calls.
            controls[kPortX] = float(call % 512);
            d->run(h, kCallFrames);
        }
        benchmark::DoNotOptimize(a.lt.data());
    }
    d->cleanup(h);
}

// VST3: a parameter queue of one point a call, as a host automating x sends it.
struct Queue {
    // Must stay the first member: a VST3 interface pointer points at a pointer to its function
    // table, so a Queue's address can stand in for one.
    const v3_param_value_queue_cpp* table;
    double value = 0;
};
// A constant count is enough because the objects using it are locals of vst3Process and outlive
// the calls that see them.
uint32_t V3_API noRef(void*) { return 1; }
v3_result V3_API noQuery(void*, const v3_tuid, void** obj) { return *obj = nullptr, V3_NO_INTERFACE; }
v3_param_id V3_API queueId(void*) { return kPortX; }
int32_t V3_API queueCount(void*) { return 1; }
// The index is ignored since queueCount reports a single point. Offset 0 makes the new value apply
// from the first frame of the call.
v3_result V3_API queuePoint(void* self, int32_t, int32_t* offset, double* value) {
    *offset = 0;
    *value = static_cast<Queue*>(self)->value;
    return V3_OK;
}
v3_result V3_API queueAdd(void*, int32_t, double, int32_t*) { return V3_NOT_IMPLEMENTED; }
const v3_param_value_queue_cpp kQueue{{noQuery, noRef, noRef}, {queueId, queueCount, queuePoint, queueAdd}};
// Laid out like Queue, table pointer first, so that it can be cast to the interface; `queue` is
// borrowed, not owned.
struct Changes {
    const v3_param_changes_cpp* table;
    Queue* queue;
};
int32_t V3_API changesCount(void*) { return 1; }
v3_param_value_queue** V3_API changesData(void* self, int32_t) {
    return reinterpret_cast<v3_param_value_queue**>(static_cast<Changes*>(self)->queue);
}
v3_param_value_queue** V3_API changesAdd(void*, v3_param_id*, int32_t*) { return nullptr; }
const v3_param_changes_cpp kChanges{{noQuery, noRef, noRef}, {changesCount, changesData, changesAdd}};

// Follows the order a host uses: module entry, factory, instance, processing setup, activation,
// then processing. The setup comes before activation because it tells the plugin the rate and the
// largest call to prepare for.
void vst3Process(benchmark::State& state) {
    void* m = module(CORV_VST3_MODULE);
    auto entry = m ? reinterpret_cast<bool (*)(void*)>(dlsym(m, "ModuleEntry")) : nullptr;
    auto get = m ? reinterpret_cast<v3_plugin_factory** (*)()>(dlsym(m, "GetPluginFactory")) : nullptr;
    if (!entry || !get || !entry(m)) return state.SkipWithError("no VST3 module");
    v3_plugin_factory** f = get();
    v3_class_info info{};
    v3_cpp_obj(f)->get_class_info(f, 0, &info);  // the stereo panner comes first
    void* obj = nullptr;
    v3_cpp_obj(f)->create_instance(f, info.class_id, v3_component_iid, &obj);
    auto** component = static_cast<v3_component**>(obj);
    v3_audio_processor** processor = nullptr;
    // The processor is a second interface asked of the component and carries its own reference,
    // hence the two unrefs at the end.
    v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor);
    if (!processor) return state.SkipWithError("no VST3 processor");
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, int32_t(kCallFrames), kRateHz};
    v3_cpp_obj(processor)->setup_processing(processor, &setup);
    v3_cpp_obj(component)->set_active(component, true);
    v3_cpp_obj(processor)->set_processing(processor, true);
    Audio a;
    float* in[] = {a.l.data(), a.r.data()};
    float* out[] = {a.lt.data(), a.rt.data()};
    v3_audio_bus_buffers inBus{2, 0, {}}, outBus{2, 0, {}};
    inBus.channel_buffers_32 = in;
    outBus.channel_buffers_32 = out;
    Queue queue{&kQueue};
    Changes changes{&kChanges, &queue};
    auto** params = reinterpret_cast<v3_param_changes**>(&changes);
    // Built once and reused: it reaches the queue through pointers, so changing queue.value before
    // a call is enough to send a new x.
    v3_process_data data{V3_REALTIME, V3_SAMPLE_32, int32_t(kCallFrames), 1, 1, &inBus, &outBus, params,
                         nullptr,     nullptr,      nullptr,             nullptr};
    uint32_t call = 0;
    for (auto _ : state) {
        for (uint32_t c = 0; c < kCalls; ++c, ++call) {
            // VST3 parameters travel normalised to 0..1, so x is divided by its top value: call
            // 600 gives 600 % 512 = 88, sent as 88 / 511, about 0.172. The LV2 and CLAP loops send
            // the plain 88.
            queue.value = double(call % 512) / 511.0;
            v3_cpp_obj(processor)->process(processor, &data);
        }
        benchmark::DoNotOptimize(a.lt.data());
    }
    v3_cpp_obj(component)->set_active(component, false);
    v3_cpp_obj_unref(processor);
    v3_cpp_obj_unref(component);
}

// CLAP: one parameter event a call.
const void* noExtension(const clap_host_t*, const char*) { return nullptr; }
void noRequest(const clap_host_t*) {}
// A minimal host: it offers no extensions and ignores the plugin's requests for restart,
// processing and callbacks.
const clap_host_t kHost{CLAP_VERSION, nullptr, "bench", "", "", "1", noExtension, noRequest, noRequest, noRequest};
// Shared state: clapProcess fills it in and changes its value before each call, and theEvent hands
// out its address.
clap_event_param_value_t xEvent{};
uint32_t oneEvent(const clap_input_events_t*) { return 1; }
const clap_event_header_t* theEvent(const clap_input_events_t*, uint32_t) { return &xEvent.header; }
// Returning true tells the plugin its output event was accepted, though it is discarded.
bool dropEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }

void clapProcess(benchmark::State& state) {
    void* m = module(CORV_CLAP_MODULE);
    const auto* entry = m ? static_cast<const clap_plugin_entry_t*>(dlsym(m, "clap_entry")) : nullptr;
    if (!entry || !entry->init(CORV_CLAP_MODULE)) return state.SkipWithError("no CLAP module");
    const auto* f = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_t* p = f->create_plugin(f, &kHost, f->get_plugin_descriptor(f, 0)->id);
    // The short-circuit keeps CLAP's required order, init before activate, and stops at the first
    // failure. Calls of 1 to 512 frames are announced; the loop uses the maximum.
    if (!p || !p->init(p) || !p->activate(p, kRateHz, 1, kCallFrames)) return state.SkipWithError("no CLAP panner");
    p->start_processing(p);
    Audio a;
    float* in[] = {a.l.data(), a.r.data()};
    float* out[] = {a.lt.data(), a.rt.data()};
    clap_audio_buffer_t audioIn{nullptr, nullptr, 2, 0, 0}, audioOut{nullptr, nullptr, 2, 0, 0};
    audioIn.data32 = in;
    audioOut.data32 = out;
    // The second field is the event's time within the call, so 0 moves x from the first frame, as
    // the VST3 queue does.
    xEvent.header = {sizeof xEvent, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    xEvent.param_id = kPortX;
    const clap_input_events_t events{nullptr, oneEvent, theEvent};
    const clap_output_events_t outEvents{nullptr, dropEvent};
    const clap_process_t process{0, kCallFrames, nullptr, &audioIn, &audioOut, 1, 1, &events, &outEvents};
    uint32_t call = 0;
    for (auto _ : state) {
        for (uint32_t c = 0; c < kCalls; ++c, ++call) {
            xEvent.value = double(call % 512);
            p->process(p, &process);
        }
        benchmark::DoNotOptimize(a.lt.data());
    }
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}

}  // namespace

// Each benchmark's time is the cost of a second of audio: its share of one core.
BENCHMARK(lv2Run)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(vst3Process)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(clapProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(lv2Run)->Unit(benchmark::kMillisecond)->MinTime(2.0);  // again, to see the drift

// The ratios of the best times: a reporter that keeps each run's time.
class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            // The reported name carries its options after a slash, as in "lv2Run/min_time:2.000",
            // so it is cut there. Both lv2Run registrations therefore land under one key. The time
            // is per iteration in the benchmark's own unit, milliseconds here.
            times_[name.substr(0, name.find('/'))].push_back(r.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Takes the fastest run, the one least disturbed by other load, or 0 when a benchmark has
        // none, for instance when a filter left it out.
        auto best = [&](const char* name) {
            const auto& t = times_[name];
            return t.empty() ? 0.0 : *std::min_element(t.begin(), t.end());
        };
        const double lv2 = best("lv2Run"), vst3 = best("vst3Process"), clap = best("clapProcess");
        // LV2 is the divisor, so without a time for it no summary is printed. With LV2 runs of
        // 2.10 and 2.00 ms and VST3 at 2.20 ms, the ratio shown is 2.20 / 2.00 = 1.100.
        if (lv2 > 0)
            std::printf("per second of 48 kHz stereo: LV2 %.3f ms, VST3 %.3f ms (%.3f x LV2), CLAP %.3f ms (%.3f x LV2)\n",
                        lv2, vst3, vst3 / lv2, clap, clap / lv2);
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Ratios reporter;
    // Passing the reporter replaces the default one; the usual table still appears because Ratios
    // forwards to ConsoleReporter.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
