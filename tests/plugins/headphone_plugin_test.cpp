// The headphone monitor plug-in through its own entry points: the monitor's
// bytes (decoder and measured set) whatever the block sizes, in place or not,
// in either format, on several threads at once, with either decoder core; the
// latency port says the decoder's lag and the convolution's block; a set that
// cannot be read fails instantiation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "monitor/headphone_decoder.h"
#include "tests/plugins/moving_pair.h"
#include "tests/plugins/plugin_module.h"

using namespace corv;
using namespace corv::ports;
using corv::test::Instance;
using Format = Instance::Format;

namespace {

constexpr double kRate = 48000;
constexpr uint32_t kFrames = 3000;

struct Stereo {
    std::vector<float> a, b;
    bool operator==(const Stereo& o) const {
        return std::memcmp(a.data(), o.a.data(), kFrames * 4) == 0 && std::memcmp(b.data(), o.b.data(), kFrames * 4) == 0;
    }
};

// A source moving from the front left to the rear, over ambience.
Stereo testPair() {
    corv::test::MovingPair p = corv::test::movingPair(kFrames, 9);
    return {std::move(p.lt), std::move(p.rt)};
}

Stereo monitorDirect(const Stereo& in, bool active, double delayMs, DecoderCore core = DecoderCore::tiles,
                     int32_t* latency = nullptr) {
    DecoderSettings s;
    s.active = active;
    s.surroundDelayMs = delayMs;
    HeadphoneDecoder::Opened o =
        HeadphoneDecoder::open(kDefaultSofaPath, kRate, s, int32_t(kHeadphoneBlockFrames), MonitorTiming::lagging, core);
    EXPECT_TRUE(o.decoder);
    if (o.decoder && latency) *latency = o.decoder->latencyFrames();
    Stereo out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    if (o.decoder) o.decoder->process(in.a.data(), in.b.data(), out.a.data(), out.b.data(), kFrames);
    return out;
}

Stereo monitorPlugin(Format f, const Stereo& in, float active, float delayMs, uint32_t block, bool inPlace,
                     float* latency = nullptr, float lowLatency = 0) {
    Instance p(f, Variant::headphones, kRate);
    EXPECT_TRUE(p.ok());
    if (!p.ok()) return {};
    float controls[kHeadphoneControlCount] = {active, delayMs, -1, lowLatency};
    for (uint32_t c = 0; c < kHeadphoneControlCount; ++c) p.connect(c, &controls[c]);
    p.activate();
    Stereo work = in, out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (uint32_t at = 0; at < kFrames; at += block) {
        const uint32_t n = std::min(block, kFrames - at);
        p.connect(kHeadphoneInLt, work.a.data() + at);
        p.connect(kHeadphoneInRt, work.b.data() + at);
        p.connect(kHeadphoneOutLeft, (inPlace ? work.a : out.a).data() + at);
        p.connect(kHeadphoneOutRight, (inPlace ? work.b : out.b).data() + at);
        p.run(n);
    }
    if (latency) *latency = controls[kHeadphoneLatency];
    return inPlace ? work : out;
}

class HeadphonePlugin : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::ifstream(kDefaultSofaPath)) GTEST_SKIP() << "no " << kDefaultSofaPath;
    }
};

}  // namespace

TEST_F(HeadphonePlugin, GivesTheMonitorsBytesHoweverTheHostRunsIt) {
    const Stereo in = testPair();
    for (DecoderCore core : {DecoderCore::tiles, DecoderCore::lowLatency}) {
        int32_t lag = -1;
        const Stereo reference = monitorDirect(in, true, kDefaultSurroundDelayMs, core, &lag);
        const float lowLatency = core == DecoderCore::lowLatency ? 1 : 0;
        EXPECT_EQ(lag, int32_t(kHeadphoneBlockFrames) + (core == DecoderCore::tiles ? 1024 : 0));
        for (Format f : {Format::ladspa, Format::lv2})
            for (uint32_t block : {1u, 100u, 256u, kFrames})
                for (bool inPlace : {false, true}) {
                    float latency = -1;
                    EXPECT_TRUE(monitorPlugin(f, in, 1, 15, block, inPlace, &latency, lowLatency) == reference)
                        << "block " << block << (inPlace ? " in place" : "") << " low latency " << lowLatency;
                    EXPECT_EQ(latency, float(lag));
                }
    }
    EXPECT_TRUE(monitorPlugin(Format::lv2, in, 0, 4, 512, false) == monitorDirect(in, false, 4));
}

// Created, run and destroyed on worker threads at once (also run under
// ThreadSanitizer): the shared set is read once, each instance keeps its own state.
TEST(PluginInstances, HeadphoneMonitorsOnSeveralThreadsAtOnce) {
    if (!std::ifstream(kDefaultSofaPath)) GTEST_SKIP() << "no " << kDefaultSofaPath;
    const Stereo in = testPair();
    const Stereo reference = monitorDirect(in, true, kDefaultSurroundDelayMs);
    constexpr int kThreads = 4;
    std::vector<Stereo> outs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            outs[size_t(t)] = monitorPlugin(t % 2 ? Format::lv2 : Format::ladspa, in, 1, 15, 64 + uint32_t(t) * 100,
                                            t % 2 == 0);
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(outs[size_t(t)] == reference) << "thread " << t;
}

TEST(HeadphonePluginSet, ASetThatCannotBeReadFailsInstantiation) {
    setenv("CORVANTINE_SOFA", "/nonexistent/set.sofa", 1);
    for (Format f : {Format::ladspa, Format::lv2}) {
        Instance p(f, Variant::headphones, kRate);
        EXPECT_FALSE(p.ok());
    }
    unsetenv("CORVANTINE_SOFA");
}
