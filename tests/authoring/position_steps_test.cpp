// The position steps an export and the page's dot read are the render's own
// walk, frame by frame: random paths (rising times, ties, times that go back,
// an early end, more than 1100 entries, the surround limit), rates that rescale
// the times, both frame sizes and many buffer sizes.
#include "authoring/host_automation.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/settings_block.h"
#include "render/path_walk.h"
#include "tests/support/seeded_random.h"

namespace corv {
namespace {

std::vector<PositionStep> frameByFrame(const uint8_t* block, int32_t rate, int16_t flags, int32_t bufferBytes,
                                       int64_t frames) {
    std::vector<PositionStep> steps;
    ClipPathWalk walk(block, rate, flags, bufferBytes);
    for (int64_t f = 0; f < frames; ++f) {
        int16_t x, y;
        walk.next(1, &x, &y);
        if (steps.empty() || steps.back().x != x || steps.back().y != y) steps.push_back({f, x, y});
    }
    return steps;
}

TEST(PositionSteps, AreTheRendersWalkFrameByFrame) {
    constexpr int32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 96000};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        test::Random r(seed);
        std::vector<uint8_t> b(kSettingsBlockBytes, 0);
        const int32_t count = r.chance(10) ? 1100 : 1 + r.below(200);
        int32_t t = r.below(50);
        for (int32_t i = 0; i < count + 2; ++i) {
            setPathX(b.data(), i, int16_t(r.below(600) - 40));
            setPathY(b.data(), i, int16_t(r.below(300) - 20));
            t += r.chance(10) ? 0 : (r.chance(5) ? -r.below(100) : r.below(r.chance(30) ? 5 : 3000));
            setPathTime(b.data(), i, r.chance(2) ? 0 : (t < 1 ? 1 : t));
        }
        set(b.data(), block::pointCount, int16_t(count));
        set(b.data(), block::sampleRate, kRates[r.below(6)]);
        set(b.data(), block::encoderMode, int16_t(r.below(2)));
        set(b.data(), block::surroundLimit, int16_t(r.below(256)));
        const int32_t rate = kRates[r.below(6)];
        const int16_t flags = r.chance(50) ? int16_t(kFormatStereo | kFormat16Bit) : int16_t(kFormatStereo);
        const int32_t bufferBytes = r.chance(30) ? 16384 : 2 + r.below(20000);
        const int64_t frames = 1 + r.below(400000);
        const std::vector<PositionStep> want = frameByFrame(b.data(), rate, flags, bufferBytes, frames);
        const std::vector<PositionStep> got = walkPositionSteps(b.data(), rate, flags, bufferBytes, frames);
        ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
        for (size_t i = 0; i < want.size(); ++i) {
            ASSERT_EQ(got[i].frame, want[i].frame) << "seed " << seed << " step " << i;
            ASSERT_EQ(got[i].x, want[i].x) << "seed " << seed << " step " << i;
            ASSERT_EQ(got[i].y, want[i].y) << "seed " << seed << " step " << i;
        }
    }
}

}  // namespace
}  // namespace corv
