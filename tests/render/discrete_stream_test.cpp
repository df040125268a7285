// The discrete stream around the law: what enters (admitted samples, the input
// choice), the bypass, the LFE channel, runs longer than the stack arrays, a
// position held for a call, and planar output in place.
#include "render/discrete_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "render/stream_render.h"
#include "tests/support/output_hash.h"

namespace corv {
namespace {

struct Outputs {
    std::vector<float> data;
    float* at[kMaxDiscreteChannels] = {};
    Outputs(const DiscreteLayout& l, uint32_t frames) : data(size_t(frames) * size_t(l.channels), -9.0f) {
        for (int32_t c = 0; c < l.channels; ++c) at[c] = data.data() + c;
    }
    float get(const DiscreteLayout& l, uint32_t frame, int32_t c) const { return data[frame * size_t(l.channels) + size_t(c)]; }
};

TEST(DiscreteStream, SourceIsAdmittedAndChosen) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float left[] = {0.5f, nan, inf, 3e6f, -0.25f};
    const float right[] = {-0.5f, 0.25f, 0.25f, 0.0f, inf};
    struct Case { int16_t input; float source[5]; };
    const Case kCases[] = {
        {0, {0.5f, 0.0f, 0.0f, kStreamInputBound, -0.25f}},
        {1, {-0.5f, 0.25f, 0.25f, 0.0f, 0.0f}},
        {2, {0.0f, 0.125f, 0.125f, kStreamInputBound / 2, -0.125f}},
    };
    const DiscreteLayout& l = discreteLayoutOf(layoutCalled("5.1").speakers);
    const int16_t xs[5] = {255, 255, 255, 255, 255}, ys[5] = {0, 0, 0, 0, 0};
    const ChannelGains g = channelGainsAt(l, DiscreteLevels{}, 255, 0);
    for (const Case& c : kCases) {
        DiscreteStreamSettings s;
        s.inputChannel = c.input;
        DiscreteStream d;
        ASSERT_TRUE(d.open(l, 48000, s));
        Outputs out(l, 5);
        d.render(s, left, right, xs, ys, 5, out.at, size_t(l.channels));
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(out.get(l, i, 2), float(double(c.source[i]) * g.level[2] * g.gain[2])) << c.input << " frame " << i;
            EXPECT_EQ(out.get(l, i, 3), 0.0f) << "the LFE is silent while its send is off";
        }
    }
}

TEST(DiscreteStream, BypassPutsTheInputsOnTheFrontPair) {
    const DiscreteLayout& l = discreteLayoutOf(layoutCalled("7.1").speakers);
    DiscreteStreamSettings s;
    s.bypass = true;
    s.lfe = true;
    DiscreteStream d;
    ASSERT_TRUE(d.open(l, 44100, s));
    const float left[] = {0.5f, std::numeric_limits<float>::quiet_NaN()}, right[] = {-0.75f, 0.125f};
    const int16_t xs[2] = {0, 0}, ys[2] = {255, 255};
    Outputs out(l, 2);
    d.render(s, left, right, xs, ys, 2, out.at, 8);
    const float want[2][8] = {{0.5f, -0.75f, 0, 0, 0, 0, 0, 0}, {0.0f, 0.125f, 0, 0, 0, 0, 0, 0}};
    for (uint32_t i = 0; i < 2; ++i)
        for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(out.get(l, i, c), want[i][c]) << i << " " << c;
}

// A call longer than the stack arrays, one position held, in place on planar
// buffers, and the LFE send's output as the send alone gives it.
TEST(DiscreteStream, LongCallsHeldPositionInPlaceAndLfe) {
    constexpr uint32_t kFrames = 5000;
    const DiscreteLayout& l = discreteLayoutOf(layoutCalled("5.1").speakers);
    DiscreteStreamSettings s;
    s.lfe = true;
    s.lfeSendDb = 4.0;
    s.levels.surround = 1.2f;
    std::vector<float> source(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) source[i] = float(std::sin(i * 0.01) * 0.8);
    std::vector<std::vector<float>> planes(6, std::vector<float>(kFrames));
    planes[0] = source;  // FL is the input's own buffer
    float* out[6];
    for (int c = 0; c < 6; ++c) out[c] = planes[size_t(c)].data();
    DiscreteStream d;
    ASSERT_TRUE(d.open(l, 48000, s));
    d.renderAt(s, 100, 200, planes[0].data(), planes[0].data(), kFrames, out, 1);

    const ChannelGains g = channelGainsAt(l, s.levels, 100, 200);
    LfeSend send;
    ASSERT_TRUE(send.open(48000, 4.0));
    std::vector<float> lfe(kFrames);
    send.run(source.data(), kFrames, lfe.data(), 1);
    for (uint32_t i = 0; i < kFrames; ++i) {
        for (int c : {0, 1, 2, 4, 5})
            ASSERT_EQ(planes[size_t(c)][i], float(double(source[i]) * g.level[c] * g.gain[c])) << i << " " << c;
        ASSERT_EQ(planes[3][i], lfe[i]) << i;
    }
}

TEST(DiscreteStream, LfeSendNeedsARateItCanFilter) {
    DiscreteStreamSettings s;
    DiscreteStream d;
    EXPECT_TRUE(d.open(discreteLayoutOf(layoutCalled("5.1").speakers), 2000, s));  // no send asked for
    s.lfe = true;
    EXPECT_FALSE(d.open(discreteLayoutOf(layoutCalled("5.1").speakers), 2000, s));
    EXPECT_TRUE(d.open(discreteLayoutOf(layoutCalled("4.0").speakers), 2000, s));  // 4.0 has no LFE to feed
    EXPECT_TRUE(d.open(discreteLayoutOf(layoutCalled("5.1").speakers), 8000, s));
}

// The discrete panners' output pinned bit for bit in every build: a seeded
// stereo programme along a seeded path (positions held, jumping, sweeping
// frame by frame) into each layout, interleaved and planar, with the LFE send
// on where there is one and its level moved halfway, in seeded call sizes.
TEST(DiscreteStream, SeededPathKeepsItsBits) {
    struct Case {
        const char* layout;
        int16_t inputChannel;
        bool lfe, planar;
        int32_t rateHz;
        uint64_t hash;
    };
    const Case kCases[] = {
        {"4.0", 2, false, false, 48000, 0xe1b4c1481cab710b},
        {"5.0", 0, false, false, 44100, 0x1c71192abc2590fb},
        {"5.1", 2, true, false, 48000, 0x1bdb9f2240ef40b5},
        {"5.1", 1, true, true, 96000, 0x6f679273435d0ca9},
        {"7.1", 2, true, false, 48000, 0xa4ab9290def30498},
        {"7.1", 2, false, true, 32000, 0x8c23f4fcd38d52ad},
    };
    constexpr uint64_t kSeed = 26;
    constexpr uint32_t kFrames = 40000;
    const test::Programme p = test::seededProgramme(kSeed, kFrames);
    test::Random r(kSeed);
    std::vector<int16_t> xs(kFrames), ys(kFrames);
    for (uint32_t i = 0; i < kFrames;) {
        const uint32_t end = std::min(kFrames, i + 1 + uint32_t(r.below(3000)));
        const int16_t x = int16_t(r.below(540) - 10), y = int16_t(r.below(280) - 10);  // a little outside too
        const bool sweep = r.chance(30);
        for (uint32_t k = i; k < end; ++k) {
            xs[k] = sweep ? int16_t((x + 3 * (k - i)) % 512) : x;
            ys[k] = sweep ? int16_t((y + (k - i)) % 256) : y;
        }
        i = end;
    }
    for (const Case& c : kCases) {
        const DiscreteLayout& l = discreteLayoutOf(layoutNamed(c.layout)->speakers);
        DiscreteStreamSettings s;
        s.inputChannel = c.inputChannel;
        s.lfe = c.lfe;
        s.lfeSendDb = -6.0;
        s.levels = DiscreteLevels{r.uniform(0.5f, 1.5f), r.uniform(0.5f, 1.5f), r.uniform(0.5f, 1.5f),
                                  r.uniform(0.5f, 1.5f)};
        DiscreteStream d;
        ASSERT_TRUE(d.open(l, c.rateHz, s));
        const size_t channels = size_t(l.channels);
        std::vector<float> out(kFrames * channels);
        uint32_t done = 0;
        for (size_t n : test::seededCallSizes(kSeed, kFrames)) {
            if (done >= kFrames / 2) s.lfeSendDb = 3.5;
            float* at[kMaxDiscreteChannels];
            for (size_t k = 0; k < channels; ++k)
                at[k] = c.planar ? out.data() + k * kFrames + done : out.data() + done * channels + k;
            d.render(s, p.lt.data() + done, p.rt.data() + done, xs.data() + done, ys.data() + done, uint32_t(n), at,
                     c.planar ? 1 : channels);
            done += uint32_t(n);
        }
        test::OutputHash h;
        h.add(out.data(), out.size());
        EXPECT_EQ(h.value, c.hash) << c.layout << (c.planar ? " planar" : "") << " (seed " << kSeed << "): 0x"
                                   << std::hex << h.value;
    }
}

}  // namespace
}  // namespace corv
