// The loudness meter weighs each channel by where its speaker stands: the
// same tone reads the same in any front speaker, +1.5 dB in a surround between
// 60 and 120 degrees, the same again in 7.1's backs and in a back centre, and
// not at all in the LFE. The level itself is libebur128's: a 1 kHz sine at
// -23 dBFS in both channels of a pair reads -23 LUFS (EBU Tech 3341's first case).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/loudness_meter.h"
#include "core/wave_speakers.h"

namespace corv {
namespace {

constexpr uint32_t kRateHz = 48000;
constexpr uint32_t k51 = kSpeakerFL | kSpeakerFR | kSpeakerFC | kSpeakerLFE | kSpeakerBL | kSpeakerBR;
constexpr uint32_t k71 = k51 | kSpeakerSL | kSpeakerSR;
constexpr uint32_t k40 = kSpeakerFL | kSpeakerFR | kSpeakerFC | kSpeakerBC;
constexpr uint32_t k61 = kSpeakerFL | kSpeakerFR | kSpeakerFC | kSpeakerLFE | kSpeakerBC | kSpeakerSL | kSpeakerSR;

// 5 s of a 1 kHz sine at `dbfs` in the channels of `on`, silence elsewhere.
Loudness measure(uint32_t channels, uint32_t mask, const std::vector<uint32_t>& on, double dbfs) {
    LoudnessMeter meter(channels, kRateHz, mask);
    EXPECT_TRUE(meter.ok());
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    std::vector<float> frames(size_t(channels) * kRateHz);
    for (int second = 0; second < 5; ++second) {
        for (uint32_t n = 0; n < kRateHz; ++n)
            for (uint32_t c : on)
                frames[size_t(n) * channels + c] = float(amplitude * std::sin(2 * M_PI * 1000.0 * n / kRateHz));
        meter.addFloats(frames.data(), kRateHz);
    }
    return meter.result();
}

TEST(LoudnessMeter, AStereoSineAtMinus23DbfsReadsMinus23Lufs) {
    const Loudness l = measure(2, kSpeakerFL | kSpeakerFR, {0, 1}, -23.0);
    EXPECT_NEAR(l.integratedLufs, -23.0, 0.1);
    EXPECT_NEAR(l.rangeLu, 0.0, 0.1);
    EXPECT_NEAR(l.truePeakDbtp, -23.0, 0.1);
}

struct WeightCase {
    const char* what;
    uint32_t channels, mask, channel;
    double overFrontDb;  // the tone's loudness in that channel over the same tone in FL
};

constexpr WeightCase kWeights[] = {
    {"5.1 FC", 6, k51, 2, 0.0},
    {"5.1 BL (a surround at 110 degrees)", 6, k51, 4, 1.5},
    {"5.1 BR", 6, k51, 5, 1.5},
    {"7.1 BL (a back, behind 120 degrees)", 8, k71, 4, 0.0},
    {"7.1 SL (a side)", 8, k71, 6, 1.5},
    {"7.1 SR", 8, k71, 7, 1.5},
    {"4.0 BC", 4, k40, 3, 0.0},
    {"6.1 SL", 7, k61, 5, 1.5},
    {"6 channels without a mask: 5.1's BL", 6, 0, 4, 1.5},
};

TEST(LoudnessMeter, EachSpeakerWeighsAsItsPlaceSays) {
    for (const WeightCase& c : kWeights) {
        const double front = measure(c.channels, c.mask, {0}, -20.0).integratedLufs;
        const double there = measure(c.channels, c.mask, {c.channel}, -20.0).integratedLufs;
        // BS.1770's surround weight is 1.41, +1.49 dB.
        EXPECT_NEAR(there - front, c.overFrontDb, 0.02) << c.what;
    }
}

TEST(LoudnessMeter, TheLfeIsLeftOut) {
    const Loudness l = measure(6, k51, {3}, -10.0);
    EXPECT_FALSE(std::isfinite(l.integratedLufs)) << l.integratedLufs;  // nothing above the gate
    EXPECT_NEAR(l.truePeakDbtp, -10.0, 0.1);                           // its peak still counts
}

}  // namespace
}  // namespace corv
