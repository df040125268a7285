#include "monitor/headphone_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "render/stream_render.h"
#include "tests/support/output_hash.h"

namespace corv {
namespace {

constexpr double kRateHz = 48000.0;

// One second of noise panned to (x, y) by the full encoder: the pair a
// decoder receives.
struct Pair {
    std::vector<float> lt, rt;
};

// pink: the noise through a three-pole pink filter (about -3 dB per octave
// from 20 Hz to 20 kHz), as a programme's spectrum falls.
Pair encodeAt(int16_t x, int16_t y, bool pink = false, uint32_t n = 48000) {
    std::mt19937 gen(3);
    std::normal_distribution<float> d(0.0f, 0.1f);
    std::vector<float> in(n);
    double b0 = 0, b1 = 0, b2 = 0;
    for (float& v : in) {
        const double w = d(gen);
        if (!pink) {
            v = float(w);
            continue;
        }
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        v = float((b0 + b1 + b2 + w * 0.1848) * 0.25);
    }
    StreamEncoder e;
    EXPECT_TRUE(openStream(e, static_cast<int32_t>(kRateHz)));
    StreamSettings s;
    s.x = x;
    s.y = y;
    Pair p{std::vector<float>(n), std::vector<float>(n)};
    renderStream(e, s, in.data(), in.data(), p.lt.data(), p.rt.data(), n);
    return p;
}

struct Ears {
    double leftDb, rightDb, delayMs;
};

Ears listen(const Pair& pair, SpeakerLayout layout) {
    DecoderSettings settings;
    settings.speakers = layout;
    HeadphoneDecoder::Opened opened = HeadphoneDecoder::open(kDefaultSofaPath, kRateHz, settings, 256);
    EXPECT_TRUE(opened.decoder);
    if (!opened.decoder) return {};
    const size_t n = pair.lt.size();
    std::vector<float> left(n), right(n);
    opened.decoder->process(pair.lt.data(), pair.rt.data(), left.data(), right.data(), n);
    // Skip the first 0.1 s: the steering settles and the convolution fills.
    const size_t from = 4800;
    double el = 0, er = 0;
    for (size_t i = from; i < n; ++i) el += left[i] * left[i], er += right[i] * right[i];
    const int maxLag = 48;
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = from; i + maxLag < n; ++i) sum += left[i] * right[i + lag];
        if (sum > bestSum) bestSum = sum, best = lag;
    }
    return {10 * std::log10(el), 10 * std::log10(er), best / kRateHz * 1000.0};
}

// BS.1770's loudness of channels (its two filters at 48 kHz, the channels'
// weighted powers summed, no gate: the signals here are steady), in LUFS.
double loudnessLufs(const std::vector<const std::vector<float>*>& channels, size_t from) {
    double sum = 0;
    for (const std::vector<float>* c : channels) {
        double s1 = 0, s2 = 0, h1 = 0, h2 = 0, e = 0;
        for (size_t i = 0; i < c->size(); ++i) {
            const double x = (*c)[i];
            const double y = 1.53512485958697 * x + s1;
            s1 = -2.69169618940638 * x + 1.69065929318241 * y + s2;
            s2 = 1.19839281085285 * x - 0.73248077421585 * y;
            const double z = y + h1;
            h1 = -2.0 * y + 1.99004745483398 * z + h2;
            h2 = y - 0.99007225036621 * z;
            if (i >= from) e += z * z;
        }
        sum += e / double(c->size() - from);
    }
    return -0.691 + 10 * std::log10(sum);
}

class HeadphoneDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::ifstream(kDefaultSofaPath)) GTEST_SKIP() << "no " << kDefaultSofaPath;
    }
};

// The headroom rule: the ears about as loud as the pair (pink noise at the
// centre +0.6 LU, the left and the right +1.1, the rear +0.2, halfway to the
// rear on the left -1.2, measured with Debian's default set), and a pair that
// peaks at -1 dBFS keeps every ear sample under full scale (3 dB under it
// here) wherever it is panned.
TEST_F(HeadphoneDecoderTest, EarsAsLoudAsThePairAndUnderFullScale) {
    struct Case { const char* what; int16_t x, y; };
    const Case kCases[] = {{"centre", 255, 0}, {"left", 0, 0}, {"right", 511, 0}, {"rear", 255, 255}, {"L|S", 0, 127}};
    for (const Case& c : kCases) {
        Pair p = encodeAt(c.x, c.y, true, 96000);
        float peak = 0;
        for (const std::vector<float>* v : {&p.lt, &p.rt})
            for (float s : *v) peak = std::max(peak, std::fabs(s));
        const float scale = float(std::pow(10, -1 / 20.0)) / peak;
        for (std::vector<float>* v : {&p.lt, &p.rt})
            for (float& s : *v) s *= scale;
        DecoderSettings settings;
        HeadphoneDecoder::Opened opened =
            HeadphoneDecoder::open(kDefaultSofaPath, kRateHz, settings, 256, MonitorTiming::aligned);
        ASSERT_TRUE(opened.decoder);
        std::vector<float> left(p.lt.size()), right(p.lt.size());
        opened.decoder->process(p.lt.data(), p.rt.data(), left.data(), right.data(), p.lt.size());
        const double pair = loudnessLufs({&p.lt, &p.rt}, 9600), ears = loudnessLufs({&left, &right}, 9600);
        float earPeak = 0;
        for (const std::vector<float>* v : {&left, &right})
            for (float s : *v) earPeak = std::max(earPeak, std::fabs(s));
        EXPECT_NEAR(ears, pair, 1.3) << c.what;
        EXPECT_LT(earPeak, 1.0f) << c.what;
    }
}

TEST_F(HeadphoneDecoderTest, DecodedSourcesAreHeardFromWhereTheyWerePanned) {
    for (const SpeakerLayout& layout : {layoutCalled("4.0").speakers, layoutCalled("5.1").speakers, layoutCalled("7.1").speakers}) {
        const char* name = layoutOfSpeakers(layout)->name;
        const Ears left = listen(encodeAt(0, 0), layout);
        const Ears right = listen(encodeAt(511, 0), layout);
        const Ears centre = listen(encodeAt(255, 0), layout);
        const Ears rear = listen(encodeAt(255, 255), layout);
        EXPECT_GE(left.leftDb - left.rightDb, 6.0) << name;
        EXPECT_GE(right.rightDb - right.leftDb, 6.0) << name;
        EXPECT_LE(std::fabs(centre.leftDb - centre.rightDb), 1.0) << name;
        // Straight behind: both ears at once (x = 255 is half a step left of the
        // middle, which the steering of the rear pairs hears as a trace of left).
        EXPECT_LE(std::fabs(rear.delayMs), 0.1) << name;
        EXPECT_LE(std::fabs(rear.leftDb - rear.rightDb), 2.0) << name;
        std::printf("%s: left %.1f dB over the right ear (%.2f ms), right %.1f, centre %.2f, rear %.2f dB (%.2f ms)\n",
                    name, left.leftDb - left.rightDb, left.delayMs, right.rightDb - right.leftDb,
                    centre.leftDb - centre.rightDb, rear.leftDb - rear.rightDb, rear.delayMs);
        EXPECT_GT(left.delayMs, 0.1) << name << ": the left ear hears a left source first";
    }
}

TEST_F(HeadphoneDecoderTest, BadPairsGiveFiniteEarsAndInPlaceEqualsApart) {
    DecoderSettings settings;
    HeadphoneDecoder::Opened a = HeadphoneDecoder::open(kDefaultSofaPath, kRateHz, settings, 256);
    HeadphoneDecoder::Opened b = HeadphoneDecoder::open(kDefaultSofaPath, kRateHz, settings, 256);
    ASSERT_TRUE(a.decoder && b.decoder);
    const size_t n = 4000;
    std::vector<float> lt(n), rt(n);
    for (size_t i = 0; i < n; ++i) {
        const bool high = (i / 50) % 2 == 0;  // a full-scale square, then worse
        lt[i] = high ? 1.0f : -1.0f;
        rt[i] = i < 1000 ? lt[i] : i < 2000 ? 0.25f : std::numeric_limits<float>::quiet_NaN();
    }
    lt[3000] = std::numeric_limits<float>::infinity();
    std::vector<float> left(n), right(n);
    a.decoder->process(lt.data(), rt.data(), left.data(), right.data(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
    std::vector<float> l2 = lt, r2 = rt;
    b.decoder->process(l2.data(), r2.data(), l2.data(), r2.data(), n);
    EXPECT_EQ(l2, left);
    EXPECT_EQ(r2, right);
}

TEST(HeadphoneDecoderOpen, AMissingSetIsAnErrorValue) {
    HeadphoneDecoder::Opened opened = HeadphoneDecoder::open("/nonexistent.sofa", kRateHz, DecoderSettings{}, 256);
    EXPECT_EQ(opened.error, SofaError::missing);
    EXPECT_FALSE(opened.decoder);
}

// The monitor's ears pinned bit for bit: the seeded programme decoded to each
// layout and heard through a seeded set of responses, lagging and aligned,
// in seeded call sizes. The transforms are the engine's own, in a fixed
// order of single-precision sums: the same bits on every x86-64.
TEST(HeadphoneDecoderBits, SeededProgrammeKeepsItsBits) {
    struct Case {
        SpeakerLayout layout;
        uint64_t setSeed;  // the responses' seed, after the case's own
        bool active;
        int32_t blockFrames;
        MonitorTiming timing;
        uint64_t hash;
    };
    const Case kCases[] = {
        {layoutCalled("4.0").speakers, 0, true, 256, MonitorTiming::lagging, 0x10a419edc6ea253f},
        {layoutCalled("4.0").speakers, 0, false, 256, MonitorTiming::lagging, 0xeec7ad4e0aed7420},
        {layoutCalled("5.1").speakers, 2, true, 256, MonitorTiming::lagging, 0x254d1548df92de5f},
        {layoutCalled("5.1").speakers, 2, true, 64, MonitorTiming::aligned, 0xc2f3b692c09bdda7},
        {layoutCalled("7.1").speakers, 3, true, 512, MonitorTiming::lagging, 0x002ab671dfa0421d},
    };
    constexpr uint64_t kSeed = 27;
    constexpr size_t kFrames = 48000;
    const test::Programme p = test::seededProgramme(kSeed, kFrames);
    for (const Case& c : kCases) {
        DecoderSettings settings;
        settings.speakers = c.layout, settings.active = c.active;
        // Decaying noise of a few hundred taps per ear, a set of the layout's size.
        test::Random r(kSeed + c.setSeed);
        SofaFilters set;
        for (size_t k = 0; k < SpeakerMonitor::directionsHeard(maskOf(c.layout)).size(); ++k) {
            EarFilters ears;
            for (std::vector<float>* ear : {&ears.left, &ears.right}) {
                ear->resize(size_t(100 + r.below(300)));
                float envelope = 0.5f;
                for (float& tap : *ear) tap = envelope * r.uniform(-1, 1), envelope *= 0.985f;
                set.filterFrames = std::max(set.filterFrames, int32_t(ear->size()));
            }
            set.speakers.push_back(ears);
        }
        std::unique_ptr<HeadphoneDecoder> monitor =
            HeadphoneDecoder::make(set, kRateHz, settings, c.blockFrames, c.timing, DecoderCore::lowLatency);
        ASSERT_TRUE(monitor);
        std::vector<float> left(kFrames), right(kFrames);
        size_t done = 0;
        for (size_t n : test::seededCallSizes(kSeed, kFrames)) {
            monitor->process(p.lt.data() + done, p.rt.data() + done, left.data() + done, right.data() + done, n);
            done += n;
        }
        test::OutputHash h;
        h.add(left.data(), kFrames);
        h.add(right.data(), kFrames);
        EXPECT_EQ(h.value, c.hash) << layoutOfSpeakers(c.layout)->name << (c.active ? " active" : " passive")
                                   << " block " << c.blockFrames << " (seed " << kSeed << "): 0x" << std::hex
                                   << h.value;
    }
}

}  // namespace
}  // namespace corv
