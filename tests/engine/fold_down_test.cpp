#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/fold_down.h"
#include "wav/speaker_layouts.h"

using namespace corv;

// A file without a usable mask is taken by its channel count.
TEST(FoldDown, DefaultLayoutByChannelCount) {
    const char* byCount[] = {nullptr, nullptr, nullptr, "3.0", "quad", "5.0", "5.1", nullptr, "7.1", nullptr};
    for (int32_t n = 0; n < 10; ++n) {
        const NamedLayout* l = defaultLayout(n);
        if (!byCount[n]) EXPECT_EQ(l, nullptr) << n;
        else EXPECT_STREQ(l ? l->name : "", byCount[n]) << n;
    }
}

// Each layout's channels with a distinct value: what reaches L, C, R and S.
TEST(FoldDown, EachChannelReachesItsSignal) {
    struct Case { const char* layout; bool lfe; double trimDb; float l, c, r, s; };
    // Channel i carries 2^i: FL 1, FR 2, FC 4, then the rest in mask order.
    const Case kCases[] = {
        {"3.0", false, 0, 1, 4, 2, 0},
        {"lcrs", false, 0, 1, 4, 2, 8},                                    // BC as it is
        {"quad", false, 0, 1, 0, 2, float((4 + 8) * double(0.707f))},               // no centre
        {"5.1", false, 0, 1, 4, 2, float((16 + 32) * double(0.707f))},              // LFE (8) left out
        {"5.1", true, 0, float(1 + 8 * double(0.707f)), 4, float(2 + 8 * double(0.707f)), float((16 + 32) * double(0.707f))},
        {"5.1-side", false, -6, float(0.501187), float(4 * 0.501187), float(2 * 0.501187), float(48 * double(0.707f) * 0.501187)},
        {"6.1", false, 0, 1, 4, 2, float((16 + 32 + 64) / std::sqrt(3.0))}, // BC SL SR x 1/sqrt(3)
        {"7.1", false, 0, 1, 4, 2, float((16 + 32 + 64 + 128) * 0.5)},     // four surrounds x 0.5
    };
    for (const Case& c : kCases) {
        const FoldPlan plan = makeFoldPlan(layoutNamed(c.layout)->speakers, c.lfe, c.trimDb);
        std::vector<float> frame(size_t(plan.channels));
        std::vector<const float*> in;
        for (int32_t i = 0; i < plan.channels; ++i) frame[size_t(i)] = float(1 << i);
        for (int32_t i = 0; i < plan.channels; ++i) in.push_back(frame.data() + i);
        float l, cc, r, s;
        foldFrames(plan, in.data(), size_t(plan.channels), 1, &l, &cc, &r, &s);
        EXPECT_NEAR(l, c.l, 1e-4) << c.layout << " " << c.lfe;
        EXPECT_NEAR(cc, c.c, 1e-4) << c.layout;
        EXPECT_NEAR(r, c.r, 1e-4) << c.layout << " " << c.lfe;
        EXPECT_NEAR(s, c.s, 1e-4) << c.layout;
    }
}

TEST(FoldDown, InterleavedAndPlanarAgreeAndNonFiniteSamplesAreSilence) {
    const FoldPlan plan = makeFoldPlan(layoutNamed("5.1")->speakers, true, 0);
    constexpr uint32_t kFrames = 3;
    std::vector<float> interleaved(6 * kFrames);
    for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = float(i) * 0.01f;
    interleaved[2] = std::numeric_limits<float>::quiet_NaN();      // frame 0, FC
    interleaved[6 + 4] = std::numeric_limits<float>::infinity();   // frame 1, BL
    std::vector<std::vector<float>> planar(6, std::vector<float>(kFrames));
    const float* fromInterleaved[6];
    const float* fromPlanar[6];
    for (int32_t c = 0; c < 6; ++c) {
        for (uint32_t n = 0; n < kFrames; ++n) planar[c][n] = interleaved[n * 6 + c];
        fromInterleaved[c] = interleaved.data() + c;
        fromPlanar[c] = planar[c].data();
    }
    float a[4][kFrames], b[4][kFrames];
    foldFrames(plan, fromInterleaved, 6, kFrames, a[0], a[1], a[2], a[3]);
    foldFrames(plan, fromPlanar, 1, kFrames, b[0], b[1], b[2], b[3]);
    for (int32_t k = 0; k < 4; ++k)
        for (uint32_t n = 0; n < kFrames; ++n) EXPECT_EQ(a[k][n], b[k][n]) << k << " " << n;
    EXPECT_EQ(a[1][0], 0.0f);                                   // the NaN centre is silence
    EXPECT_FLOAT_EQ(a[3][1], float(0.11 * double(0.707f)));              // only BR of frame 1 reaches S
}

TEST(FoldDown, DescribesWhatItDoesWithEachChannel) {
    EXPECT_EQ(describeFold(makeFoldPlan(layoutNamed("5.1")->speakers, false, 0)),
              "FL -> L, FR -> R, FC -> C, LFE left out, BL -> S x 0.707, BR -> S x 0.707");
    EXPECT_EQ(describeFold(makeFoldPlan(layoutNamed("lcrs")->speakers, false, -3)), "FL -> L, FR -> R, FC -> C, BC -> S x 1");
    EXPECT_EQ(describeFold(makeFoldPlan(layoutNamed("5.1-side")->speakers, true, 0)),
              "FL -> L, FR -> R, FC -> C, LFE -> L and R at -3 dB, SL -> S x 0.707, SR -> S x 0.707");
}
