#include "engine/sample_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/byte_image.h"

using namespace corv;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Frame16 { uint8_t bytes[4]; };
Frame16 frame16(int16_t left, int16_t right) {
    Frame16 f;
    storeI16(f.bytes, left);
    storeI16(f.bytes + 2, right);
    return f;
}

}  // namespace

TEST(TruncateToRange, TruncatesTowardZeroAndClampsEverything) {
    struct Case { double value; int32_t expected; };
    constexpr Case kCases[] = {
        {0.9, 0},          {-0.9, 0},          {-1.5, -1},        {1.5, 1},
        {32766.99, 32766}, {32767.0, 32767},   {32767.5, 32767},  {32768.0, 32767},
        {-32767.9, -32767}, {-32768.0, -32768}, {-32768.9, -32768}, {-1e300, -32768},
        {1e300, 32767},    {kInf, 32767},      {-kInf, -32768},   {kNaN, 0},
        {-kNaN, 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(truncateToRange(c.value, -32768, 32767), c.expected) << c.value;
}

TEST(ReadInputSample, SixteenBitScalesAndChoosesTheChannel) {
    struct Case { int16_t left, right, channel; float expected; };
    constexpr Case kCases[] = {
        {-32768, 5, 0, -1.0f},
        {32767, 5, 0, 0.999969482421875f},
        {0, 5, 0, 0.0f},
        {5, -32768, 1, -1.0f},
        {32767, -32768, 2, -1.0f / 65536},  // the mean
        {16384, 16384, 2, 0.5f},
        {16384, 0, 3, 0.25f},               // any other choice is the mean
        {16384, 0, -1, 0.25f},
    };
    for (const Case& c : kCases) {
        const Frame16 f = frame16(c.left, c.right);
        EXPECT_EQ(readInputSample(f.bytes, true, c.channel), c.expected)
            << c.left << "," << c.right << " ch " << c.channel;
    }
}

TEST(ReadInputSample, EightBitAlwaysTakesTheLeftByte) {
    struct Case { uint8_t left, right; int16_t channel; float expected; };
    constexpr Case kCases[] = {
        {0, 77, 0, -1.0f}, {128, 77, 0, 0.0f}, {255, 77, 0, 0.9921875f},
        {128, 255, 1, 0.0f}, {128, 255, 2, 0.0f},
    };
    for (const Case& c : kCases) {
        const uint8_t f[2] = {c.left, c.right};
        EXPECT_EQ(readInputSample(f, false, c.channel), c.expected) << int(c.left) << " ch " << c.channel;
    }
}

// In range every value is written exactly as truncation gives it; overloads clip
// to the sample range rather than wrapping to the opposite end, and are counted
// for the caller (an exact full scale is no clip).
TEST(WriteOutputFrame, SixteenBitTruncatesClipsAndCountsTheClips) {
    struct Case { double value; int16_t expected; uint64_t clipped; };
    const Case kCases[] = {
        {1.0, 32767, 0},     {-1.0, -32767, 0},  {-0.00001, 0, 0},  {0.5, 16383, 0},
        {32768.0 / 32767, 32767, 1},             // just over full scale: clipped, not -32768
        {1.2, 32767, 1},     {-1.2, -32768, 1},  {kNaN, 0, 0},      {kInf, 32767, 1}, {-kInf, -32768, 1},
        {-32768.0 / 32767, -32768, 0},           // the range's own lower end
    };
    for (const Case& c : kCases) {
        Frame16 f = frame16(111, 222);
        uint64_t clipped = 5;  // added to, never reset
        writeOutputFrame(f.bytes, true, c.value, 0.25, clipped);  // Lt to the left, Rt to the right
        EXPECT_EQ(loadI16(f.bytes), c.expected) << c.value;
        EXPECT_EQ(loadI16(f.bytes + 2), 8191) << c.value;
        EXPECT_EQ(clipped, 5 + c.clipped) << c.value;
    }
}

TEST(WriteOutputFrame, EightBitTruncatesOffsetsClipsAndCountsTheClips) {
    struct Case { double value; uint8_t expected; uint64_t clipped; };
    const Case kCases[] = {
        {0.0, 128, 0}, {0.5, 192, 0}, {-0.5, 64, 0}, {0.999, 255, 0}, {-0.004, 128, 0},
        {1.0, 255, 1},   // 128 + 128 would wrap to byte 0: clipped to 127 + 128
        {-1.0, 0, 0},    {-3.0, 0, 1}, {kNaN, 128, 0},
    };
    for (const Case& c : kCases) {
        uint8_t f[2] = {9, 9};
        uint64_t clipped = 0;
        writeOutputFrame(f, false, c.value, 0.0, clipped);
        EXPECT_EQ(f[0], c.expected) << c.value;
        EXPECT_EQ(f[1], 128) << c.value;
        EXPECT_EQ(clipped, c.clipped) << c.value;
    }
}
