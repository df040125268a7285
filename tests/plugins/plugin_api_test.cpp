// The plug-ins through their own C entry points, as a host calls them, with
// no host: every way a host runs a block gives the same bytes; bad input
// cannot poison the state; instances share nothing.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <xmmintrin.h>

#include "engine/level_gains.h"
#include "engine/limit_law.h"
#include "plugins/common/pan_instance.h"
#include "plugins/common/plugin_instance.h"
#include "tests/plugins/plugin_module.h"

namespace corv {
namespace {

using namespace ports;
using test::Instance;
using Format = Instance::Format;

constexpr double kRate = 48000;
constexpr uint32_t kFrames = 6000;

struct Stereo {
    std::vector<float> l, r;
};

// A loud, busy stereo signal: 16-bit grid values and off-grid floats mixed,
// and now and then a run of denormals (which a thread in flush-to-zero mode
// would read as zeros).
Stereo testSignal(uint32_t frames, uint32_t seed = 1) {
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    uint32_t state = seed;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (uint32_t i = 0; i < frames; ++i) {
        s.l[i] = float(int16_t(next() >> 16)) / 32768.0f;
        s.r[i] = float(int32_t(next()) / 2147483648.0 * 0.9 * std::sin(i * 0.01));
        if (i % 1000 < 40) s.l[i] = std::numeric_limits<float>::denorm_min() * float(next() >> 20);
    }
    return s;
}

// Controls away from the defaults, so every one of them is exercised.
void moveControls(float* c) {
    c[kPortX] = 300;
    c[kPortY] = 40;
    c[kPortLevelLeft] = -1.5f;
    c[kPortLevelSurround] = 2.0f;
    c[kPortLevelRt] = -6.0f;
}

bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct Output {
    std::vector<float> lt, rt;
    bool operator==(const Output& o) const { return sameBytes(lt, o.lt) && sameBytes(rt, o.rt); }
};

// One whole run: the signal in one block through separate buffers.
Output renderPlain(Format f, const Stereo& in, const std::function<void(float*)>& setControls = moveControls) {
    Instance p(f, Variant::stereo, kRate);
    EXPECT_TRUE(p.ok());
    setControls(p.controls);
    p.connectControls();
    Output out{std::vector<float>(in.l.size()), std::vector<float>(in.l.size())};
    Stereo copy = in;
    p.activate();
    p.connectAudio(copy.l.data(), copy.r.data(), out.lt.data(), out.rt.data());
    p.run(uint32_t(in.l.size()));
    return out;
}

// A host's way of running a stream: blocks, buffers, calls between them.
struct Way {
    const char* name;
    Format format;
    std::function<void(Instance&, Stereo&, Output&)> run;
};

// Runs blocks of the given sizes (cycled), each in place in the host's own
// block buffers, reconnected every block as ffmpeg does.
void runBlocks(Instance& p, Stereo& in, Output& out, std::vector<uint32_t> sizes, bool inPlace) {
    const uint32_t total = uint32_t(in.l.size());
    for (uint32_t at = 0, k = 0; at < total; ++k) {
        const uint32_t n = std::min(sizes[k % sizes.size()], total - at);
        std::vector<float> l(in.l.begin() + at, in.l.begin() + at + n), r(in.r.begin() + at, in.r.begin() + at + n);
        std::vector<float> lt(n, -7.0f), rt(n, -7.0f);
        if (inPlace) p.connectAudio(l.data(), r.data(), l.data(), r.data());
        else p.connectAudio(l.data(), r.data(), lt.data(), rt.data());
        p.run(n);
        std::copy(inPlace ? l.begin() : lt.begin(), inPlace ? l.end() : lt.end(), out.lt.begin() + at);
        std::copy(inPlace ? r.begin() : rt.begin(), inPlace ? r.end() : rt.end(), out.rt.begin() + at);
        at += n;
    }
}

Output runWay(const Way& w, const Stereo& in) {
    Instance p(w.format, Variant::stereo, kRate);
    EXPECT_TRUE(p.ok());
    Stereo copy = in;
    Output out{std::vector<float>(in.l.size()), std::vector<float>(in.l.size())};
    w.run(p, copy, out);
    return out;
}

void standard(Instance& p) {
    moveControls(p.controls);
    p.connectControls();
    p.activate();
}

// Runs `body` with the thread's float mode set to `csr` (SSE control word) and
// rounding `rounding`, and gives the mode back.
template <class F>
void inFloatMode(unsigned csr, int rounding, F body) {
    const unsigned savedCsr = _mm_getcsr();
    const int savedRounding = std::fegetround();
    _mm_setcsr(csr);
    std::fesetround(rounding);
    body();
    std::fesetround(savedRounding);
    _mm_setcsr(savedCsr);
}
constexpr unsigned kFtzDaz = 0x1F80 | 0x8000 | 0x0040;

const Way kWays[] = {
    {"one block, separate buffers", Format::ladspa,
     [](Instance& p, Stereo& in, Output& out) {
         standard(p);
         p.connectAudio(in.l.data(), in.r.data(), out.lt.data(), out.rt.data());
         p.run(uint32_t(in.l.size()));
     }},
    {"LV2, one block", Format::lv2,
     [](Instance& p, Stereo& in, Output& out) {
         standard(p);
         p.connectAudio(in.l.data(), in.r.data(), out.lt.data(), out.rt.data());
         p.run(uint32_t(in.l.size()));
     }},
    {"in place, 1-frame blocks (lv2apply)", Format::lv2,
     [](Instance& p, Stereo& in, Output& out) { standard(p), runBlocks(p, in, out, {1}, true); }},
    {"in place, 7-frame blocks", Format::ladspa,
     [](Instance& p, Stereo& in, Output& out) { standard(p), runBlocks(p, in, out, {7}, true); }},
    {"separate, 1024, 512 and 4096-frame blocks", Format::ladspa,
     [](Instance& p, Stereo& in, Output& out) { standard(p), runBlocks(p, in, out, {1024, 512, 4096}, false); }},
    {"empty runs between blocks", Format::ladspa,
     [](Instance& p, Stereo& in, Output& out) { standard(p), runBlocks(p, in, out, {0, 333, 0, 0, 1}, false); }},
    {"ports connected to NULL before activate (ffmpeg's lv2)", Format::lv2,
     [](Instance& p, Stereo& in, Output& out) {
         for (uint32_t port = 0; port < portCount(Variant::stereo); ++port) p.connect(port, nullptr);
         p.run(16);  // a host that runs before connecting gets nothing written and nothing broken
         p.activate();
         moveControls(p.controls);
         p.connectControls();
         runBlocks(p, in, out, {1024}, true);
     }},
    {"fractional and out-of-range controls", Format::ladspa,
     [](Instance& p, Stereo& in, Output& out) {
         p.connectControls();
         p.activate();
         moveControls(p.controls);
         // Each rounds or clamps to the value moveControls sets.
         p.controls[kPortX] = 299.51f;
         p.controls[kPortY] = 40.49f;
         p.controls[kPortInput] = 7.0f;
         p.controls[kPortEncoder] = -0.3f;
         p.controls[kPortEnabled] = 0.8f;
         p.controls[kPortLevelLeft] = -1.5f + 0.003f;  // within the same slider step
         p.controls[kPortLevelCentre] = std::numeric_limits<float>::quiet_NaN();
         p.controls[kPortLevelRight] = 1e-30f;
         p.controls[kPortLevelSurround] = 2.0f - 0.003f;
         p.controls[kPortLevelLt] = 0.0f;
         p.controls[kPortLimit] = -20.0f;
         p.controls[kPortNetwork] = 0.2f;
         runBlocks(p, in, out, {4096}, false);
     }},
    {"thread in FTZ/DAZ (Ardour)", Format::ladspa,
     [](Instance& p, Stereo& in, Output& out) {
         inFloatMode(kFtzDaz, FE_TONEAREST, [&] { standard(p), runBlocks(p, in, out, {1024}, true); });
     }},
    {"thread rounding down", Format::lv2,
     [](Instance& p, Stereo& in, Output& out) {
         inFloatMode(0x1F80, FE_DOWNWARD, [&] { standard(p), runBlocks(p, in, out, {1000}, false); });
     }},
    {"activate again restarts the stream", Format::ladspa,
     [](Instance& p, Stereo& in, Output& out) {
         standard(p);
         Stereo other = testSignal(500, 9);
         Output scratch{std::vector<float>(500), std::vector<float>(500)};
         runBlocks(p, other, scratch, {100}, true);
         p.activate();
         runBlocks(p, in, out, {4096}, true);
     }},
};

TEST(PluginRun, EveryWayAHostRunsGivesTheSameBytes) {
    const Stereo in = testSignal(kFrames);
    const Output reference = renderPlain(Format::ladspa, in);
    for (const Way& w : kWays) EXPECT_TRUE(runWay(w, in) == reference) << w.name;
}

TEST(PluginRun, IsTheStreamRenderOfTheEngine) {
    const Stereo in = testSignal(kFrames);
    const Output plugin = renderPlain(Format::ladspa, in);
    float c[kControlPortCount];
    for (uint32_t p = 0; p < kControlPortCount; ++p) c[p] = pluginInfo(Variant::stereo).ports[p].defaultValue;
    moveControls(c);
    StreamEncoder e;
    ASSERT_TRUE(openStream(e, int32_t(kRate)));
    Output direct{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    renderStream(e, streamSettingsFrom(c), in.l.data(), in.r.data(), direct.lt.data(), direct.rt.data(), kFrames);
    EXPECT_TRUE(plugin == direct);
}

TEST(PluginRun, MonoVariantIsTheStereoOneWithTheSameSignalOnBothInputs) {
    Stereo in = testSignal(kFrames);
    in.r = in.l;
    const Output stereo = renderPlain(Format::ladspa, in);
    for (Format f : {Format::ladspa, Format::lv2}) {
        Instance p(f, Variant::mono, kRate);
        ASSERT_TRUE(p.ok());
        moveControls(p.controls);
        p.connectControls();
        p.activate();
        Output out{in.l, std::vector<float>(kFrames)};
        p.connectAudio(out.lt.data(), nullptr, out.lt.data(), out.rt.data());  // in place on the left
        p.run(kFrames);
        EXPECT_TRUE(out == stereo);
    }
}

struct ControlCase {
    uint32_t port;
    float sent, read;
};
constexpr ControlCase kControls[] = {
    {kPortX, 255.5f, 255},  {kPortX, 255.51f, 256}, {kPortX, -3, 0},     {kPortX, 1e9f, 511},
    {kPortY, 254.7f, 255},  {kPortY, -0.0f, 0},     {kPortInput, 1.5f, 1},
    // A toggle is on for anything above 0.
    {kPortEnabled, 0.5f, 1}, {kPortEnabled, 1e-30f, 1}, {kPortEnabled, 0.0f, 0}, {kPortEnabled, -0.3f, 0}, {kPortLimit, 100.4f, 100}, {kPortLevelLeft, 10, 3.02376f},
    {kPortLevelLeft, -100, -14.55624f}, {kPortLevelLeft, 0.01f, 0.01758f}, {kPortLevelLeft, 0.0087f, 0},
    {kPortNetwork, 0.6f, 1}, {kPortNetwork, 0.4f, 0},
};

TEST(PluginControls, AreClampedRoundedAndSnapped) {
    const PluginInfo& info = pluginInfo(Variant::stereo);
    for (const ControlCase& c : kControls)
        EXPECT_FLOAT_EQ(controlValue(info.ports[c.port], &c.sent), c.read) << info.ports[c.port].symbol << " " << c.sent;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (uint32_t p = 0; p < kControlPortCount; ++p) {
        EXPECT_EQ(controlValue(info.ports[p], &nan), info.ports[p].defaultValue) << info.ports[p].symbol;
        EXPECT_EQ(controlValue(info.ports[p], nullptr), info.ports[p].defaultValue) << info.ports[p].symbol;
    }
}

// The mono variant's one input is both channels: it has the stereo one's
// controls less the input choice, in the same order.
TEST(PluginDescriptor, MonoVariantHasNoInputChoice) {
    const PluginInfo& stereo = pluginInfo(Variant::stereo);
    const PluginInfo& mono = pluginInfo(Variant::mono);
    ASSERT_EQ(controlPortCount(Variant::mono), controlPortCount(Variant::stereo) - 1);
    for (uint32_t c = 0; c < kControlPortCount; ++c) {
        const uint32_t p = controlIndex(Variant::mono, ControlPort(c));
        if (c == kPortInput) EXPECT_EQ(p, kNoPort);
        else EXPECT_STREQ(mono.ports[p].symbol, stereo.ports[c].symbol);
    }
}

// The descriptor as analyseplugin and MLT read it: the table's order, names and
// defaults, the LADSPA default points landing on the table's defaults.
TEST(PluginDescriptor, FollowsThePortTable) {
    uint32_t index = 0;
    for (Variant v : kVariants) {
        const PluginInfo& info = pluginInfo(v);
        const LADSPA_Descriptor* d = test::ladspaDescriptor(index++);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->UniqueID, info.ladspaId);
        EXPECT_EQ(std::string(d->Label).find(' '), std::string::npos);
        EXPECT_TRUE(LADSPA_IS_HARD_RT_CAPABLE(d->Properties));
        EXPECT_FALSE(LADSPA_IS_INPLACE_BROKEN(d->Properties));
        ASSERT_EQ(d->PortCount, info.portCount);
        for (uint32_t i = 0; i < info.portCount; ++i) {
            const PortInfo& p = info.ports[i];
            EXPECT_STREQ(d->PortNames[i], p.name);
            EXPECT_EQ(LADSPA_IS_PORT_CONTROL(d->PortDescriptors[i]) != 0, p.isControl()) << p.symbol;
            EXPECT_EQ(LADSPA_IS_PORT_INPUT(d->PortDescriptors[i]) != 0, p.isInput()) << p.symbol;
            EXPECT_EQ(i < controlPortCount(v), p.isControl()) << "controls come first";
            if (p.kind != PortKind::controlIn) continue;
            const LADSPA_PortRangeHint& h = d->PortRangeHints[i];
            const int def = h.HintDescriptor & LADSPA_HINT_DEFAULT_MASK;
            float host = 0;  // the default a host computes from the hint
            if (def == LADSPA_HINT_DEFAULT_MINIMUM) host = h.LowerBound;
            else if (def == LADSPA_HINT_DEFAULT_MAXIMUM) host = h.UpperBound;
            else if (def == LADSPA_HINT_DEFAULT_MIDDLE) host = 0.5f * (h.LowerBound + h.UpperBound);
            else if (def == LADSPA_HINT_DEFAULT_HIGH) host = 0.25f * h.LowerBound + 0.75f * h.UpperBound;
            else if (def == LADSPA_HINT_DEFAULT_0) host = 0;
            else if (def == LADSPA_HINT_DEFAULT_1) host = 1;
            else ADD_FAILURE() << p.symbol << " has no default hint";
            EXPECT_EQ(controlValue(p, &host), p.defaultValue) << p.symbol;
            if (!p.toggled) {
                EXPECT_EQ(h.LowerBound, p.minimum);
                EXPECT_EQ(h.UpperBound, p.maximum);
            }
        }
    }
    EXPECT_EQ(test::ladspaDescriptor(index), nullptr);
    EXPECT_EQ(pluginInfo(Variant::stereo).ports[kPortLevelLeft].maximum, float(levelDecibels(0)));
    EXPECT_EQ(pluginInfo(Variant::stereo).ports[kPortLevelLeft].minimum, float(levelDecibels(kSliderMax)));
}

// Hosts say only that instantiation failed: the plug-in says why, on stderr.
void expectInstantiation(Format f, Variant v, double rateHz, bool runs) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Instance(f, v, rateHz).ok(), runs) << pluginInfo(v).ladspaLabel << " at " << rateHz;
    const std::string said = testing::internal::GetCapturedStderr();
    const int64_t sent = f == Format::ladspa && rateHz < 0 ? 0 : int64_t(rateHz);  // LADSPA's is unsigned
    const std::string why = ": cannot run at " + std::to_string(sent) + " Hz: ";
    EXPECT_EQ(said.find(why) != std::string::npos, !runs) << pluginInfo(v).ladspaLabel << " at " << rateHz << ": " << said;
}

// Each plug-in takes the rates its own engine runs at: the encoders (the
// panners, the fold-down) a rate with a designed coefficient set, the decoders
// every rate `corvantine decode` takes, the 5.1 and 7.1 panners every rate
// their LFE send runs at.
TEST(PluginInstantiate, EachPlugInTakesItsOwnEnginesRates) {
    struct RateCase {
        double rateHz;
        bool encoders, decoders, discrete;
    };
    // The encoder's three classes' windows (bounds excluded) and 60 to 200 kHz.
    constexpr RateCase kRates[] = {
        {8000, false, true, true},     {10000, false, true, true},    {11025, true, true, true},
        {15000, false, true, true},    {22050, true, true, true},     {32000, true, true, true},
        {44100, true, true, true},     {48000, true, true, true},     {50000, false, true, true},
        {55000, false, true, true},    {88200, true, true, true},     {96000, true, true, true},
        {192000, true, true, true},    {250000, false, true, true},   {352800, false, true, true},
        {768000, false, true, true},   {768001, false, false, true},  {3999, false, true, false},
        {0, false, false, false},      {-48000, false, false, false}, {2e7, false, false, false},
    };
    for (const RateCase& c : kRates)
        for (Format f : {Format::ladspa, Format::lv2})
            for (Variant v : kVariants) {
                if (v == Variant::headphones) continue;  // below: reading its set at each rate takes a quarter second
                expectInstantiation(f, v, c.rateHz, isDecoder(v) ? c.decoders : isDiscrete(v) ? c.discrete : c.encoders);
            }
}

// The headphone monitor hears the decoder and takes its rates.
TEST(PluginInstantiate, HeadphoneMonitorTakesTheDecodersRates) {
    for (const double rateHz : {8000.0, 55000.0, 352800.0})
        for (Format f : {Format::ladspa, Format::lv2}) expectInstantiation(f, Variant::headphones, rateHz, true);
    for (const double rateHz : {768001.0, 0.0})
        for (Format f : {Format::ladspa, Format::lv2}) expectInstantiation(f, Variant::headphones, rateHz, false);
}

// An impulse through the plug-in: the frame where it comes out strongest is the
// latency the port reports, in either encoder; the bypass delays it as much.
TEST(PluginLatency, ReportedEqualsMeasuredAndTheBypassFollows) {
  for (double rate : {48000.0, 22050.0, 96000.0, 192000.0}) {
    for (float encoder : {0.0f, 1.0f}) {
      for (float network : {0.0f, 1.0f}) {
        for (float enabled : {1.0f, 0.0f}) {
            Instance p(Format::lv2, Variant::stereo, rate);
            ASSERT_TRUE(p.ok()) << rate;
            p.controls[kPortEncoder] = encoder;
            p.controls[kPortNetwork] = network;
            p.controls[kPortEnabled] = enabled;
            p.connectControls();
            p.activate();
            std::vector<float> l(600), r(600);
            l[0] = r[0] = 0.5f;
            p.connectAudio(l.data(), r.data(), l.data(), r.data());
            p.run(600);
            uint32_t peak = 0;
            for (uint32_t i = 0; i < 600; ++i)
                if (std::fabs(l[i]) > std::fabs(l[peak])) peak = i;
            EXPECT_EQ(float(peak), p.controls[kPortLatency])
                << rate << " Hz, encoder " << encoder << " network " << network << " enabled " << enabled;
            // The full encoder aligns the fronts with the surround filters; the
            // simple one passes the fronts straight.
            if (rate < 50000 && network == 0) {
                EXPECT_EQ(peak, encoder == 0 ? 16u : 0u);
            } else if (encoder == 0) {
                EXPECT_GT(peak, 16u);
            }
        }
      }
    }
  }
}

// A host that asks for the latency between runs (the formats that have no
// latency port) gets what run() writes into the port, for every plug-in and
// every encoder and phase network; every plug-in has one port designated for it.
TEST(PluginLatency, AskedBetweenRunsIsWhatRunReports) {
    for (Variant v : kVariants) {
        const PluginInfo& info = pluginInfo(v);
        const uint32_t port = designatedPort(info, Designation::latency);
        ASSERT_NE(port, kNoPort) << info.ladspaLabel;
        const std::unique_ptr<PluginInstance> p(newPluginInstance(v, 96000));
        ASSERT_TRUE(p) << info.ladspaLabel;
        std::vector<float> controls(info.portCount), audio(64 * info.portCount);
        for (uint32_t k = 0; k < info.portCount; ++k)
            p->connect(k, info.ports[k].isControl() ? &controls[k] : &audio[64 * k]);
        for (const float choice : {0.0f, 1.0f})
            for (const float network : {0.0f, 1.0f}) {
                for (uint32_t k = 0; k < info.portCount; ++k) {
                    const std::string symbol = info.ports[k].symbol;
                    controls[k] = symbol == "encoder" ? choice : symbol == "network" ? network : info.ports[k].defaultValue;
                }
                const uint32_t asked = p->latencyFrames();
                controls[port] = -1;
                p->run(64);
                EXPECT_EQ(float(asked), controls[port]) << info.ladspaLabel << " encoder " << choice << " network " << network;
            }
    }
}

// Instances take the latency (and the stream's design) kept per rate instead of
// rendering an impulse each: whatever the order the rates come in, more rates
// than are kept, what an instance gets is a fresh measurement's. The wideband
// network is designed for the exact rate, so its latency is not one per class.
TEST(PluginLatency, KeptPerRateEqualsAFreshMeasurementInAnyOrder) {
    constexpr int32_t kRates[] = {48000, 11025, 14986, 22050, 29956, 44100, 44956, 60001, 96000,
                                  100878, 132300, 192000, 8000};
    for (int round = 0; round < 2; ++round)
        for (int32_t rate : kRates) {
            const std::shared_ptr<const RateFacts> kept = rateFacts(rate);
            StreamDesign fresh;
            ASSERT_EQ(kept != nullptr, designStream(rate, fresh)) << rate;
            if (!kept) continue;
            const EncoderLatency l = measureEncoderLatency(fresh);
            EXPECT_EQ(kept->latency.classic, l.classic) << rate;
            EXPECT_EQ(kept->latency.wideband, l.wideband) << rate;
            EXPECT_EQ(kept->latency.simple, l.simple) << rate;
            EXPECT_EQ(rateFacts(rate), kept) << rate << ": asked again at once, the same facts";
        }
    EXPECT_NE(rateFacts(11025)->latency.wideband, rateFacts(14986)->latency.wideband);
}

// The bypass plays the input delayed by the latency; the encoder keeps running
// under it, so the encoded output after it is the never-bypassed one.
TEST(PluginBypass, ToggledMidStreamPlaysTheDelayedInputAndResumesTheSameStream) {
    const Stereo in = testSignal(kFrames);
    const Output always = renderPlain(Format::ladspa, in);
    Instance p(Format::ladspa, Variant::stereo, kRate);
    standard(p);
    Stereo copy = in;
    Output out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    constexpr uint32_t kOff = 2000, kOn = 3500;
    p.connectAudio(copy.l.data(), copy.r.data(), out.lt.data(), out.rt.data());
    p.run(kOff);
    p.controls[kPortEnabled] = 0;
    p.connectAudio(copy.l.data() + kOff, copy.r.data() + kOff, out.lt.data() + kOff, out.rt.data() + kOff);
    p.run(kOn - kOff);
    p.controls[kPortEnabled] = 1;
    p.connectAudio(copy.l.data() + kOn, copy.r.data() + kOn, out.lt.data() + kOn, out.rt.data() + kOn);
    p.run(kFrames - kOn);
    const uint32_t latency = uint32_t(p.controls[kPortLatency]);
    for (uint32_t i = 0; i < kFrames; ++i) {
        const bool bypassed = i >= kOff && i < kOn;
        ASSERT_EQ(out.lt[i], bypassed ? in.l[i - latency] : always.lt[i]) << i;
        ASSERT_EQ(out.rt[i], bypassed ? in.r[i - latency] : always.rt[i]) << i;
    }
}

// Ten frames of `v` in a clean signal: the output stays finite and, long
// after, the history has died away to the clean signal's level.
void expectFiniteAndRecovered(const Stereo& clean, float v) {
    Stereo odd = clean;
    for (uint32_t i = 1000; i < 1010; ++i) odd.l[i] = odd.r[i] = v;
    const Output out = renderPlain(Format::ladspa, odd, [](float* c) {
        moveControls(c);
        c[kPortLevelSurround] = 3.02376f;  // +3 dB: a huge sample overflows a channel signal
        c[kPortLevelLt] = 3.02376f;
    });
    for (uint32_t i = 0; i < kFrames; ++i)
        ASSERT_TRUE(std::isfinite(out.lt[i]) && std::isfinite(out.rt[i])) << v << " frame " << i;
    float tail = 0;
    for (uint32_t i = kFrames - 500; i < kFrames; ++i) tail = std::max(tail, std::fabs(out.lt[i]));
    EXPECT_LT(tail, 4.0f) << v;
}

// Samples no encoder can take: non-finite ones enter as silence; denormals
// are numbers like any other.
TEST(PluginInput, NonFiniteAndDenormalSamplesLeaveTheStateUsable) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min() * 3;
    const Stereo clean = testSignal(kFrames);
    Stereo zeroed = clean, bad = clean;
    for (uint32_t i : {100u, 101u, 2000u}) {
        bad.l[i] = i == 101 ? -inf : nan;
        bad.r[i] = inf;
        zeroed.l[i] = zeroed.r[i] = 0;
    }
    EXPECT_TRUE(renderPlain(Format::ladspa, bad) == renderPlain(Format::ladspa, zeroed)) << "non-finite enters as 0";

    for (float v : {denormal, -denormal}) expectFiniteAndRecovered(clean, v);
}

// A huge finite sample is bounded before it can overflow a channel signal to
// infinity (and the all-pass to NaN), so the state comes back.
TEST(PluginInput, HugeFiniteSamplesAreBounded) {
    const float huge = std::numeric_limits<float>::max();
    for (float v : {huge, -huge, 3e38f}) expectFiniteAndRecovered(testSignal(kFrames), v);
}

TEST(PluginInstances, AHundredAtOnceEachKeepsItsOwnStream) {
    const Stereo in = testSignal(2048);
    std::vector<std::unique_ptr<Instance>> all;
    std::vector<Output> outs(100, Output{std::vector<float>(2048), std::vector<float>(2048)});
    std::vector<Stereo> ins(100, in);
    for (int k = 0; k < 100; ++k) {
        all.push_back(std::make_unique<Instance>(k % 2 ? Format::lv2 : Format::ladspa, Variant::stereo, kRate));
        Instance& p = *all.back();
        ASSERT_TRUE(p.ok());
        p.controls[kPortX] = float(k * 5);
        p.controls[kPortY] = float(k * 2);
        p.connectControls();
        p.activate();
    }
    for (uint32_t at = 0; at < 2048; at += 256)  // interleaved, block by block
        for (int k = 0; k < 100; ++k) {
            all[size_t(k)]->connectAudio(ins[size_t(k)].l.data() + at, ins[size_t(k)].r.data() + at,
                                         outs[size_t(k)].lt.data() + at, outs[size_t(k)].rt.data() + at);
            all[size_t(k)]->run(256);
        }
    for (int k = 0; k < 100; k += 11) {
        const Output alone = renderPlain(Format::ladspa, in, [k](float* c) {
            c[kPortX] = float(k * 5);
            c[kPortY] = float(k * 2);
        });
        EXPECT_TRUE(outs[size_t(k)] == alone) << k;
    }
}

// DAWs run plug-ins on worker threads: instances on several threads at once,
// created, run and destroyed there (also run under ThreadSanitizer).
TEST(PluginInstances, RunOnSeveralThreadsAtOnce) {
    const Stereo in = testSignal(kFrames);
    const Output reference = renderPlain(Format::ladspa, in);
    constexpr int kThreads = 6;
    std::vector<Output> outs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Instance p(t % 2 ? Format::lv2 : Format::ladspa, Variant::stereo, kRate);
            Stereo copy = in;
            outs[size_t(t)] = Output{std::vector<float>(kFrames), std::vector<float>(kFrames)};
            standard(p);
            runBlocks(p, copy, outs[size_t(t)], {64 + uint32_t(t) * 100}, t % 2 == 0);
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(outs[size_t(t)] == reference) << "thread " << t;
}

}  // namespace
}  // namespace corv
