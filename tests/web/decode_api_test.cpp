// The module's decode (corv_decode_*), natively: its speakers are the tool's
// decoder's and its ears the headphone monitor's read from the set itself, to
// the bit, at the rates it carries responses for; at another rate headphones
// are refused and the speakers alone still decode.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "editor/web/wasm/corv_api.h"
#include "engine/pair_decoder.h"
#include "monitor/headphone_decoder.h"
#include "monitor/sofa_set.h"
#include "tests/support/seeded_random.h"

using namespace corv;

namespace {

constexpr int32_t kCall = 128;

// A pair that moves between the fronts and the surround, with noise under it.
void pairOf(int32_t frames, int32_t rateHz, std::vector<float>& lt, std::vector<float>& rt) {
    test::Random random(7);
    lt.resize(size_t(frames));
    rt.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rateHz, pan = 0.5 + 0.5 * std::sin(2 * M_PI * 1.5 * t);
        const double s = 0.5 * std::sin(2 * M_PI * 440 * t), n = 0.05 * double(random.uniform(-0.5f, 0.5f));
        lt[size_t(i)] = float(s * pan + n);
        rt[size_t(i)] = float(s * (1 - pan) - n);
    }
}

}  // namespace

TEST(ModuleDecode, SpeakersAndEarsAreTheToolsToTheBit) {
    for (const int32_t rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        const int32_t frames = 40 * kCall;
        std::vector<float> lt, rt;
        pairOf(frames, rate, lt, rt);
        const DecoderSettings settings;
        auto opened = HeadphoneDecoder::open(kDefaultSofaPath, rate, settings, kCall, MonitorTiming::lagging);
        ASSERT_EQ(opened.error, SofaError::none);
        HeadphoneDecoder& native = *opened.decoder;
        PairDecoder speakers(rate, settings);
        CorvDecode* d = corv_decode_new(rate, 1, kCall);
        ASSERT_NE(d, nullptr);
        const int32_t channels = corv_decode_channels(d);
        ASSERT_EQ(channels, speakers.channels());
        EXPECT_STREQ(corv_decode_labels(d), "FL FR FC LFE BL BR");
        EXPECT_EQ(corv_decode_latency(d), native.latencyFrames());
        std::vector<float> feeds(size_t(channels) * kCall), left(kCall), right(kCall);
        std::vector<float*> rows;
        for (int32_t c = 0; c < channels; ++c) rows.push_back(&feeds[size_t(c) * kCall]);
        int32_t speakerDiffs = 0, earDiffs = 0;
        for (int32_t at = 0; at < frames; at += kCall) {
            corv_decode_process(d, &lt[size_t(at)], &rt[size_t(at)], kCall);
            speakers.process(&lt[size_t(at)], &rt[size_t(at)], rows.data(), kCall);
            native.process(&lt[size_t(at)], &rt[size_t(at)], left.data(), right.data(), kCall);
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < kCall; ++i) speakerDiffs += corv_decode_speaker(d, c)[i] != rows[size_t(c)][i];
            for (int32_t i = 0; i < kCall; ++i)
                earDiffs += (corv_decode_left(d)[i] != left[size_t(i)]) + (corv_decode_right(d)[i] != right[size_t(i)]);
        }
        EXPECT_EQ(speakerDiffs, 0);
        EXPECT_EQ(earDiffs, 0);
        // A new start is silence again, as when made.
        corv_decode_reset(d);
        native.reset();
        corv_decode_process(d, lt.data(), rt.data(), kCall);
        native.process(lt.data(), rt.data(), left.data(), right.data(), kCall);
        EXPECT_EQ(std::vector<float>(corv_decode_left(d), corv_decode_left(d) + kCall), left);
        corv_decode_free(d);
    }
}

TEST(ModuleDecode, HeadphonesOnlyAtTheRatesItCarries) {
    std::istringstream rates(corv_headphone_rates());
    std::vector<int32_t> carried;
    for (int32_t r; rates >> r;) carried.push_back(r);
    EXPECT_EQ(carried, (std::vector<int32_t>{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000}));
    for (const int32_t rate : carried) {
        CorvDecode* d = corv_decode_new(rate, 1, kCall);
        EXPECT_NE(d, nullptr) << rate;
        corv_decode_free(d);
    }
    for (const int32_t rate : {7919, 37800, 192000}) {
        EXPECT_EQ(corv_decode_new(rate, 1, kCall), nullptr) << rate;
        CorvDecode* d = corv_decode_new(rate, 0, kCall);
        ASSERT_NE(d, nullptr) << rate;
        EXPECT_EQ(corv_decode_left(d), nullptr);
        corv_decode_free(d);
    }
    // Rates and call sizes out of range.
    EXPECT_EQ(corv_decode_new(0, 0, kCall), nullptr);
    EXPECT_EQ(corv_decode_new(48000, 0, 0), nullptr);
    EXPECT_EQ(corv_decode_new(800000, 0, kCall), nullptr);
}
