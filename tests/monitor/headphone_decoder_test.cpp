#include "monitor/headphone_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "engine/numeric_constants.h"
#include "engine/real_fft.h"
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

// The pink filter's noise, or speech-like syllables (the noise through a band
// pass about 1 kHz, 150 ms on and 100 ms off), scaled to an RMS of `rms`.
std::vector<float> material(uint32_t seed, size_t n, double rms, bool syllables = false) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, 1.0);
    std::vector<float> out(n);
    double b0 = 0, b1 = 0, b2 = 0, z1 = 0, z2 = 0, e = 0;
    const double w = 2 * kPi * 1000 / kRateHz, alpha = std::sin(w) / 1.4, a0 = 1 + alpha;
    for (size_t i = 0; i < n; ++i) {
        const double x = d(gen);
        double v;
        if (syllables) {
            const double y = alpha / a0 * x + z1;
            z1 = 2 * std::cos(w) / a0 * y + z2;
            z2 = -alpha / a0 * x - (1 - alpha) / a0 * y;
            const size_t at = i % 12000;
            v = at < 7200 ? y * std::pow(std::sin(kPi * double(at) / 7200), 2) : 0;
        } else {
            b0 = 0.99765 * b0 + x * 0.0990460;
            b1 = 0.96300 * b1 + x * 0.2965164;
            b2 = 0.57000 * b2 + x * 1.0526913;
            v = b0 + b1 + b2 + x * 0.1848;
        }
        out[i] = float(v);
        e += v * v;
    }
    const double g = rms / std::sqrt(e / double(n));
    for (float& v : out) v = float(v * g);
    return out;
}

// The panner's encode of a mix: each part at its place, their pairs added.
struct Placed {
    std::vector<float> source;
    int16_t x, y;
};
Pair encodeMix(const std::vector<Placed>& parts) {
    const size_t n = parts.front().source.size();
    Pair mix{std::vector<float>(n), std::vector<float>(n)};
    for (const Placed& part : parts) {
        StreamEncoder e;
        EXPECT_TRUE(openStream(e, static_cast<int32_t>(kRateHz)));
        StreamSettings s;
        s.x = part.x;
        s.y = part.y;
        std::vector<float> lt(n), rt(n);
        renderStream(e, s, part.source.data(), part.source.data(), lt.data(), rt.data(), n);
        for (size_t i = 0; i < n; ++i) mix.lt[i] += lt[i], mix.rt[i] += rt[i];
    }
    return mix;
}

// The headroom rule: the set equalised so that the fronts' power response,
// both ears summed and averaged over the fronts, is one from 100 Hz to 16 kHz.
// Read back from the equalised responses, every third of an octave from
// 125 Hz to 12.5 kHz within 1.2 dB of one (the filter follows a third-octave
// mean; the default set's fronts have notches narrower than that): Debian's
// default set, and a made one 18 dB hot and dull (each response a one-pole
// low pass, 15 dB down at 10 kHz, its left ear 6 dB over its right).
TEST(HeadphoneEqualiser, TheFrontsAreHeardFlatWhateverTheSet) {
    const auto directions = SpeakerMonitor::directionsHeard(maskOf(layoutCalled("5.1").speakers));
    SofaFilters dull;
    for (size_t s = 0; s < directions.size(); ++s) {
        EarFilters ears;
        for (std::vector<float>* ear : {&ears.left, &ears.right}) {
            const double gain = std::pow(10, 18 / 20.0) * (ear == &ears.left ? 1.41 : 0.71), pole = 0.8;
            for (size_t i = 0; i < 200; ++i) ear->push_back(float(gain * (1 - pole) * std::pow(pole, double(i))));
        }
        dull.speakers.push_back(ears);
    }
    dull.filterFrames = 200;
    struct Case {
        const char* what;
        SofaFilters set;
    };
    std::vector<Case> cases = {{"a made set, hot and dull", dull}};
    if (std::ifstream(kDefaultSofaPath)) cases.push_back({"the default set", loadSofaFilters(kDefaultSofaPath, kRateHz, directions)});
    for (const Case& c : cases) {
        ASSERT_EQ(c.set.error, SofaError::none) << c.what;
        const std::vector<float> eq = SpeakerMonitor::frontEqualiser(c.set, directions);
        const int32_t n = 16384;
        RealFft fft(n);
        std::vector<float> time(n), spectrum(2 * size_t(fft.bins()));
        std::vector<double> power(size_t(fft.bins()));
        int fronts = 0;
        for (size_t s = 0; s < directions.size(); ++s) {
            if (std::fabs(directions[s].azimuthDeg) > 30.5) continue;
            ++fronts;
            for (const std::vector<float>* ear : {&c.set.speakers[s].left, &c.set.speakers[s].right}) {
                std::fill(time.begin(), time.end(), 0.0f);
                for (size_t i = 0; i < ear->size(); ++i)
                    for (size_t j = 0; j < eq.size(); ++j) time[i + j] += (*ear)[i] * eq[j];
                fft.forward(time.data(), spectrum.data());
                for (size_t k = 0; k < power.size(); ++k)
                    power[k] += double(spectrum[2 * k]) * spectrum[2 * k] + double(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
            }
        }
        ASSERT_EQ(fronts, 3) << c.what;
        for (double hz = 125; hz <= 12600; hz *= std::pow(2.0, 1.0 / 3)) {
            double sum = 0;
            int bins = 0;
            for (size_t k = 1; k < power.size(); ++k) {
                const double f = double(k) * kRateHz / n;
                if (f >= hz * std::pow(2.0, -1.0 / 6) && f < hz * std::pow(2.0, 1.0 / 6)) sum += power[k] / fronts, ++bins;
            }
            EXPECT_NEAR(10 * std::log10(sum / bins), 0.0, 1.2) << c.what << ", " << hz << " Hz";
        }
    }
}

// The rule heard: the ears' loudness against the pair's, each pair scaled to
// peak at -1 dBFS, through Debian's default set (the tool's 5.1). Pink noise
// at single places spreads by what the set's responses differ by direction
// (-1.2 to -0.4 LU here: the centre the darkest of the fronts at 2-8 kHz; all
// a little under, the set holding no measurement under 100 Hz); the
// programmes (dialogue, ambience, the film mix) within 1 LU (-0.9 to +0.1
// here); and no ear sample reaches full scale.
TEST_F(HeadphoneDecoderTest, EarsAsLoudAsThePairAndUnderFullScale) {
    const size_t n = 96000, from = 9600;
    const double dialogue = std::pow(10, -20 / 20.0), music = std::pow(10, -26 / 20.0), ambience = std::pow(10, -30 / 20.0);
    const std::vector<float> common = material(11, n, 1), ml = material(12, n, 1), mr = material(13, n, 1);
    std::vector<float> fl(n), fr(n);
    for (size_t i = 0; i < n; ++i)
        fl[i] = float(music * (0.8 * common[i] + 0.6 * ml[i])), fr[i] = float(music * (0.8 * common[i] + 0.6 * mr[i]));
    const std::vector<float> pink = material(3, n, 0.1);
    struct Case {
        const char* what;
        Pair pair;
        double low, high;  // the ears less the pair, LU
    };
    const Case kCases[] = {
        {"pink at the centre", encodeMix({{pink, 255, 0}}), -1.4, 0.0},
        {"pink at the left", encodeMix({{pink, 0, 0}}), -1.4, 0.0},
        {"pink at the right", encodeMix({{pink, 511, 0}}), -1.4, 0.0},
        {"pink at the rear", encodeMix({{pink, 255, 255}}), -1.4, 0.0},
        {"pink halfway to the rear", encodeMix({{pink, 0, 127}}), -1.4, 0.0},
        {"dialogue at the centre", encodeMix({{material(14, n, dialogue, true), 255, 0}}), -1.0, 1.0},
        {"ambience: decorrelated Lt and Rt", Pair{material(16, n, 0.1), material(17, n, 0.1)}, -1.0, 1.0},
        {"film: dialogue, music, ambience",
         encodeMix({{material(14, n, dialogue, true), 255, 0}, {fl, 0, 0}, {fr, 511, 0}, {material(15, n, ambience), 255, 255}}),
         -1.0, 1.0},
    };
    for (const Case& c : kCases) {
        Pair p = c.pair;
        float peak = 0;
        for (const std::vector<float>* v : {&p.lt, &p.rt})
            for (float s : *v) peak = std::max(peak, std::fabs(s));
        const float scale = float(std::pow(10, -1 / 20.0)) / peak;
        for (std::vector<float>* v : {&p.lt, &p.rt})
            for (float& s : *v) s *= scale;
        HeadphoneDecoder::Opened opened =
            HeadphoneDecoder::open(kDefaultSofaPath, kRateHz, DecoderSettings{}, 256, MonitorTiming::aligned);
        ASSERT_TRUE(opened.decoder);
        std::vector<float> left(n), right(n);
        opened.decoder->process(p.lt.data(), p.rt.data(), left.data(), right.data(), n);
        const double off = loudnessLufs({&left, &right}, from) - loudnessLufs({&p.lt, &p.rt}, from);
        float earPeak = 0;
        for (const std::vector<float>* v : {&left, &right})
            for (float s : *v) earPeak = std::max(earPeak, std::fabs(s));
        std::printf("%s: the ears %+.2f LU against the pair, peak %.2f dBFS\n", c.what, off, 20 * std::log10(earPeak));
        EXPECT_GE(off, c.low) << c.what;
        EXPECT_LE(off, c.high) << c.what;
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
        {layoutCalled("4.0").speakers, 0, true, 256, MonitorTiming::lagging, 0xa7532f97c7a9e1fa},
        {layoutCalled("4.0").speakers, 0, false, 256, MonitorTiming::lagging, 0xab1b503296057801},
        {layoutCalled("5.1").speakers, 2, true, 256, MonitorTiming::lagging, 0xc2185868e87d7e4c},
        {layoutCalled("5.1").speakers, 2, true, 64, MonitorTiming::aligned, 0x4c0b3041bcf0ce3b},
        {layoutCalled("7.1").speakers, 3, true, 512, MonitorTiming::lagging, 0x5f090405d5fc4059},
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
