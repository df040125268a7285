// Drives corvantine.clap's entry (linked in) as a careless DAW would, for
// every plug-in it lists: parameter events at random offsets with random ids
// and values (NaN, infinities, out of range, unknown ids), flushes between
// blocks, states saved, mangled and loaded, samples that include NaN,
// infinities, denormals and huge values. Two instances of one plug-in get the
// same events at the same frames of the stream but in blocks cut differently,
// and must give the same bytes: a change lands on its frame whatever the
// block. Events out of order within a block are sent to a third instance,
// which only has to survive. Every buffer is allocated at its exact size, so
// the sanitizers see any access outside it.
#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/factory/plugin-factory.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fuzz_input.h"
#include "plugins/clap/clap_lists.h"

namespace {

using corv::fuzz::Input;
using corv::fuzz::sample;
using corv::test::Bytes;
using corv::test::EventList;

// Mostly ordinary audio: one sample in 64 is one of the values hosts get wrong.
float audioSample(Input& in) { return in.byte() < 4 ? sample(in) : float(int16_t(in.u16())) / 65536.0f; }

double value(Input& in) {
    const uint8_t kind = in.byte();
    switch (kind % 8) {
        case 0: return std::numeric_limits<double>::quiet_NaN();
        case 1: return kind & 0x80 ? 1e300 : -1e300;
        case 2: return double(in.f32());
        default: return double(in.u16() % 600) - 40.0;  // around every range, x and y mostly inside
    }
}

const void* noExtension(const clap_host_t*, const char*) { return nullptr; }
void noRequest(const clap_host_t*) {}
const clap_host_t kHost{CLAP_VERSION, nullptr, "fuzz", "", "", "1", noExtension, noRequest, noRequest, noRequest};

const clap_plugin_factory_t* factory() {
    static const clap_plugin_factory_t* f = [] {
        clap_entry.init("");
        return static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    }();
    return f;
}

struct Event {
    uint64_t frame;
    clap_id id;
    double value;
};

bool dropOutput(const clap_output_events_t*, const clap_event_header_t*) { return true; }
const clap_output_events_t kOut{nullptr, dropOutput};

struct Plugin {
    const clap_plugin_t* p = nullptr;
    uint32_t in = 0, out = 0;
    Plugin(const char* id, double rate) {
        p = factory()->create_plugin(factory(), &kHost, id);
        if (!p || !p->init(p)) __builtin_trap();
        const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
        clap_audio_port_info_t info{};
        ports->get(p, 0, true, &info);
        in = info.channel_count;
        ports->get(p, 0, false, &info);
        out = info.channel_count;
        if (!p->activate(p, rate, 1, 4096)) {
            p->destroy(p);
            p = nullptr;
        }
    }
    ~Plugin() {
        if (!p) return;
        p->deactivate(p);
        p->destroy(p);
    }
    // The frames [first, first + n) of the stream, with the events among them.
    void run(const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output, uint64_t first,
             uint32_t n, const std::vector<Event>& events, bool inOrder) {
        std::vector<std::unique_ptr<float[]>> inBuf, outBuf;
        std::vector<float*> inPtr, outPtr;
        for (uint32_t c = 0; c < in; ++c) {
            inBuf.emplace_back(new float[n]);
            std::copy_n(input[c].data() + first, n, inBuf.back().get());
            inPtr.push_back(inBuf.back().get());
        }
        for (uint32_t c = 0; c < out; ++c) outBuf.emplace_back(new float[n]), outPtr.push_back(outBuf.back().get());
        EventList list;
        for (const Event& e : events)
            if (e.frame >= first && e.frame < first + n) list.add(uint32_t(e.frame - first), e.id, e.value);
        if (!inOrder) std::reverse(list.events.begin(), list.events.end());
        const clap_input_events_t inEvents{&list, EventList::size, EventList::get};
        clap_audio_buffer_t audioIn{nullptr, nullptr, in, 0, 0}, audioOut{nullptr, nullptr, out, 0, 0};
        audioIn.data32 = inPtr.data();
        audioOut.data32 = outPtr.data();
        const clap_process_t process{int64_t(first), n, nullptr, &audioIn, &audioOut, 1, 1, &inEvents, &kOut};
        if (p->process(p, &process) == CLAP_PROCESS_ERROR) __builtin_trap();
        for (uint32_t c = 0; c < out; ++c) std::copy_n(outBuf[c].get(), n, output[c].data() + first);
    }
};

constexpr double kRates[] = {48000, 44100, 22050, 96000, 192000, 8000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    // The headphone monitor reads its set of responses at each activation (a
    // tenth of a second): the LADSPA fuzzer drives it; here the others.
    const uint32_t count = factory()->get_plugin_count(factory());
    const clap_plugin_descriptor_t* d = factory()->get_plugin_descriptor(factory(), in.byte() % count);
    if (!std::strcmp(d->id, "corvantine.headphones")) return 0;
    const double rate = kRates[in.byte() % (sizeof kRates / sizeof kRates[0])];
    Plugin a(d->id, rate), b(d->id, rate), unordered(d->id, rate);
    if (!a.p || !b.p || !unordered.p) return 0;

    // A stream of up to 4096 frames and its events, in the order of their frames.
    const uint32_t frames = 1 + in.u16() % 4096;
    std::vector<std::vector<float>> input(a.in, std::vector<float>(frames));
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < a.in; ++c) input[c][f] = audioSample(in);
    std::vector<Event> events(in.byte() % 64);
    // Mostly the position and the encoder's choices, sometimes any id.
    for (Event& e : events) {
        const uint8_t pick = in.byte();
        e = {in.u16() % frames, clap_id(pick < 160 ? pick % 2 : pick < 200 ? pick % 14 : pick % 24), value(in)};
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.frame < y.frame; });

    // Sometimes a state first: the saved one, or its bytes mangled.
    if (in.byte() % 4 == 0) {
        const auto* state = static_cast<const clap_plugin_state_t*>(a.p->get_extension(a.p, CLAP_EXT_STATE));
        Bytes saved;
        const clap_ostream_t os{&saved, Bytes::write};
        if (!state->save(a.p, &os)) __builtin_trap();
        for (uint8_t k = in.byte() % 8; k > 0 && !saved.data.empty(); --k) saved.data[in.u16() % saved.data.size()] = char(in.byte());
        for (Plugin* p : {&a, &b}) {
            Bytes copy{saved.data, 0};
            const clap_istream_t is{&copy, Bytes::read};
            const auto* s = static_cast<const clap_plugin_state_t*>(p->p->get_extension(p->p, CLAP_EXT_STATE));
            s->load(p->p, &is);
        }
    }

    std::vector<std::vector<float>> outA(a.out, std::vector<float>(frames)), outB(b.out, std::vector<float>(frames)),
        outU(unordered.out, std::vector<float>(frames));
    // Blocks cut by the input for a, by other bytes for b.
    for (uint64_t at = 0; at < frames;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(1 + in.byte() % 700, frames - at));
        a.run(input, outA, at, n, events, true);
        unordered.run(input, outU, at, n, events, false);
        at += n;
    }
    for (uint64_t at = 0; at < frames;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(1 + (in.byte() * 37u + at) % 1500, frames - at));
        b.run(input, outB, at, n, events, true);
        at += n;
    }
    for (uint32_t c = 0; c < a.out; ++c)
        if (std::memcmp(outA[c].data(), outB[c].data(), frames * sizeof(float)) != 0) __builtin_trap();
    return 0;
}
