#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "core/settings_block.h"
#include "engine/full_encoder.h"
#include "engine/high_rate_sets.h"
#include "engine/simple_encoder.h"
#include "engine/strided_encoder.h"
#include "tests/engine/tone_fit.h"

using namespace corv;
using namespace corv::test;

namespace {

TEST(HighRateSets, StrideBringsTheRateIntoTheFortyFourKClass) {
    struct Case { int32_t rate, stride; };
    constexpr Case kCases[] = {{60001, 2}, {88200, 2}, {96000, 2}, {100000, 3}, {120000, 3},
                               {150000, 4}, {176400, 4}, {192000, 4}, {199999, 4}};
    for (const Case& c : kCases) {
        HighRateSet set;
        ASSERT_TRUE(highRateSetFor(c.rate, set)) << c.rate;
        EXPECT_EQ(set.stride, c.stride) << c.rate;
        EXPECT_EQ(set.base, &kCoefficients44k) << c.rate;
        for (const std::vector<double>& stage : set.image.stage) {
            if (!stage.empty()) {
                EXPECT_EQ(stage.size() % 2, 1u) << c.rate;
            }
        }
    }
    HighRateSet set;
    for (int32_t rate : {48000, 50000, 60000, 200000, 384000}) EXPECT_FALSE(highRateSetFor(rate, set)) << rate;
}

// Which path of the encoder a probe drives, and with which of the 44k set's
// surround bands (the others zeroed), so each filter is measured on its own.
enum class Path { front, low, mid, high, simple };

CoefficientSet onlyBand(Path p) {
    CoefficientSet s = kCoefficients44k;
    for (int32_t k = 0; k < 32; ++k) {
        if (p != Path::low) s.lowTaps[k] = 0;
        if (p != Path::mid) s.midTaps[k] = 0;
        if (p != Path::high) s.highTaps[k] = 0;
    }
    return s;
}

constexpr float kUnity[6] = {1, 1, 1, 1, 1, 1};
constexpr PanGains kFrontLeft = {1, 0, 0, 0}, kSurround = {0, 0, 0, 1};

// The block encoders at the base rate: the response the high-rate set must keep.
struct BaseProbe {
    explicit BaseProbe(Path p) : path(p), set(onlyBand(p)) {
        ctx.block = block.data();
        ctx.coefficients = &set;
    }
    float operator()(float x) {
        if (path == Path::simple) {
            const EncodedPair o = encodeSimpleFrame(x, kSurround, set.simpleTaps,
                                                    block.data() + block::delayLineOffset(0), ctx.ringIndex);
            return float(o.rt);
        }
        const EncodedPair o = encodeFullFrame(x, path == Path::front ? kFrontLeft : kSurround, ctx);
        return float(path == Path::front ? o.lt : o.rt);
    }
    Path path;
    CoefficientSet set;
    std::vector<uint8_t> block = std::vector<uint8_t>(kSettingsBlockBytes, 0);
    EncoderContext ctx;
};

struct HighProbe {
    HighProbe(Path p, const HighRateSet& h) : path(p), set(onlyBand(p)) {
        encoder.open(set, h.stride, h.image, nullptr);
    }
    float operator()(float x) {
        const ChannelFrame ch = path == Path::front ? ChannelFrame{x, 0, 0, 0} : ChannelFrame{0, 0, 0, x};
        const EncodedPair o = path == Path::simple ? encoder.simpleFrame(ch) : encoder.fullFrame(ch, kUnity, false);
        return float(path == Path::front ? o.lt : o.rt);
    }
    Path path;
    CoefficientSet set;
    StridedEncoder encoder;
};

std::complex<double> response(const Tone& t) { return std::polar(t.gain, t.phase); }

}  // namespace

// Every filter of the high-rate sets, run by the encoder at the high rate,
// against the same filter of the 44k set at the base rate: up to 0.4535 of the
// base rate (20 kHz at 44.1 kHz), with the image filter's delay taken out, the
// complex responses differ by at most kImagePassRipple of full scale (so the
// magnitude within that, and the phase within that over the magnitude).
TEST(HighRateSets, EveryFilterKeepsTheFortyFourKResponseUpToTwentyKilohertz) {
    for (int32_t rate : {88200, 96000, 176400, 192000}) {
        HighRateSet h;
        ASSERT_TRUE(highRateSetFor(rate, h));
        const int32_t baseRate = int32_t(h.baseRateHz);
        const double delayFrames = double(h.image.delayFrames());
        for (Path p : {Path::front, Path::low, Path::mid, Path::high, Path::simple}) {
            for (double f = 20.0; f <= kImagePassEdge * baseRate; f *= 1.6) {
                BaseProbe base(p);
                HighProbe high(p, h);
                const Tone b = measureTone(std::ref(base), f, baseRate, 0.05, 0.1);
                Tone t = measureTone(std::ref(high), f, rate, 0.05, 0.1);
                t.phase += 2.0 * kPi * f / rate * delayFrames;
                EXPECT_LT(std::abs(response(t) - response(b)), kImagePassRipple)
                    << rate << " Hz, path " << int(p) << ", " << f << " Hz: gain " << t.gain << " vs " << b.gain;
            }
        }
    }
}

// Above the base rate's band the images of the spread taps are gone: the
// surround bands' passbands would come back around the base rate without the
// image filter.
TEST(HighRateSets, ImagesAboveTheBaseBandAreRemoved) {
    for (int32_t rate : {88200, 192000}) {
        HighRateSet h;
        ASSERT_TRUE(highRateSetFor(rate, h));
        for (double f : {0.5465 * h.baseRateHz, h.baseRateHz - 5000.0, h.baseRateHz - 1000.0, h.baseRateHz + 2000.0}) {
            if (f >= 0.5 * rate) continue;
            for (Path p : {Path::front, Path::low, Path::mid, Path::high}) {
                HighProbe high(p, h);
                const Tone t = measureTone(std::ref(high), f, rate, 0.02, 0.05);
                EXPECT_LT(t.gain, 0.0012) << rate << " Hz, path " << int(p) << ", " << f << " Hz";
            }
        }
    }
}

// With stride 1 and no image filter the object encoder gives the block
// encoder's numbers, so the two cannot drift apart.
TEST(HighRateSets, StrideOneIsTheBlockEncoder) {
    std::vector<uint8_t> block(kSettingsBlockBytes, 0);
    EncoderContext ctx;
    ctx.block = block.data();
    ctx.coefficients = &kCoefficients44k;
    StridedEncoder strided;
    strided.open(kCoefficients44k, 1, {}, nullptr);
    for (int32_t n = 0; n < 500; ++n) {
        const float x = float(std::sin(0.37 * n) * 0.8);
        const PanGains g = computePanGains(int16_t(n % 512), int16_t((n * 7) % 256));
        const EncodedPair a = encodeFullFrame(x, g, ctx);
        const EncodedPair b = strided.fullFrame(panChannels(x, g, kUnity), kUnity, false);
        ASSERT_EQ(a.lt, b.lt) << n;
        ASSERT_EQ(a.rt, b.rt) << n;
    }
    std::vector<uint8_t> simpleBlock(kSettingsBlockBytes, 0);
    int32_t ring = 0;
    strided.open(kCoefficients44k, 1, {}, nullptr);
    for (int32_t n = 0; n < 100; ++n) {
        const float x = float(std::cos(0.21 * n) * 0.9);
        const PanGains g = computePanGains(int16_t((n * 5) % 512), int16_t((n * 3) % 256));
        const EncodedPair a = encodeSimpleFrame(x, g, kCoefficients44k.simpleTaps,
                                                simpleBlock.data() + block::delayLineOffset(0), ring);
        const EncodedPair b = strided.simpleFrame(panChannels(x, g, kUnity));
        ASSERT_EQ(a.lt, b.lt) << n;
        ASSERT_EQ(a.rt, b.rt) << n;
    }
}
