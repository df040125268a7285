#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/settings_block.h"
#include "engine/coefficient_sets.h"
#include "engine/high_rate_sets.h"
#include "engine/quadrature_network.h"
#include "engine/strided_encoder.h"
#include "engine/wideband_encoder.h"
#include "tests/engine/tone_fit.h"

using namespace corv;
using namespace corv::test;

namespace {

// One rate of every class, and the high rates.
constexpr int32_t kRates[] = {11025, 12000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// Where the network must hold 90 degrees: 100 Hz to 7 kHz, or to 0.4 of the
// rate where that is lower.
std::vector<double> bandFrequencies(int32_t rateHz) {
    const double top = std::min(7000.0, 0.4 * rateHz);
    std::vector<double> f;
    for (double x = 100.0; x < top; x *= 1.25) f.push_back(x);
    f.push_back(top);
    return f;
}

// The wideband encoder from silence, fed one channel: the left (output Lt) or
// the surround (output Rt, where it enters with a plus sign).
struct WidebandProbe {
    WidebandProbe(const CoefficientSet& set, const WidebandNetwork& net, bool surround, int32_t stride = 1,
                  const ImageFilter& image = {})
        : surround(surround) {
        encoder.open(set, stride, image, &net);
    }
    float operator()(float x) {
        const ChannelFrame ch = surround ? ChannelFrame{0, 0, 0, x} : ChannelFrame{x, 0, 0, 0};
        const EncodedPair out = encoder.fullFrame(ch, kUnity, true);
        return float(surround ? out.rt : out.lt);
    }
    static constexpr float kUnity[6] = {1, 1, 1, 1, 1, 1};
    bool surround;
    StridedEncoder encoder;
};

}  // namespace

// The two chains alone, driven by sines: the surround chain lags the front
// chain by 90 degrees within a degree over the band, at every rate.
TEST(QuadratureNetwork, ChainsDifferByNinetyDegreesAcrossTheBand) {
    for (int32_t rate : kRates) {
        const QuadratureNetwork net = designQuadratureNetwork(rate);
        ASSERT_GT(net.front.sectionCount, 0) << rate;
        for (double f : bandFrequencies(rate)) {
            AllPassChainState front, surround;
            const Tone a = measureTone([&](float x) { return runChain(net.front, front, x); }, f, rate, 0.25, 0.25);
            const Tone b = measureTone([&](float x) { return runChain(net.surround, surround, x); }, f, rate, 0.25, 0.25);
            EXPECT_NEAR(lagDegrees(a, b), 90.0, 1.0) << rate << " Hz rate, " << f << " Hz";
            EXPECT_NEAR(a.gain, 1.0, 1e-4) << rate << " Hz rate, " << f << " Hz";
            EXPECT_NEAR(b.gain, 1.0, 1e-4) << rate << " Hz rate, " << f << " Hz";
        }
    }
}

// The whole encoder: a sine in the left channel against the same sine in the
// surround, Lt's response against Rt's (where the surround enters with a plus
// sign): 90 degrees apart, the filters adding no phase of their own. The high
// rates run the high-rate sets.
TEST(QuadratureNetwork, WidebandEncoderPutsTheSurroundNinetyDegreesBehindTheFront) {
    for (int32_t rate : {11025, 22050, 44100, 48000, 96000, 192000}) {
        HighRateSet high;
        const bool isHigh = highRateSetFor(rate, high);
        const CoefficientSet& set = isHigh ? *high.base : selectCoefficientSet(rate);
        const WidebandNetwork net = makeWidebandNetwork(set, rate);
        for (double f : bandFrequencies(rate)) {
            WidebandProbe left(set, net, false, high.stride, high.image);
            WidebandProbe back(set, net, true, high.stride, high.image);
            const Tone front = measureTone(std::ref(left), f, rate, 0.25, 0.25);
            const Tone surround = measureTone(std::ref(back), f, rate, 0.25, 0.25);
            EXPECT_NEAR(lagDegrees(front, surround), 90.0, 1.0) << rate << " Hz rate, " << f << " Hz";
        }
    }
}

// The surround keeps the band limit of the classic network: little above 8 kHz.
TEST(QuadratureNetwork, SurroundStaysBandLimited) {
    const int32_t rate = 44100;
    const WidebandNetwork net = makeWidebandNetwork(kCoefficients44k, rate);
    for (double f : {10000.0, 12000.0, 16000.0}) {
        WidebandProbe back(kCoefficients44k, net, true);
        const Tone t = measureTone(std::ref(back), f, rate, 0.25, 0.25);
        EXPECT_LT(t.gain, 0.03) << f << " Hz";
    }
}
