// The 5.1 and 7.1 panners through their own entry points, in both formats:
// each output is the discrete law's speaker feed of the input (bit for bit the
// engine's), in place too; latency 0; the bypass; the LFE send; NULL ports.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/level_gains.h"
#include "render/discrete_stream.h"
#include "tests/plugins/plugin_module.h"

using namespace corv;
using namespace corv::ports;
using corv::test::Instance;
using Format = Instance::Format;

namespace {

constexpr uint32_t kFrames = 1500;

struct DiscreteRun {
    Variant variant;
    std::vector<float> in = std::vector<float>(kFrames);
    std::vector<std::vector<float>> out;
    float controls[kDiscreteControlCount] = {};

    explicit DiscreteRun(Variant v) : variant(v), out(discreteOutputCount(v), std::vector<float>(kFrames, -5.0f)) {
        const PluginInfo& info = pluginInfo(v);
        for (uint32_t c = 0; c < kDiscreteControlCount; ++c) controls[c] = info.ports[c].defaultValue;
        for (uint32_t i = 0; i < kFrames; ++i) in[i] = float(std::sin(i * 0.05) * 0.7);
    }
    DiscreteLayout layout() const { return discreteLayoutOf(layoutCalled(variant == Variant::discrete71 ? "7.1" : "5.1").speakers); }
};

// Runs in blocks of `block` frames; inPlaceOn: the output whose buffer is the input's (-1: none).
void run(Format f, DiscreteRun& r, uint32_t block = kFrames, int inPlaceOn = -1) {
    Instance p(f, r.variant, 48000);
    ASSERT_TRUE(p.ok());
    for (uint32_t c = 0; c < kDiscreteControlCount; ++c) p.connect(c, &r.controls[c]);
    std::vector<float> input = r.in;
    p.connect(kDiscreteIn, input.data());
    for (uint32_t k = 0; k < r.out.size(); ++k)
        p.connect(kDiscreteFirstOut + k, int(k) == inPlaceOn ? input.data() : r.out[k].data());
    p.activate();
    for (uint32_t first = 0; first < kFrames; first += block) {
        const uint32_t n = std::min(block, kFrames - first);
        p.connect(kDiscreteIn, input.data() + first);
        for (uint32_t k = 0; k < r.out.size(); ++k)
            p.connect(kDiscreteFirstOut + k, (int(k) == inPlaceOn ? input.data() : r.out[k].data()) + first);
        p.run(n);
    }
    if (inPlaceOn >= 0) r.out[size_t(inPlaceOn)] = input;
}

// What the engine gives for the same controls.
std::vector<std::vector<float>> expected(const DiscreteRun& r) {
    DiscreteStreamSettings s;
    s.bypass = r.controls[kDiscreteEnabled] == 0.0f;
    s.levels.left = levelGain(nearestSliderPosition(r.controls[kDiscreteLevelLeft]));
    s.levels.centre = levelGain(nearestSliderPosition(r.controls[kDiscreteLevelCentre]));
    s.levels.right = levelGain(nearestSliderPosition(r.controls[kDiscreteLevelRight]));
    s.levels.surround = levelGain(nearestSliderPosition(r.controls[kDiscreteLevelSurround]));
    s.lfe = r.controls[kDiscreteLfe] == 1.0f;
    s.lfeSendDb = r.controls[kDiscreteLfeLevel];
    DiscreteStream d;
    EXPECT_TRUE(d.open(r.layout(), 48000, s));
    const size_t n = r.out.size();
    std::vector<float> inter(kFrames * n);
    float* at[kMaxDiscreteChannels];
    for (size_t k = 0; k < n; ++k) at[k] = inter.data() + k;
    d.renderAt(s, int16_t(r.controls[kDiscreteX]), int16_t(r.controls[kDiscreteY]), r.in.data(), r.in.data(), kFrames,
               at, n);
    std::vector<std::vector<float>> out(n, std::vector<float>(kFrames));
    for (uint32_t i = 0; i < kFrames; ++i)
        for (size_t k = 0; k < n; ++k) out[k][i] = inter[i * n + k];
    return out;
}

}  // namespace

TEST(DiscretePlugin, OutputsAreTheEnginesSpeakerFeeds) {
    struct Case { float x, y, levelS, lfe, lfeDb, enabled; };
    constexpr Case kCases[] = {
        {255, 0, 0, 0, 0, 1},    {0, 0, 0, 0, 0, 1},      {511, 255, -3, 0, 0, 1}, {100, 200, 2, 1, -6, 1},
        {383, 140, 0, 1, 10, 1}, {128, 64, 0, 1, 0, 0},   {600, -9, 0, 0, 0, 1},  // clamped to 511, 0
    };
    for (Variant v : {Variant::discrete51, Variant::discrete71})
        for (Format f : {Format::ladspa, Format::lv2})
            for (const Case& c : kCases) {
                DiscreteRun r(v);
                r.controls[kDiscreteX] = c.x;
                r.controls[kDiscreteY] = c.y;
                r.controls[kDiscreteLevelSurround] = c.levelS;
                r.controls[kDiscreteLfe] = c.lfe;
                r.controls[kDiscreteLfeLevel] = c.lfeDb;
                r.controls[kDiscreteEnabled] = c.enabled;
                r.controls[kDiscreteLatency] = 99;
                run(f, r, 1500);
                const auto want = expected(r);
                EXPECT_EQ(r.controls[kDiscreteLatency], 0.0f);
                for (size_t k = 0; k < want.size(); ++k)
                    EXPECT_EQ(r.out[k], want[k]) << pluginInfo(v).name << " x " << c.x << " y " << c.y << " output " << k;
                // Blocks of any size, and the input's buffer handed back as an output.
                DiscreteRun small = r;
                run(f, small, 7, v == Variant::discrete71 ? 6 : 4);
                for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(small.out[k], want[k]) << "blocks of 7, output " << k;
            }
}

TEST(DiscretePlugin, BypassPutsTheInputOnTheFrontPairAndNullPortsAreSafe) {
    DiscreteRun r(Variant::discrete71);
    r.controls[kDiscreteEnabled] = 0;
    run(Format::lv2, r);
    for (uint32_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(r.out[0][i], r.in[i]);
        ASSERT_EQ(r.out[1][i], r.in[i]);
        for (size_t k = 2; k < 8; ++k) ASSERT_EQ(r.out[k][i], 0.0f) << k;
    }
    // Unconnected ports (as ffmpeg does before activate) run nothing and crash nothing.
    Instance p(Format::lv2, Variant::discrete51, 44100);
    ASSERT_TRUE(p.ok());
    for (uint32_t port = 0; port < portCount(Variant::discrete51); ++port) p.connect(port, nullptr);
    p.activate();
    p.run(64);
}
