#include "monitor/binaural_monitor.h"
#include "monitor/sofa_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace corv {
namespace {

std::vector<float> noise(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(gen);
    return v;
}

// The ears' signals, run through the monitor in uneven calls and moved back by
// its latency, so that sample i answers input sample i.
struct Heard {
    std::vector<float> left, right;
};

Heard hear(BinauralMonitor& monitor, const std::vector<std::vector<float>>& feeds, size_t tail) {
    const size_t n = feeds[0].size() + tail + monitor.latencyFrames();
    std::vector<std::vector<float>> padded(feeds);
    for (auto& f : padded) f.resize(n, 0.0f);
    Heard out{std::vector<float>(n), std::vector<float>(n)};
    const size_t calls[] = {1, 7, 300, 64, 1023, 5};
    size_t at = 0;
    for (size_t c = 0; at < n; ++c) {
        const size_t take = std::min(calls[c % 6], n - at);
        std::vector<const float*> in;
        for (auto& f : padded) in.push_back(f.data() + at);
        monitor.process(in.data(), static_cast<uint32_t>(take), out.left.data() + at, out.right.data() + at);
        at += take;
    }
    out.left.erase(out.left.begin(), out.left.begin() + monitor.latencyFrames());
    out.right.erase(out.right.begin(), out.right.begin() + monitor.latencyFrames());
    return out;
}

std::vector<double> convolve(const std::vector<float>& x, const std::vector<float>& h, size_t n) {
    std::vector<double> y(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < h.size() && k <= i; ++k)
            if (i - k < x.size()) y[i] += static_cast<double>(x[i - k]) * h[k];
    return y;
}

TEST(BinauralMonitor, PartitionedConvolutionEqualsTheDirectSum) {
    struct Case {
        size_t filterFrames;
        int32_t blockFrames;
    } cases[] = {{1, 16}, {100, 16}, {557, 256}, {256, 256}, {257, 64}};
    for (const Case& c : cases) {
        std::vector<EarFilters> speakers;
        std::vector<std::vector<float>> feeds;
        for (uint32_t s = 0; s < 3; ++s) {
            speakers.push_back({noise(c.filterFrames, 10 + s), noise(c.filterFrames / 2 + 1, 20 + s)});
            feeds.push_back(noise(2000, 30 + s));
        }
        for (MonitorTiming timing : {MonitorTiming::lagging, MonitorTiming::aligned}) {
        BinauralMonitor monitor(speakers, c.blockFrames, timing);
        ASSERT_EQ(monitor.latencyFrames(), timing == MonitorTiming::lagging ? c.blockFrames : 0);
        const Heard heard = hear(monitor, feeds, c.filterFrames);
        const size_t n = heard.left.size();
        std::vector<double> left(n, 0.0), right(n, 0.0);
        for (size_t s = 0; s < 3; ++s) {
            const auto l = convolve(feeds[s], speakers[s].left, n);
            const auto r = convolve(feeds[s], speakers[s].right, n);
            for (size_t i = 0; i < n; ++i) left[i] += l[i], right[i] += r[i];
        }
        double worst = 0.0;
        for (size_t i = 0; i < n; ++i)
            worst = std::max({worst, std::fabs(left[i] - heard.left[i]), std::fabs(right[i] - heard.right[i])});
        EXPECT_LT(worst, 1e-3 * std::sqrt(static_cast<double>(c.filterFrames)))
            << c.filterFrames << "-frame filters in " << c.blockFrames << "-frame blocks"
            << (timing == MonitorTiming::aligned ? ", aligned" : ", lagging");
        }
    }
}

TEST(BinauralMonitor, NonFiniteFeedsEnterAsSilenceAndResetForgets) {
    std::vector<EarFilters> speakers{{{1.0f, 0.5f}, {0.25f}}};
    BinauralMonitor monitor(speakers, 16);
    std::vector<float> in(64, std::numeric_limits<float>::quiet_NaN());
    in[3] = std::numeric_limits<float>::infinity();
    in[5] = 1.0f;
    std::vector<float> l(64), r(64);
    const float* feeds[] = {in.data()};
    monitor.process(feeds, 64, l.data(), r.data());
    for (size_t i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
    EXPECT_FLOAT_EQ(l[16 + 5], 1.0f);
    EXPECT_FLOAT_EQ(l[16 + 6], 0.5f);
    EXPECT_FLOAT_EQ(r[16 + 5], 0.25f);
    monitor.reset();
    std::vector<float> silent(64, 0.0f);
    const float* quiet[] = {silent.data()};
    monitor.process(quiet, 64, l.data(), r.data());
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(l[i], 0.0f) << i;
}

// The distribution's set: what a listener must hear from each speaker.
class MeasuredSet : public ::testing::Test {
protected:
    static constexpr double kRateHz = 48000.0;
    void SetUp() override {
        if (!std::ifstream(kDefaultSofaPath)) GTEST_SKIP() << "no " << kDefaultSofaPath;
    }
    // Energy per ear (dB) and the interaural delay (ms, positive when the left ear
    // leads) of noise from one direction.
    struct Ears {
        double leftDb, rightDb, delayMs;
    };
    static double peakLagMs(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
        const int maxLag = 72;
        std::vector<double> corr(2 * maxLag + 1);
        for (int lag = -maxLag; lag <= maxLag; ++lag) {
            double sum = 0;
            for (size_t i = from; i < to; ++i) {
                const long j = static_cast<long>(i) + lag;
                if (j >= 0 && j < static_cast<long>(b.size())) sum += a[i] * b[j];
            }
            corr[lag + maxLag] = sum;
        }
        int best = 0;
        for (int i = 1; i < static_cast<int>(corr.size()); ++i)
            if (corr[i] > corr[best]) best = i;
        double frac = 0;
        if (best > 0 && best + 1 < static_cast<int>(corr.size())) {
            const double p = corr[best - 1], q = corr[best], r = corr[best + 1];
            frac = 0.5 * (p - r) / (p - 2 * q + r);
        }
        return (best - maxLag + frac) / kRateHz * 1000.0;
    }
    static double delayOfPairMs(const EarFilters& ears) {
        return peakLagMs(ears.left, ears.right, 0, ears.left.size());
    }
    Ears listen(double azimuthDeg) {
        SofaFilters set = loadSofaFilters(kDefaultSofaPath, kRateHz, {{azimuthDeg, 0.0}});
        EXPECT_EQ(set.error, SofaError::none);
        BinauralMonitor monitor(set.speakers, 256);
        const Heard heard = hear(monitor, {noise(48000, 7)}, 0);
        double el = 0, er = 0;
        for (size_t i = 0; i < heard.left.size(); ++i) el += heard.left[i] * heard.left[i], er += heard.right[i] * heard.right[i];
        // The delay: the lag of the right ear behind the left that correlates best,
        // within +-1.5 ms, refined by a parabola through the peak.
        const double delayMs = peakLagMs(heard.left, heard.right, 72, heard.left.size() - 72);
        return {10 * std::log10(el), 10 * std::log10(er), delayMs};
    }
};

TEST_F(MeasuredSet, EachSideIsHeardOnItsOwnSideAndTheCentreInTheMiddle) {
    const Ears left = listen(30.0), right = listen(-30.0), centre = listen(0.0);
    EXPECT_GE(left.leftDb - left.rightDb, 6.0);
    EXPECT_GE(right.rightDb - right.leftDb, 6.0);
    EXPECT_LE(std::fabs(centre.leftDb - centre.rightDb), 1.0);
    EXPECT_GT(left.delayMs, 0.1);  // the near (left) ear hears it first
    EXPECT_LT(right.delayMs, -0.1);
}

TEST_F(MeasuredSet, ASpeakerArrivesWithTheInterauralDelayOfItsAngle) {
    // The head's own delay at each angle, read from the set's pair of responses
    // by the same correlation; the monitor must keep it through its blocks.
    // (A spherical head of 8.75 cm gives 0.26 ms at 30 degrees; the set's 110
    // degrees, behind the ears' axis, is near 0.75 ms.)
    for (double azimuth : {30.0, 110.0, -110.0}) {
        SofaFilters set = loadSofaFilters(kDefaultSofaPath, kRateHz, {{azimuth, 0.0}});
        ASSERT_EQ(set.error, SofaError::none);
        const Ears heard = listen(azimuth);
        EXPECT_NEAR(heard.delayMs, delayOfPairMs(set.speakers[0]), 0.1) << azimuth << " degrees";
        EXPECT_GT(std::fabs(heard.delayMs), azimuth == 30.0 ? 0.2 : 0.6) << azimuth << " degrees";
        EXPECT_EQ(heard.delayMs > 0, azimuth > 0) << "the near ear leads, " << azimuth << " degrees";
    }
}

TEST(SofaSet, AMissingOrMalformedFileIsAnErrorValue) {
    const std::vector<SpeakerDirection> front{{0.0, 0.0}};
    EXPECT_EQ(loadSofaFilters("/nonexistent/set.sofa", 48000, front).error, SofaError::missing);
    EXPECT_EQ(loadSofaFilters("/tmp", 48000, front).error, SofaError::unreadable);
    const std::string junk = ::testing::TempDir() + "junk.sofa";
    std::ofstream(junk) << "RIFF not an HDF5 file at all";
    const SofaFilters bad = loadSofaFilters(junk, 48000, front);
    EXPECT_EQ(bad.error, SofaError::unreadable);
    EXPECT_TRUE(bad.speakers.empty());
    std::remove(junk.c_str());
    // A good set the reader cannot resample to a very low rate: the rate's
    // fault, said as such, not the file's.
    EXPECT_EQ(loadSofaFilters(kDefaultSofaPath, 4000, front).error, SofaError::rate);
}

TEST(SofaSet, SpeakersStandAtTheUsualAngles) {
    auto azimuths = [](uint32_t mask) {
        std::vector<double> a;
        for (const SpeakerDirection& d : speakerDirectionsOfMask(mask)) a.push_back(d.lowFrequency ? 999 : d.azimuthDeg);
        return a;
    };
    EXPECT_EQ(azimuths(0x107), (std::vector<double>{30, -30, 0, 180}));                 // 4.0
    EXPECT_EQ(azimuths(0x3F), (std::vector<double>{30, -30, 0, 999, 110, -110}));       // 5.1
    EXPECT_EQ(azimuths(0x60F), (std::vector<double>{30, -30, 0, 999, 110, -110}));      // 5.1 (side)
    EXPECT_EQ(azimuths(0x63F), (std::vector<double>{30, -30, 0, 999, 150, -150, 90, -90}));  // 7.1
}

}  // namespace
}  // namespace corv
