#include "authoring/path_keyframes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/settings_block.h"

namespace corv {
namespace {

std::vector<uint8_t> timedBlock(const std::vector<Keyframe>& keys, int32_t rate) {
    std::vector<uint8_t> b(kSettingsBlockBytes, 0);
    writeTimedPath(b.data(), keys, rate);
    return b;
}

std::vector<Keyframe> parsed(const char* text) {
    std::vector<Keyframe> keys;
    EXPECT_EQ(parseKeyframes(text, keys), "") << text;
    return keys;
}

// The keyframes as the reading gives them: frames at the rate, the first at 0 or later.
void expectSame(const std::vector<Keyframe>& written, const PathKeyframes& read, int32_t rate, const std::string& what) {
    ASSERT_EQ(read.keys.size(), written.size()) << what << "\nread:\n" << keyframeLines(read);
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(read.keys[i].frame, std::llround(written[i].seconds * rate)) << what << " key " << i;
        EXPECT_EQ(read.keys[i].at.x, written[i].at.x) << what << " key " << i;
        EXPECT_EQ(read.keys[i].at.y, written[i].at.y) << what << " key " << i;
    }
    EXPECT_TRUE(read.exact) << what;
}

// The first and last keyframes, which the entries hold as they are.
void expectEnds(const std::vector<Keyframe>& written, const PathKeyframes& read, int32_t rate, const std::string& what) {
    ASSERT_GE(read.keys.size(), 2u) << what;
    for (const auto& [w, r] : {std::pair{written.front(), read.keys.front()}, std::pair{written.back(), read.keys.back()}}) {
        EXPECT_EQ(r.frame, std::llround(w.seconds * rate)) << what;
        EXPECT_EQ(r.at.x, w.at.x) << what;
        EXPECT_EQ(r.at.y, w.at.y) << what;
    }
}

struct Case {
    const char* keys;
    int32_t rateHz;
    bool exact = true;  // false: a corner within rounding of a straight line, which only the ends keep
};

// Legs long and short, holds, jumps, a late start, every rate family.
constexpr Case kCases[] = {
    {"0s 0,0; 10s 511,255", 44100},
    {"0s 0,0; 1.5s 511,0; 3s 255,255", 48000},
    {"0s 256,128; 4s 256,128; 6s 0,0; 10s 511,0", 44100},                  // a hold first
    {"0s 0,0; 5s 0,0; 5s 400,100; 10s 400,100", 44100},                    // holds and a jump
    {"2.5s 100,50; 3s 400,50; 60s 10,250", 22050},                         // a late start, a quick leg
    {"0s 0,0; 1s 511,0; 2s 511,255; 3s 0,255; 4s 0,0; 5s 255,128", 96000},  // a square
    {"0s 0,0; 0.1s 511,255; 3600s 0,0", 48000},                            // an hour after a tenth of a second
    {"0s 10,10; 30s 20,12; 60s 30,10", 8000, false},                       // a corner 2 units off the line
    {"0:00:01.25 300,200; 0:01:00 300,200; 0:02:00 0,0", 192000},
};

TEST(PathKeyframes, TheToolsKeyframesComeBack) {
    for (const Case& c : kCases) {
        const std::vector<Keyframe> keys = parsed(c.keys);
        const std::vector<uint8_t> b = timedBlock(keys, c.rateHz);
        const PathKeyframes read = readKeyframes(b.data());
        EXPECT_EQ(read.sampleRateHz, c.rateHz);
        if (!c.exact) {
            expectEnds(keys, read, c.rateHz, c.keys);
            EXPECT_FALSE(read.exact) << c.keys;
            continue;
        }
        expectSame(keys, read, c.rateHz, c.keys);
        // The text gives the same frames again.
        std::vector<Keyframe> again;
        ASSERT_EQ(parseKeyframes(keyframeLines(read), again), "") << keyframeLines(read);
        EXPECT_EQ(timedBlock(again, c.rateHz), b) << c.keys;
    }
}

// Random keyframe lists: 2 to 8 keyframes at 8, 44.1, 48 or 96 kHz, some
// starting late, some holds, legs of 0.1 s to a minute; the seed replays the list.
std::vector<Keyframe> randomKeyframes(uint32_t seed, int32_t& rateHz) {
    constexpr int32_t kRates[] = {8000, 44100, 48000, 96000};
    std::mt19937 rng(seed);
    rateHz = kRates[rng() % 4];
    const int count = 2 + int(rng() % 7);
    std::vector<Keyframe> keys;
    int64_t frame = (rng() % 3 == 0) ? int64_t(rng() % uint32_t(2 * rateHz)) : 0;
    for (int i = 0; i < count; ++i) {
        Keyframe k;
        k.seconds = double(frame) / rateHz;
        const bool hold = i > 0 && rng() % 5 == 0;
        k.at.x = hold ? keys.back().at.x : int16_t(rng() % 512);
        k.at.y = hold ? keys.back().at.y : int16_t(rng() % 256);
        keys.push_back(k);
        frame += int64_t(rng() % (60 * uint32_t(rateHz))) + rateHz / 10;
    }
    return keys;
}


// Seeded random keyframes: a reading that says it is exact writes the block's
// entries again, and every reading keeps the ends (a failure prints the seed).
// Quick legs between long ones and corners near a straight line may read inexactly.
TEST(PathKeyframes, RandomKeyframesReadAsExactlyAsTheySay) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        int32_t rate = 0;
        const std::vector<Keyframe> keys = randomKeyframes(seed, rate);
        std::string text;
        for (const Keyframe& k : keys)
            text += std::to_string(std::llround(k.seconds * rate)) + "/" + std::to_string(rate) + " " +
                    std::to_string(k.at.x) + "," + std::to_string(k.at.y) + "; ";
        const std::vector<uint8_t> b = timedBlock(keys, rate);
        const PathKeyframes read = readKeyframes(b.data());
        const std::string what = "seed " + std::to_string(seed) + ": " + text;
        expectEnds(keys, read, rate, what);
        // Exact: the same entries, which two keyframe lists may both write
        // (a keyframe on a straight line, a position a unit apart on a quick leg).
        if (read.exact) {
            EXPECT_EQ(timedBlock(keyframeSeconds(read), rate), b) << what << "\nread:\n" << keyframeLines(read);
        }
    }
}

// A drawn path (entries evenly in time, no keyframe mark) reads as the legs it follows.
TEST(PathKeyframes, ADrawnPathReadsAsItsLegs) {
    std::vector<uint8_t> b(kSettingsBlockBytes, 0);
    const int32_t rate = 44100, n = 1000;
    for (int32_t i = 0; i < n; ++i) {
        // Left to right over the first half, then straight back to the rear.
        const double u = double(i) / (n - 1);
        const int16_t x = int16_t(std::lround(u < 0.5 ? u * 2 * 500 : 500));
        const int16_t y = int16_t(std::lround(u < 0.5 ? 0 : (u - 0.5) * 2 * 250));
        setPathX(b.data(), i, x);
        setPathY(b.data(), i, y);
        setPathTime(b.data(), i, (i + 1) * 441);
    }
    setPathX(b.data(), n, 500);
    setPathY(b.data(), n, 250);
    set(b.data(), block::pointCount, int16_t(n));
    set(b.data(), block::sampleRate, rate);
    const PathKeyframes read = readKeyframes(b.data());
    EXPECT_FALSE(read.exact);
    ASSERT_EQ(read.keys.size(), 3u) << keyframeLines(read);
    EXPECT_NEAR(read.keys[1].frame, 500 * 441, 441 * 2);
    EXPECT_NEAR(read.keys[1].at.x, 500, 2);
    EXPECT_NEAR(read.keys[1].at.y, 0, 2);
    EXPECT_EQ(read.keys[2].frame, n * 441);
}

TEST(PathKeyframes, NoPathOrNoRateGivesNone) {
    std::vector<uint8_t> b(kSettingsBlockBytes, 0);
    EXPECT_TRUE(readKeyframes(b.data()).keys.empty());
    b = timedBlock(parsed("0s 0,0; 1s 511,0"), 44100);
    set(b.data(), block::sampleRate, 0);
    EXPECT_TRUE(readKeyframes(b.data()).keys.empty());
}

// Not a check but a measurement, run by hand: how many of N random lists come
// back as the very lists written, how many write the same entries again, and
// what a reading costs.
//   build/native/bin/authoring_tests --gtest_also_run_disabled_tests
//     --gtest_filter=PathKeyframes.DISABLED_HowExactlyTheyComeBack   (CORV_LISTS=N, default 1000)
TEST(PathKeyframes, DISABLED_HowExactlyTheyComeBack) {
    const char* lists = std::getenv("CORV_LISTS");
    const int n = lists ? std::atoi(lists) : 1000;
    int asWritten = 0, exact = 0;
    double seconds = 0;
    for (uint32_t seed = 1; seed <= uint32_t(n); ++seed) {
        int32_t rate = 0;
        const std::vector<Keyframe> keys = randomKeyframes(seed, rate);
        const std::vector<uint8_t> b = timedBlock(keys, rate);
        const auto start = std::chrono::steady_clock::now();
        const PathKeyframes r = readKeyframes(b.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        exact += r.exact;
        bool same = r.keys.size() == keys.size();
        for (size_t i = 0; same && i < keys.size(); ++i)
            same = r.keys[i].frame == std::llround(keys[i].seconds * rate) && r.keys[i].at.x == keys[i].at.x &&
                   r.keys[i].at.y == keys[i].at.y;
        asWritten += same;
    }
    std::printf("%d random keyframe lists: %d read back as written, %d write the block's entries again; "
                "%.2f ms a reading\n", n, asWritten, exact, 1000 * seconds / n);
}

}  // namespace
}  // namespace corv
