// The decoder plug-ins through their own entry points: each gives the engine
// decoder's bytes for its layout and controls, whatever the block sizes, in
// place or not, in either format, on any thread, with either core; the latency
// port says the core's lag, the frames the tool takes out of its decode.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/pair_decoder.h"
#include "tests/support/fuzz_input.h"
#include "tests/plugins/moving_pair.h"
#include "tests/plugins/plugin_module.h"

using namespace corv;
using namespace corv::ports;
using corv::test::Instance;
using Format = Instance::Format;

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kFrames = 3000;

using Pair = corv::test::MovingPair;

// A source moving from the front left to the rear, over ambience.
Pair testPair() { return corv::test::movingPair(kFrames, 5); }

using Outputs = std::vector<std::vector<float>>;

Outputs engineDecode(Variant v, const Pair& in, bool active, double delayMs, DecoderCore core = DecoderCore::tiles) {
    DecoderSettings s;
    s.speakers = v == Variant::decode40 ? layoutCalled("4.0").speakers : layoutCalled("5.1").speakers;
    s.active = active;
    s.surroundDelayMs = delayMs;
    PairDecoder d(kRate, s, core);
    Outputs out(size_t(d.channels()), std::vector<float>(kFrames));
    float* o[kMaxDecoderOutputs];
    for (int32_t k = 0; k < d.channels(); ++k) o[k] = out[size_t(k)].data();
    d.process(in.lt.data(), in.rt.data(), o, kFrames);
    return out;
}

// A control set from a frame of the stream on.
struct Change {
    uint32_t frame, port;
    float value;
};

// Through the plug-in in runs whose lengths cycle through `blocks`, each run
// also ended at every change (the controls are read once per run); inPlace:
// the host hands the input buffers back as the first two outputs (as ffmpeg
// does).
Outputs pluginDecodeCut(Format f, Variant v, const Pair& in, float active, float delayMs, float lowLatency,
                        const std::vector<uint32_t>& blocks, const std::vector<Change>& changes, bool inPlace,
                        float* latency = nullptr, double rateHz = kRate) {
    const uint32_t frames = uint32_t(in.lt.size());
    Instance p(f, v, rateHz);
    EXPECT_TRUE(p.ok());
    if (!p.ok()) return {};
    float controls[kDecodeControlCount] = {active, delayMs, -1, lowLatency};
    for (uint32_t c = 0; c < kDecodeControlCount; ++c) p.connect(c, &controls[c]);
    p.activate();
    const uint32_t outputs = decodeOutputCount(v);
    Outputs out(outputs, std::vector<float>(frames));
    Pair work = in;
    size_t nextBlock = 0, nextChange = 0;
    for (uint32_t at = 0; at < frames;) {
        for (; nextChange < changes.size() && changes[nextChange].frame <= at; ++nextChange)
            controls[changes[nextChange].port] = changes[nextChange].value;
        uint32_t n = std::min(blocks[nextBlock++ % blocks.size()], frames - at);
        if (nextChange < changes.size()) n = std::min(n, changes[nextChange].frame - at);
        p.connect(kDecodeInLt, work.lt.data() + at);
        p.connect(kDecodeInRt, work.rt.data() + at);
        for (uint32_t k = 0; k < outputs; ++k) {
            float* dest = inPlace && k == 0 ? work.lt.data() + at : inPlace && k == 1 ? work.rt.data() + at : out[k].data() + at;
            p.connect(kDecodeFirstOut + k, dest);
        }
        p.run(n);
        at += n;
    }
    if (inPlace) out[0] = work.lt, out[1] = work.rt;
    if (latency) *latency = controls[kDecodeLatency];
    return out;
}

// Through the plug-in in blocks of `block` frames, the controls held.
Outputs pluginDecode(Format f, Variant v, const Pair& in, float active, float delayMs, uint32_t block, bool inPlace,
                     float* latency = nullptr, float lowLatency = 0) {
    return pluginDecodeCut(f, v, in, active, delayMs, lowLatency, {block}, {}, inPlace, latency);
}

bool sameBits(const Outputs& a, const Outputs& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].size() != b[k].size() || std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(float)) != 0) return false;
    return true;
}

}  // namespace

TEST(DecodePlugin, GivesTheEngineDecodersBytesHoweverTheHostRunsIt) {
    const Pair in = testPair();
    for (DecoderCore core : {DecoderCore::tiles, DecoderCore::lowLatency})
        for (Variant v : {Variant::decode51, Variant::decode40}) {
            const Outputs reference = engineDecode(v, in, true, kDefaultSurroundDelayMs, core);
            const float lag = float(PairDecoder(kRate, DecoderSettings{}, core).latencyFrames());
            const float lowLatency = core == DecoderCore::lowLatency ? 1 : 0;
            for (Format f : {Format::ladspa, Format::lv2})
                for (uint32_t block : {1u, 64u, 1000u, kFrames})
                    for (bool inPlace : {false, true}) {
                        float latency = -1;
                        EXPECT_TRUE(sameBits(pluginDecode(f, v, in, 1, 15, block, inPlace, &latency, lowLatency), reference))
                            << pluginInfo(v).ladspaLabel << " block " << block << (inPlace ? " in place" : "")
                            << " low latency " << lowLatency;
                        EXPECT_EQ(latency, lag) << "low latency " << lowLatency;
                    }
        }
    EXPECT_EQ(PairDecoder(kRate, DecoderSettings{}).latencyFrames(), 1024);
}

TEST(DecodePlugin, PassiveAndSurroundDelayControls) {
    const Pair in = testPair();
    for (Variant v : {Variant::decode51, Variant::decode40}) {
        EXPECT_TRUE(sameBits(pluginDecode(Format::ladspa, v, in, 0, 10, 256, false), engineDecode(v, in, false, 10)));
        // Out of range and fractional values are held to the range; a toggle is on above 0.
        EXPECT_TRUE(sameBits(pluginDecode(Format::lv2, v, in, 0.3f, 99, 256, false), engineDecode(v, in, true, 20)));
        EXPECT_TRUE(sameBits(pluginDecode(Format::lv2, v, in, -1, -5, 256, false), engineDecode(v, in, false, 0)));
    }
}

namespace {

// A host's samples as the formats fuzzer makes them from `seed`: mostly
// ordinary audio, one in 64 a value hosts get wrong (NaN, infinities, huge,
// subnormal).
Pair fuzzedPair(uint32_t frames, const std::vector<uint8_t>& seed) {
    corv::fuzz::Input in{seed.data(), seed.size()};
    auto next = [&in] { return in.byte() < 4 ? corv::fuzz::sample(in) : float(int16_t(in.u16())) / 65536.0f; };
    in.byte(), in.byte(), in.u16();  // the fuzzer's choice of plug-in, rate and length
    Pair p{std::vector<float>(frames), std::vector<float>(frames)};
    for (uint32_t i = 0; i < frames; ++i) p.lt[i] = next(), p.rt[i] = next();
    return p;
}

}  // namespace

// Controls changed while the pair plays (the core switched both ways, the
// matrix passive and back, the surround delay): two hosts cutting the stream
// into different runs, one of them in place, hear the same bits. The second
// case is a stream the fuzzer found: one run more, ended two frames before a
// steering step ends, once changed the low-latency core's last bits.
TEST(DecodePlugin, ControlChangesGiveTheSameBitsHoweverTheRunsAreCut) {
    struct Case {
        const char* name;
        Pair in;
        double rateHz;
        std::vector<Change> changes;
        std::vector<uint32_t> cutsA, cutsB;
    };
    const Case cases[] = {
        {"moving pair", testPair(), kRate,
         {{300, kDecodeLowLatency, 1},
          {1100, kDecodeSurroundDelay, 4},
          {1500, kDecodeActive, 0},
          {1800, kDecodeActive, 1},
          {2300, kDecodeLowLatency, 0},
          {2700, kDecodeSurroundDelay, 20}},
         {37, 5, 113, 64, 1, 250, 29},
         {200, 3, 71, 1000}},
        {"fuzzed pair", fuzzedPair(3134, {0xad, 0x4d}), 8000,
         {{43, kDecodeLowLatency, 1}, {79, kDecodeSurroundDelay, 20}, {218, kDecodeActive, 0}, {1107, kDecodeActive, 1}},
         {4096, 4096, 26, 4096},  // runs end at the changes and at frame 105 too
         {4096}},
    };
    for (const Case& c : cases)
        for (Variant v : {Variant::decode51, Variant::decode40}) {
            const Outputs a = pluginDecodeCut(Format::ladspa, v, c.in, 1, 15, 0, c.cutsA, c.changes, false, nullptr, c.rateHz);
            const Outputs b = pluginDecodeCut(Format::lv2, v, c.in, 1, 15, 0, c.cutsB, c.changes, true, nullptr, c.rateHz);
            EXPECT_TRUE(sameBits(a, b)) << c.name << ", " << pluginInfo(v).ladspaLabel;
        }
}

// Created, run and destroyed on worker threads at once (also run under
// ThreadSanitizer): each instance keeps its own decoders, both cores run.
TEST(PluginInstances, DecodersOnSeveralThreadsAtOnce) {
    const Pair in = testPair();
    const Outputs references[2] = {engineDecode(Variant::decode51, in, true, kDefaultSurroundDelayMs),
                                   engineDecode(Variant::decode51, in, true, kDefaultSurroundDelayMs,
                                                DecoderCore::lowLatency)};
    constexpr int kThreads = 6;
    std::vector<Outputs> outs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            outs[size_t(t)] = pluginDecode(t % 2 ? Format::lv2 : Format::ladspa, Variant::decode51, in, 1, 15,
                                           64 + uint32_t(t) * 100, t % 2 == 0, nullptr, float(t % 3 == 0));
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(sameBits(outs[size_t(t)], references[t % 3 == 0])) << "thread " << t;
}
