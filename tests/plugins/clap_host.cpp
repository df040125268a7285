// A small CLAP host for the tests, against the format's public headers only:
//   clap_host list MODULE
//       every plug-in with its audio ports (channels, type, speakers) and its
//       parameters (id, range, default and its text, flags)
//   clap_host render MODULE ID IN.wav OUT.wav [--block N]
//                    [--sendcmd FILE] [--set SYMBOL=VALUE]... [--reload-state]
//       a clip through the plug-in at its rate, in blocks of N frames, written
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
#include <clap/plugin-factory.h>
#include <dlfcn.h>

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

#include "plugins/ports/port_table.h"
#include "wav/wav_file.h"
#include "wav/wav_mix.h"

namespace {

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "clap_host: %s\n", why.c_str());
    std::exit(1);
}

// The host's side: no extensions offered, restart requests counted.
int restartRequests = 0;
const void* hostExtension(const clap_host_t*, const char*) { return nullptr; }
void hostRequest(const clap_host_t*) {}
void hostRequestRestart(const clap_host_t*) { ++restartRequests; }
const clap_host_t kHost{CLAP_VERSION, nullptr, "corvantine test host", "", "", "1", hostExtension,
                        hostRequestRestart, hostRequest, hostRequest};

const clap_plugin_factory_t* openFactory(const char* path) {
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) die(std::string("cannot load ") + path + ": " + dlerror());
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    if (!entry || !clap_version_is_compatible(entry->clap_version)) die("no compatible clap_entry");
    if (!entry->init(path)) die("clap_entry.init failed");
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory) die("no plug-in factory");
    return factory;
}

template <typename T>
const T* ext(const clap_plugin_t* p, const char* id) {
    return static_cast<const T*>(p->get_extension(p, id));
}

uint32_t portChannels(const clap_plugin_t* p, bool input) {
    const auto* ports = ext<clap_plugin_audio_ports_t>(p, CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info_t info{};
    if (!ports || ports->count(p, input) != 1 || !ports->get(p, 0, input, &info)) die("no audio port");
    return info.channel_count;
}

int list(const char* path) {
    const clap_plugin_factory_t* factory = openFactory(path);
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
                const uint32_t n = surround ? surround->map(p, input, k, map, 16) : 0;
                for (uint32_t c = 0; c < n && c < 16; ++c) std::printf("%s%u", c ? "," : " map ", map[c]);
                std::printf("\n");
            }
        }
        const auto* params = ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
        for (uint32_t k = 0; params && k < params->count(p); ++k) {
            clap_param_info_t info{};
            params->get_info(p, k, &info);
            char text[64] = "";
            params->value_to_text(p, info.id, info.default_value, text, sizeof text);
            std::printf("  param %u \"%s\" %g..%g default %g \"%s\"%s%s\n", info.id, info.name, info.min_value,
                        info.max_value, info.default_value, text,
                        info.flags & CLAP_PARAM_IS_STEPPED ? " stepped" : "",
                        info.flags & CLAP_PARAM_IS_BYPASS ? " bypass" : "");
        }
        const auto* latency = ext<clap_plugin_latency_t>(p, CLAP_EXT_LATENCY);
        if (latency && p->activate(p, 48000, 1, 4096)) {
            std::printf("  latency %u frames at 48000 Hz\n", latency->get(p));
            p->deactivate(p);
        }
        p->destroy(p);
    }
    return 0;
}

struct Change {
    uint64_t frame;
    clap_id id;
    double value;
};

uint32_t portOf(const corv::ports::PluginInfo& info, const std::string& symbol) {
    for (uint32_t i = 0; i < info.portCount; ++i)
        if (symbol == info.ports[i].symbol && info.ports[i].kind == corv::ports::PortKind::controlIn) return i;
    return ~0u;
}

// "T lv2 SYMBOL VALUE, lv2 SYMBOL VALUE;" lines; symbols the plug-in lacks are left out.
// The port table's enabled control is the plug-in's bypass parameter, the other way round.
std::vector<Change> readSendcmd(const char* path, const corv::ports::PluginInfo& info, double rateHz) {
    std::ifstream in(path);
    if (!in) die(std::string("cannot read ") + path);
    std::vector<Change> changes;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        double seconds;
        if (!(words >> seconds)) continue;
        const uint64_t frame = uint64_t(std::llround(seconds * rateHz));
        std::string target, symbol, value;
        while (words >> target >> symbol >> value) {
            value.erase(std::remove(value.begin(), value.end(), ','), value.end());
            value.erase(std::remove(value.begin(), value.end(), ';'), value.end());
            const uint32_t port = portOf(info, symbol);
            if (port == ~0u) continue;
            const double v = std::strtod(value.c_str(), nullptr);
            // The LV2 control says enabled; the CLAP parameter says bypassed.
            const bool enabledPort = info.ports[port].designation == corv::ports::Designation::enabled;
            changes.push_back({frame, port, enabledPort ? 1.0 - v : v});
        }
    }
    return changes;
}

// The events of one block: what the host's in_events list hands over.
struct EventList {
    std::vector<clap_event_param_value_t> events;
    static uint32_t size(const clap_input_events_t* l) {
        return uint32_t(static_cast<EventList*>(l->ctx)->events.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
        return &static_cast<EventList*>(l->ctx)->events[i].header;
    }
    void add(uint32_t time, clap_id id, double value) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
        e.param_id = id;
        e.note_id = -1;
        e.port_index = e.channel = e.key = -1;
        e.value = value;
        events.push_back(e);
    }
};
bool noOutput(const clap_output_events_t*, const clap_event_header_t*) { return true; }

const clap_plugin_t* create(const clap_plugin_factory_t* factory, const char* id) {
    const clap_plugin_t* p = factory->create_plugin(factory, &kHost, id);
    if (!p || !p->init(p)) die(std::string("cannot create ") + id);
    return p;
}

// The state as the host keeps it: bytes written, then read back in small pieces.
struct Bytes {
    std::string data;
    size_t at = 0;
    static int64_t write(const clap_ostream_t* s, const void* b, uint64_t n) {
        static_cast<Bytes*>(s->ctx)->data.append(static_cast<const char*>(b), n);
        return int64_t(n);
    }
    static int64_t read(const clap_istream_t* s, void* b, uint64_t n) {
        Bytes& self = *static_cast<Bytes*>(s->ctx);
        n = std::min<uint64_t>({n, 7, self.data.size() - self.at});
        std::memcpy(b, self.data.data() + self.at, n);
        self.at += n;
        return int64_t(n);
    }
};

int render(int argc, char** argv) {
    if (argc < 6) die("usage: clap_host render MODULE ID IN.wav OUT.wav [options]");
    const char* id = argv[3];
    uint32_t block = 4096;
    const char* sendcmd = nullptr;
    bool reload = false;
    std::vector<std::pair<std::string, double>> sets;
    for (int i = 6; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--block" && i + 1 < argc) block = uint32_t(std::max(1, std::atoi(argv[++i])));
        else if (a == "--sendcmd" && i + 1 < argc) sendcmd = argv[++i];
        else if (a == "--reload-state") reload = true;
        else if (a == "--set" && i + 1 < argc) {
            const std::string s = argv[++i];
            const size_t eq = s.find('=');
            if (eq == std::string::npos) die("--set SYMBOL=VALUE");
            sets.emplace_back(s.substr(0, eq), std::atof(s.c_str() + eq + 1));
        } else die("unknown option " + a);
    }
    std::ifstream inFile(argv[4], std::ios::binary);
    if (!inFile) die(std::string("cannot read ") + argv[4]);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(inFile)), {});
    corv::MixClip clip;
    const std::string problem = corv::parseMixWav(file, clip);
    if (!problem.empty()) die(std::string(argv[4]) + ": " + problem);
    const double rateHz = clip.sampleRateHz;
    const clap_plugin_factory_t* factory = openFactory(argv[2]);
    const corv::ports::PluginInfo* info = nullptr;
    for (corv::ports::Variant v : corv::ports::kVariants)
        if (std::string("corvantine.") + corv::ports::pluginInfo(v).lv2Symbol == id) info = &corv::ports::pluginInfo(v);
    if (!info) die(std::string("no port table entry for ") + id);

    const clap_plugin_t* p = create(factory, id);
    const auto* params = ext<clap_plugin_params_t>(p, CLAP_EXT_PARAMS);
    // Fixed settings through flush, before activation, as a host restores them.
    EventList fixed;
    for (const auto& [symbol, value] : sets) {
        const uint32_t port = portOf(*info, symbol);
        if (port == ~0u) die("no parameter " + symbol);
        fixed.add(0, port, value);
    }
    const clap_input_events_t fixedIn{&fixed, EventList::size, EventList::get};
    const clap_output_events_t out{nullptr, noOutput};
    params->flush(p, &fixedIn, &out);
    if (reload) {
        Bytes state;
        const clap_ostream_t os{&state, Bytes::write};
        if (!ext<clap_plugin_state_t>(p, CLAP_EXT_STATE)->save(p, &os)) die("state save failed");
        p->destroy(p);
        p = create(factory, id);
        const clap_istream_t is{&state, Bytes::read};
        if (!ext<clap_plugin_state_t>(p, CLAP_EXT_STATE)->load(p, &is)) die("state load failed");
    }
    if (!p->activate(p, rateHz, 1, block) || !p->start_processing(p)) die("activation failed");

    const uint32_t inChannels = portChannels(p, true), outChannels = portChannels(p, false);
    if (uint32_t(clip.channels) != inChannels) die(std::string(argv[4]) + ": not the plug-in's channel count");
    std::vector<float> input(clip.frames * inChannels);
    corv::samplesToFloats(clip.kind, clip.data, input.size(), input.data());
    const uint64_t frames = clip.frames;
    std::vector<Change> changes = sendcmd ? readSendcmd(sendcmd, *info, rateHz) : std::vector<Change>{};

    std::vector<std::vector<float>> inBuf(inChannels, std::vector<float>(block)), outBuf(outChannels, std::vector<float>(block));
    std::vector<float*> inPtr, outPtr;
    for (auto& b : inBuf) inPtr.push_back(b.data());
    for (auto& b : outBuf) outPtr.push_back(b.data());
    std::vector<float> output(frames * outChannels);
    size_t next = 0;
    for (uint64_t at = 0; at < frames; at += block) {
        const uint32_t n = uint32_t(std::min<uint64_t>(block, frames - at));
        for (uint32_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < inChannels; ++c) inBuf[c][f] = input[(at + f) * inChannels + c];
        EventList events;
        for (; next < changes.size() && changes[next].frame < at + n; ++next)
            events.add(uint32_t(changes[next].frame > at ? changes[next].frame - at : 0), changes[next].id,
                       changes[next].value);
        const clap_input_events_t in{&events, EventList::size, EventList::get};
        clap_audio_buffer_t audioIn{nullptr, nullptr, inChannels, 0, 0}, audioOut{nullptr, nullptr, outChannels, 0, 0};
        audioIn.data32 = inPtr.data();
        audioOut.data32 = outPtr.data();
        const clap_process_t process{int64_t(at), n, nullptr, &audioIn, &audioOut, 1, 1, &in, &out};
        if (p->process(p, &process) == CLAP_PROCESS_ERROR) die("process failed");
        for (uint32_t f = 0; f < n; ++f)
            for (uint32_t c = 0; c < outChannels; ++c) output[(at + f) * outChannels + c] = outBuf[c][f];
    }
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
    corv::WavFormat format;
    format.kind = corv::WavSampleType::floating;
    format.channels = uint16_t(outChannels);
    format.bitsPerSample = 32;
    format.sampleRateHz = uint32_t(rateHz);
    const std::vector<uint8_t> header = corv::wavHeaderBytes(format, output.size() * sizeof(float));
    std::ofstream outFile(argv[5], std::ios::binary);
    outFile.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    outFile.write(reinterpret_cast<const char*>(output.data()), std::streamsize(output.size() * sizeof(float)));
    if (!outFile) die(std::string("cannot write ") + argv[5]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "list") == 0) return list(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) return render(argc, argv);
    std::fprintf(stderr, "usage: clap_host list MODULE | clap_host render MODULE ID IN.wav OUT.wav [options]\n");
    return 2;
}
