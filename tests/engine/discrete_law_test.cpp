#include "engine/decibels.h"
#include "engine/discrete_law.h"
#include "engine/lfe_send.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace corv;

namespace {

// The layouts the table says the law pans.
std::vector<DiscreteLayout> pannedLayouts() {
    std::vector<DiscreteLayout> v;
    for (const NamedLayout& l : kLayouts)
        if (l.uses & kPanned) v.push_back(discreteLayoutOf(l.speakers));
    return v;
}

// Each layout's gains in WAVE order (5.1: FL FR FC LFE BL BR; 7.1: FL FR FC LFE
// BL BR SL SR), from the law as docs/tool.md states it, worked out apart from
// the code (LFE 0: it is a send, not a share).
struct LawCase {
    int16_t x, y;
    double five1[6], seven1[8];
};

constexpr LawCase kLawCases[] = {
    // the four corners
    {0, 0, {0.996093750, 0.007812500, 0.007812500, 0, 0.007812500, 0}, {0.996093750, 0.007812500, 0.007812500, 0, 0, 0, 0.007812500, 0}},
    {511, 0, {0.007812500, 0.998046875, 0.007812500, 0, 0, 0.007812500}, {0.007812500, 0.998046875, 0.007812500, 0, 0, 0, 0, 0.007812500}},
    {0, 255, {0.007812500, 0.007812500, 0.007812500, 0, 0.998046875, 0}, {0.007812500, 0.007812500, 0.007812500, 0, 0.998046875, 0, 0, 0}},
    {511, 255, {0.007812500, 0.007812500, 0.007812500, 0, 0, 0.998046875}, {0.007812500, 0.007812500, 0.007812500, 0, 0, 0.998046875, 0, 0}},
    // front centre, rear centre
    {255, 0, {0.007812500, 0.007812500, 0.996093750, 0, 0.005524272, 0.005524272}, {0.007812500, 0.007812500, 0.996093750, 0, 0, 0, 0.005524272, 0.005524272}},
    {255, 255, {0.007812500, 0.007812500, 0.007812500, 0, 0.705725713, 0.705725713}, {0.007812500, 0.007812500, 0.007812500, 0, 0.705725713, 0.705725713, 0, 0}},
    // halfway points: along the front, down the sides, the centre, between
    {128, 0, {0.702880859, 0.007812500, 0.705810547, 0, 0.006761400, 0.003913902}, {0.702880859, 0.007812500, 0.705810547, 0, 0, 0, 0.006761400, 0.003913902}},
    {383, 0, {0.007812500, 0.705810547, 0.705810547, 0, 0.003906250, 0.006765823}, {0.007812500, 0.705810547, 0.705810547, 0, 0, 0, 0.003906250, 0.006765823}},
    {0, 128, {0.702880859, 0.007812500, 0.007812500, 0, 0.707031250, 0}, {0.702880859, 0.007812500, 0.007812500, 0, 0, 0, 0.707031250, 0}},
    {511, 128, {0.007812500, 0.704345703, 0.007812500, 0, 0, 0.707031250}, {0.007812500, 0.704345703, 0.007812500, 0, 0, 0, 0, 0.707031250}},
    {255, 128, {0.007812500, 0.007812500, 0.702880859, 0, 0.499946591, 0.499946591}, {0.007812500, 0.007812500, 0.702880859, 0, 0, 0, 0.499946591, 0.499946591}},
    {128, 128, {0.496093750, 0.007812500, 0.498046875, 0, 0.611906692, 0.354208115}, {0.496093750, 0.007812500, 0.498046875, 0, 0, 0, 0.611906692, 0.354208115}},
    {383, 192, {0.007812500, 0.350830078, 0.350830078, 0, 0.432983398, 0.749949245}, {0.007812500, 0.350830078, 0.350830078, 0, 0.307368510, 0.532377875, 0.304957739, 0.528202298}},
    {128, 64, {0.608398438, 0.007812500, 0.610839844, 0, 0.432729595, 0.250489716}, {0.608398438, 0.007812500, 0.610839844, 0, 0, 0, 0.432729595, 0.250489716}},
};

std::vector<float> gainsOf(const DiscreteLayout& layout, int16_t x, int16_t y) {
    const ChannelGains g = channelGainsAt(layout, DiscreteLevels{}, x, y);
    std::vector<float> out(size_t(layout.channels));
    for (int32_t c = 0; c < layout.channels; ++c) out[size_t(c)] = g.level[c] * g.gain[c];
    return out;
}

double panPower(int16_t x, int16_t y) {
    const PanGains p = computePanGains(x, y);
    return double(p.left) * p.left + double(p.center) * p.center + double(p.right) * p.right +
           double(p.surround) * p.surround;
}

double power(const std::vector<float>& g) {
    double sum = 0;
    for (float v : g) sum += double(v) * v;
    return sum;
}

// The law stated once more for the random positions: the pan law's fronts,
// its surround share by x (right share r) and, in 7.1, by y (back share b).
void expectLaw(int16_t x, int16_t y) {
    const PanGains p = computePanGains(x, y);
    const double r = x <= 255 ? x / 510.0 : 0.5 + (x - 255) / 512.0;
    const double b = y <= 128 ? 0.0 : (y - 128) / 127.0;
    const double s = p.surround;
    const std::vector<float> g40 = gainsOf(discreteLayoutOf(layoutCalled("4.0").speakers), x, y);
    const std::vector<float> g51 = gainsOf(discreteLayoutOf(layoutCalled("5.1").speakers), x, y);
    const std::vector<float> g71 = gainsOf(discreteLayoutOf(layoutCalled("7.1").speakers), x, y);
    const double e40[] = {p.left, p.right, p.center, s};
    const double e51[] = {p.left, p.right, p.center, 0, s * std::sqrt(1 - r), s * std::sqrt(r)};
    const double e71[] = {p.left, p.right, p.center, 0, s * std::sqrt((1 - r) * b), s * std::sqrt(r * b),
                          s * std::sqrt((1 - r) * (1 - b)), s * std::sqrt(r * (1 - b))};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g40[size_t(c)], float(e40[c])) << x << "," << y << " 4.0 channel " << c;
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(g51[size_t(c)], e51[c], 1e-6) << x << "," << y << " 5.1 channel " << c;
    for (int c = 0; c < 8; ++c) EXPECT_NEAR(g71[size_t(c)], e71[c], 1e-6) << x << "," << y << " 7.1 channel " << c;
}

}  // namespace

TEST(DiscreteLaw, TableOfPositionsInEveryLayout) {
    for (const LawCase& c : kLawCases) {
        const std::vector<float> g51 = gainsOf(discreteLayoutOf(layoutCalled("5.1").speakers), c.x, c.y);
        const std::vector<float> g71 = gainsOf(discreteLayoutOf(layoutCalled("7.1").speakers), c.x, c.y);
        const std::vector<float> g50 = gainsOf(discreteLayoutOf(layoutCalled("5.0").speakers), c.x, c.y);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(g51[size_t(k)], c.five1[k], 1e-6) << c.x << "," << c.y << " 5.1 " << k;
        for (int k = 0; k < 8; ++k) EXPECT_NEAR(g71[size_t(k)], c.seven1[k], 1e-6) << c.x << "," << c.y << " 7.1 " << k;
        // 5.0 is 5.1 without the LFE.
        const float e50[] = {g51[0], g51[1], g51[2], g51[4], g51[5]};
        for (int k = 0; k < 5; ++k) EXPECT_EQ(g50[size_t(k)], e50[k]) << c.x << "," << c.y << " 5.0 " << k;
        expectLaw(c.x, c.y);
    }
}

TEST(DiscreteLaw, SixteenRandomPositions) {
    std::mt19937 rng(19);  // the seed, for a replay
    for (int i = 0; i < 16; ++i) {
        const int16_t x = int16_t(rng() % 512), y = int16_t(rng() % 256);
        expectLaw(x, y);
    }
}

// The total power is the pan law's at every position of the field, in every
// layout, and no surround share is ever negative or above the pan law's.
TEST(DiscreteLaw, PowerIsThePanLawsEverywhere) {
    double worst = 0;
    for (int16_t y = 0; y <= 255; ++y)
        for (int16_t x = 0; x <= 511; ++x) {
            const double expected = panPower(x, y);
            for (const DiscreteLayout& layout : pannedLayouts()) {
                const double got = power(gainsOf(layout, x, y));
                worst = std::fmax(worst, std::fabs(got - expected));
                ASSERT_NEAR(got, expected, 1e-6) << speakerNames(layout.speakers) << " " << x << "," << y;
            }
        }
    RecordProperty("worstPowerError", std::to_string(worst));
}

// The law takes every layout the table says it pans, in the table's channel
// order, and refuses the rest: speakers it has no rule for, a front missing
// or twice.
TEST(DiscreteLaw, TakesTheLayoutsItPans) {
    using R = SpeakerRole;
    for (const NamedLayout& named : kLayouts) {
        const DiscreteLayout l = discreteLayoutOf(named.speakers);
        EXPECT_EQ(l.channels > 0, (named.uses & kPanned) != 0) << named.name;
        if (!l.channels) continue;
        EXPECT_EQ(l.channels, named.channels()) << named.name;
        EXPECT_EQ(l.lfeChannel(), named.speakers.channelOf(R::lfe)) << named.name;
    }
    const Feed k71[] = {Feed::left, Feed::right, Feed::centre, Feed::lfe,
                        Feed::surround2, Feed::surround3, Feed::surround0, Feed::surround1};
    const DiscreteLayout l71 = discreteLayoutOf(layoutCalled("7.1").speakers);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(l71.feed[c], k71[c]) << "7.1 channel " << c << ": sides then backs";
    EXPECT_EQ(l71.surrounds, 4);
    EXPECT_EQ(discreteLayoutOf(layoutCalled("4.0").speakers).surrounds, 1);
    constexpr SpeakerLayout kRefused[] = {speakersOf("FL FR FC SL SR BC"), speakersOf("FL FR FC FC BL BR"),
                                          speakersOf("FL FR BL BR"), speakersOf("FL FR FC LFE LFE BL BR"),
                                          speakersOf("FL FR FC BL")};
    for (const SpeakerLayout& s : kRefused) EXPECT_EQ(discreteLayoutOf(s).channels, 0) << speakerNames(s);
}

// The frames: 4.0's channels are the matrix encoder's L, R, C, S formula,
// levels included; interleaved and planar give the same bits; LFE untouched.
TEST(DiscreteLaw, FramesFollowTheChannelFormula) {
    constexpr uint32_t kFrames = 300;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> sample(-1.5f, 1.5f);
    std::vector<float> x(kFrames);
    std::vector<int16_t> xs(kFrames), ys(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        x[i] = sample(rng);
        xs[i] = int16_t((i / 7) * 37 % 512);  // runs of 7 frames at one position
        ys[i] = int16_t((i / 7) * 11 % 256);
    }
    DiscreteLevels levels;
    levels.left = 1.1f, levels.centre = 0.9f, levels.right = 0.8f, levels.surround = 1.3f;
    for (const DiscreteLayout& layout : pannedLayouts()) {
        const size_t n = size_t(layout.channels);
        std::vector<float> interleaved(kFrames * n, -7.0f), planar(kFrames * n, -7.0f);
        float* inter[kMaxDiscreteChannels];
        float* plane[kMaxDiscreteChannels];
        for (size_t c = 0; c < n; ++c) inter[c] = interleaved.data() + c, plane[c] = planar.data() + c * kFrames;
        renderDiscreteFrames(layout, levels, x.data(), xs.data(), ys.data(), kFrames, inter, n);
        renderDiscreteFrames(layout, levels, x.data(), xs.data(), ys.data(), kFrames, plane, 1);
        for (uint32_t i = 0; i < kFrames; ++i) {
            const ChannelGains g = channelGainsAt(layout, levels, xs[i], ys[i]);
            for (size_t c = 0; c < n; ++c) {
                const float want = int32_t(c) == layout.lfeChannel() ? -7.0f : float(double(x[i]) * g.level[c] * g.gain[c]);
                ASSERT_EQ(interleaved[i * n + c], want) << speakerNames(layout.speakers) << " frame " << i << " channel " << c;
                ASSERT_EQ(planar[c * kFrames + i], want) << speakerNames(layout.speakers) << " frame " << i << " channel " << c;
            }
        }
    }
    // 4.0 against the encoder's channel signals: L = x * gainL * g.left, ...
    const PanGains p = computePanGains(100, 200);
    const int16_t px[] = {100}, py[] = {200};
    const float in[] = {0.37f};
    float out[4];
    float* outs[] = {out, out + 1, out + 2, out + 3};
    renderDiscreteFrames(discreteLayoutOf(layoutCalled("4.0").speakers), levels, in, px, py, 1, outs, 4);
    EXPECT_EQ(out[0], float(double(in[0]) * levels.left * p.left));
    EXPECT_EQ(out[1], float(double(in[0]) * levels.right * p.right));
    EXPECT_EQ(out[2], float(double(in[0]) * levels.centre * p.center));
    EXPECT_EQ(out[3], float(double(in[0]) * levels.surround * p.surround));
}

TEST(LfeSend, DecibelsToGain) {
    for (double db : {-40.0, -20.0, -10.0, -6.0, -3.0, -0.5, 0.0, 0.01, 3.0, 6.0, 10.0})
        EXPECT_NEAR(decibelsToGain(db), std::pow(10.0, db / 20.0), 1e-13 * std::pow(10.0, db / 20.0)) << db;
}

// The response of the 120 Hz low-pass at the rates hosts use: the send level
// at DC, -3 dB at the cutoff, the 24 dB per octave of a 4th order above it.
TEST(LfeSend, LowPassAt120Hz) {
    struct Point { double hz, db, tolerance; };
    constexpr Point kPoints[] = {{20, 0.0, 0.01}, {120, -3.01, 0.05}, {240, -24.1, 0.3}, {480, -48.2, 0.6},
                                 {1000, -73.6, 1.0}};
    for (int32_t rate : {8000, 44100, 48000, 96000, 192000}) {
        for (const Point& p : kPoints) {
            if (p.hz * 2 >= rate / 4) continue;
            LfeSend send;
            ASSERT_TRUE(send.open(rate, -6.0));
            const uint32_t frames = uint32_t(rate);  // 1 s: settled after the first half
            std::vector<float> in(frames), out(frames);
            for (uint32_t i = 0; i < frames; ++i) in[i] = float(std::sin(2 * 3.14159265358979323846 * p.hz * i / rate));
            send.run(in.data(), frames, out.data(), 1);
            double inPower = 0, outPower = 0;
            for (uint32_t i = frames / 2; i < frames; ++i) inPower += double(in[i]) * in[i], outPower += double(out[i]) * out[i];
            const double db = 10 * std::log10(outPower / inPower) + 6.0;  // the send's -6 dB back
            EXPECT_NEAR(db, p.db, p.tolerance) << rate << " Hz rate, " << p.hz << " Hz";
        }
    }
    LfeSend slow;
    EXPECT_FALSE(slow.open(2000, 0.0));
}

// Silence after sound decays to exact zeros (no subnormal tail), and clear()
// forgets the history.
TEST(LfeSend, DecaysToZeroAndClears) {
    LfeSend send;
    ASSERT_TRUE(send.open(48000, 0.0));
    std::vector<float> in(48000, 0.0f), out(48000);
    in[0] = 1.0f;
    send.run(in.data(), 48000, out.data(), 1);
    EXPECT_NE(out[10], 0.0f);
    in[0] = 0.0f;
    send.run(in.data(), 48000, out.data(), 1);
    for (uint32_t i = 47000; i < 48000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    in[0] = 1.0f;
    std::vector<float> again(64), first(64);
    send.clear();
    send.run(in.data(), 64, again.data(), 1);
    LfeSend fresh;
    fresh.open(48000, 0.0);
    fresh.run(in.data(), 64, first.data(), 1);
    EXPECT_EQ(again, first);
}
