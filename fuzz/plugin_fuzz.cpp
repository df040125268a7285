// Drives the LADSPA descriptor as a careless host would: random rates, control
// values (NaN, infinities, out of range, fractional), block sizes, ports
// connected to NULL, activate at any time, and samples that include NaN,
// infinities, denormals and huge values. Two instances run in lockstep, one in
// place and one on separate buffers, and must give the same bytes; every
// buffer is allocated at its exact size, so the sanitizers see any access
// outside it. While it encodes, the output stays finite: non-finite samples
// enter as silence and huge ones are bounded. The decoders and the headphone
// monitor (one input byte in eight) are driven alike: in place against
// separate buffers, and every output finite and inside its stated bound; so
// are the 5.1 and 7.1 panners (one input byte in eight, the next after them).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "engine/matrix_decoder.h"
#include "tests/support/fuzz_input.h"
#include "monitor/headphone_decoder.h"
#include "plugins/ladspa/ladspa_plugin.h"
#include "plugins/ports/port_table.h"

using namespace corv::ports;
using corv::fuzz::Input;
using corv::fuzz::sample;

namespace {

constexpr double kRates[] = {48000, 44100, 22050, 11025, 96000, 192000, 8000, 15000, 0, 1e12};

struct Plugin {
    const LADSPA_Descriptor* d;
    LADSPA_Handle h;
    float controls[kControlPortCount];
    bool connected[kControlPortCount];
    ~Plugin() {
        if (h) d->cleanup(h);
    }
};

bool sameBytes(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// Two instances of one variant at one rate, made and freed together: a rate
// gives both or neither.
struct Twins {
    const LADSPA_Descriptor* d;
    LADSPA_Handle a, b;
    Twins(Variant variant, double rate)
        : d(ladspa_descriptor(uint32_t(variant))),
          a(d->instantiate(d, (unsigned long)rate)),
          b(d->instantiate(d, (unsigned long)rate)) {
        if ((a == nullptr) != (b == nullptr)) __builtin_trap();
    }
    ~Twins() {
        if (a) d->cleanup(a);
        if (b) d->cleanup(b);
    }
    Twins(const Twins&) = delete;
    Twins& operator=(const Twins&) = delete;
    bool made() const { return a && b; }
};

// The headphone monitor's bound at a rate: the monitor's own for the set it
// reads (once per rate: reading a set takes a tenth of a second).
double earBound(double rate) {
    static std::map<double, double> known;
    if (auto k = known.find(rate); k != known.end()) return k->second;
    corv::DecoderSettings settings;  // the plug-in hears the 5.1 decode
    const corv::HeadphoneDecoder::Opened opened =
        corv::HeadphoneDecoder::open(corv::kDefaultSofaPath, rate, settings, int32_t(kHeadphoneBlockFrames));
    return known[rate] = opened.decoder ? opened.decoder->outputBound() : 0.0;
}

// The decoders (Lt, Rt in; 6 or 4 speakers out) and the headphone monitor
// (Lt, Rt in; two ears out): the same control and input ports. The control
// writes reach the low-latency one too, so both cores are fuzzed.
static_assert(uint32_t(kHeadphoneControlCount) == uint32_t(kDecodeControlCount) && kHeadphoneInLt == kDecodeInLt &&
              kHeadphoneOutLeft == kDecodeFirstOut);
int fuzzDecoder(Input& in, uint8_t head) {
    const Variant variant = head % 3 == 0 ? Variant::decode40 : head % 3 == 1 ? Variant::decode51 : Variant::headphones;
    const double rate = kRates[(head / 3) % (sizeof kRates / sizeof kRates[0])];
    const Twins twins(variant, rate);
    if (!twins.made()) return 0;
    const LADSPA_Descriptor* d = twins.d;
    const LADSPA_Handle a = twins.a, b = twins.b;
    float controls[2][kDecodeControlCount];
    for (uint32_t p = 0; p < kDecodeControlCount; ++p) controls[0][p] = controls[1][p] = pluginInfo(variant).ports[p].defaultValue;
    for (uint32_t p = 0; p < kDecodeControlCount; ++p) d->connect_port(a, p, &controls[0][p]), d->connect_port(b, p, &controls[1][p]);
    const uint32_t outputs = variant == Variant::headphones ? 2 : decodeOutputCount(variant);
    const double bound = variant == Variant::headphones ? earBound(rate) : corv::kDecoderOutputBound;
    int steps = 0;
    while (!in.done() && steps++ < 64) {
        const uint8_t op = in.byte();
        switch (op % 5) {
            case 0: {
                const uint32_t port = in.byte() % kDecodeControlCount;
                controls[0][port] = controls[1][port] = in.f32();
                break;
            }
            case 1:
                d->activate(a), d->activate(b);
                break;
            default: {
                const uint32_t frames = in.u16() % 2049;
                std::unique_ptr<float[]> ltA(new float[frames]), rtA(new float[frames]), ltB(new float[frames]),
                    rtB(new float[frames]);
                for (uint32_t i = 0; i < frames; ++i) ltA[i] = ltB[i] = sample(in), rtA[i] = rtB[i] = sample(in);
                std::vector<std::unique_ptr<float[]>> outA, outB;
                for (uint32_t k = 0; k < outputs; ++k) outA.emplace_back(new float[frames]), outB.emplace_back(new float[frames]);
                d->connect_port(a, kDecodeInLt, ltA.get());
                d->connect_port(a, kDecodeInRt, rtA.get());
                d->connect_port(b, kDecodeInLt, ltB.get());
                d->connect_port(b, kDecodeInRt, rtB.get());
                // a in place: its FL and FR are its Lt and Rt buffers.
                for (uint32_t k = 0; k < outputs; ++k) {
                    d->connect_port(a, kDecodeFirstOut + k, k == 0 ? ltA.get() : k == 1 ? rtA.get() : outA[k].get());
                    d->connect_port(b, kDecodeFirstOut + k, outB[k].get());
                }
                d->run(a, frames);
                d->run(b, frames);
                for (uint32_t k = 0; k < outputs; ++k) {
                    const float* got = k == 0 ? ltA.get() : k == 1 ? rtA.get() : outA[k].get();
                    if (!sameBytes(got, outB[k].get(), frames)) __builtin_trap();
                    for (uint32_t i = 0; i < frames; ++i)
                        if (!(std::fabs(outB[k][i]) <= bound)) __builtin_trap();
                }
                break;
            }
        }
    }
    return 0;
}

// The 5.1 and 7.1 panners: a mono input onto 6 or 8 speakers. Instance a runs
// in place (its FL is its input's buffer), b on separate buffers; the bytes
// agree, and every output is finite and within the admitted input's bound
// times the largest level (+3.02 dB) and, for the LFE, its largest send
// (+10 dB) with the low-pass's overshoot.
int fuzzDiscrete(Input& in, uint8_t head) {
    const Variant variant = head & 1 ? Variant::discrete71 : Variant::discrete51;
    const double rate = kRates[(head >> 1) % (sizeof kRates / sizeof kRates[0])];
    const Twins twins(variant, rate);
    if (!twins.made()) return 0;
    const LADSPA_Descriptor* d = twins.d;
    const LADSPA_Handle a = twins.a, b = twins.b;
    float controls[kDiscreteControlCount];
    for (uint32_t p = 0; p < kDiscreteControlCount; ++p) controls[p] = pluginInfo(variant).ports[p].defaultValue;
    for (uint32_t p = 0; p < kDiscreteControlCount; ++p) d->connect_port(a, p, &controls[p]), d->connect_port(b, p, &controls[p]);
    const uint32_t outputs = discreteOutputCount(variant);
    constexpr double kBound = 1048576.0 * 1.42 * 3.17 * 1.2;
    int steps = 0;
    while (!in.done() && steps++ < 64) {
        const uint8_t op = in.byte();
        switch (op % 5) {
            case 0:
                controls[in.byte() % kDiscreteControlCount] = in.f32();
                break;
            case 1:
                d->activate(a), d->activate(b);
                break;
            default: {
                const uint32_t frames = in.u16() % 2049;
                std::unique_ptr<float[]> inA(new float[frames]), inB(new float[frames]);
                for (uint32_t i = 0; i < frames; ++i) inA[i] = inB[i] = sample(in);
                std::vector<std::unique_ptr<float[]>> outA, outB;
                for (uint32_t k = 0; k < outputs; ++k) outA.emplace_back(new float[frames]), outB.emplace_back(new float[frames]);
                d->connect_port(a, kDiscreteIn, inA.get());
                d->connect_port(b, kDiscreteIn, inB.get());
                for (uint32_t k = 0; k < outputs; ++k) {
                    d->connect_port(a, kDiscreteFirstOut + k, k == 0 ? inA.get() : outA[k].get());
                    d->connect_port(b, kDiscreteFirstOut + k, outB[k].get());
                }
                d->run(a, frames);
                d->run(b, frames);
                for (uint32_t k = 0; k < outputs; ++k) {
                    const float* got = k == 0 ? inA.get() : outA[k].get();
                    if (!sameBytes(got, outB[k].get(), frames)) __builtin_trap();
                    for (uint32_t i = 0; i < frames; ++i)
                        if (!(std::fabs(outB[k][i]) <= kBound)) __builtin_trap();
                }
                break;
            }
        }
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const uint8_t head = in.byte();
    const uint8_t pick = in.byte() % 8;
    if (pick == 0) return fuzzDecoder(in, head);
    if (pick == 1) return fuzzDiscrete(in, head);
    const Variant variant = head & 1 ? Variant::mono : Variant::stereo;
    const double rate = kRates[(head >> 1) % (sizeof kRates / sizeof kRates[0])];
    const LADSPA_Descriptor* d = ladspa_descriptor(variant == Variant::stereo ? 0 : 1);
    const PluginInfo& info = pluginInfo(variant);
    Plugin a{d, d->instantiate(d, (unsigned long)rate), {}, {}}, b{d, d->instantiate(d, (unsigned long)rate), {}, {}};
    if (!a.h || !b.h) {
        if (a.h || b.h) __builtin_trap();  // the same rate, refused once and taken once
        return 0;
    }
    const uint32_t controlCount = controlPortCount(variant);
    for (uint32_t p = 0; p < controlCount; ++p) a.controls[p] = b.controls[p] = info.ports[p].defaultValue;
    for (Plugin* p : {&a, &b})
        for (uint32_t port = 0; port < controlCount; ++port) {
            d->connect_port(p->h, port, &p->controls[port]);
            p->connected[port] = true;
        }
    if (head & 0x80) {
        for (Plugin* p : {&a, &b}) d->activate(p->h);
    }

    const uint32_t channelsIn = inputPortCount(variant);
    int steps = 0;
    while (!in.done() && steps++ < 64) {
        const uint8_t op = in.byte();
        switch (op % 6) {
            case 0: {  // a control changes (the latency output too: the plug-in overwrites it)
                const uint32_t port = in.byte() % controlCount;
                a.controls[port] = b.controls[port] = in.f32();
                break;
            }
            case 1:
                for (Plugin* p : {&a, &b}) d->activate(p->h);
                break;
            case 2: {  // a control port unconnected (its default holds) or connected again
                const uint32_t port = in.byte() % controlCount;
                for (Plugin* p : {&a, &b}) {
                    p->connected[port] = !p->connected[port];
                    d->connect_port(p->h, port, p->connected[port] ? &p->controls[port] : nullptr);
                }
                break;
            }
            default: {  // one block
                const uint32_t frames = in.u16() % 2049;
                std::vector<std::unique_ptr<float[]>> inA, inB;
                for (uint32_t c = 0; c < channelsIn; ++c) {
                    inA.emplace_back(new float[frames]);
                    inB.emplace_back(new float[frames]);
                    for (uint32_t i = 0; i < frames; ++i) inA[c][i] = inB[c][i] = sample(in);
                }
                // a: in place (the outputs are the inputs; the mono variant's right output its own)
                std::unique_ptr<float[]> aRight(new float[frames]);
                std::unique_ptr<float[]> bLt(new float[frames]), bRt(new float[frames]);
                float* aOutLt = inA[0].get();
                float* aOutRt = channelsIn == 2 ? inA[1].get() : aRight.get();
                for (uint32_t c = 0; c < channelsIn; ++c) {
                    d->connect_port(a.h, firstAudioPort(variant) + c, inA[c].get());
                    d->connect_port(b.h, firstAudioPort(variant) + c, inB[c].get());
                }
                d->connect_port(a.h, outLtPort(variant), aOutLt);
                d->connect_port(a.h, outRtPort(variant), aOutRt);
                d->connect_port(b.h, outLtPort(variant), bLt.get());
                d->connect_port(b.h, outRtPort(variant), bRt.get());
                d->run(a.h, frames);
                d->run(b.h, frames);
                if (!sameBytes(aOutLt, bLt.get(), frames) || !sameBytes(aOutRt, bRt.get(), frames)) __builtin_trap();
                const uint32_t latency = controlIndex(variant, kPortLatency);
                const uint32_t enabledPort = controlIndex(variant, kPortEnabled);
                if (!sameBytes(&a.controls[latency], &b.controls[latency], 1)) __builtin_trap();
                // The bypass passes the input as it came; the encoder's output is finite.
                const float enabled = a.connected[enabledPort] ? a.controls[enabledPort] : 1.0f;
                const bool encoding = std::isnan(enabled) || enabled > 0.0f;
                if (encoding)
                    for (uint32_t i = 0; i < frames; ++i)
                        if (!std::isfinite(bLt[i]) || !std::isfinite(bRt[i])) __builtin_trap();
                break;
            }
        }
    }
    return 0;
}
