#include "editor/controls.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/level_gains.h"
#include "engine/limit_law.h"
#include "tests/support/float_bits.h"

using namespace corv;
using corv::test::floatBits;

namespace {

EditorState levelsAt(int16_t position) {
    EditorState s;
    for (int i = 0; i < kLevelCount; ++i) {
        s.slider[i] = position;
        s.gain[i] = levelGain(position);
    }
    return s;
}

struct SliderCase { int16_t from; int32_t code, thumb; int16_t to; float gain; };  // gain: the law's, pinned

constexpr SliderCase kSliderMoves[] = {
    {950, kScrollPageDown, 0, 1000, 0.18714921f},
    {50, kScrollPageUp, 0, 0, 1.4164068f},
    {172, kScrollLineUp, 0, 171, 1.00202608f},
    {1000, kScrollLineDown, 0, 1000, 0.18714921f},
    {0, kScrollLineUp, 0, 0, 1.4164068f},
    {172, kScrollThumbTrack, 500, 500, 0.51485866f},
    {172, kScrollThumbPosition, 2000, 1000, 0.18714921f},
    {172, kScrollThumbTrack, -3, 0, 1.4164068f},
    {300, 6, 999, 300, 0.771770179f},  // top, bottom and end of scroll keep the position
    {300, 8, 999, 300, 0.771770179f},
};

}  // namespace

TEST(LevelSliders, StepsClampAndGains) {
    for (const SliderCase& c : kSliderMoves) {
        EditorState s = levelsAt(c.from);
        s.gain[kLevelL] = 7.0f;  // the gain is formed again even when the position stays
        const LevelSet moved = moveLevelSlider(s, kLevelL, c.code, c.thumb);
        EXPECT_EQ(moved, 1u << kLevelL) << c.from << " code " << c.code;
        EXPECT_EQ(s.slider[kLevelL], c.to) << c.from << " code " << c.code;
        EXPECT_EQ(floatBits(s.gain[kLevelL]), floatBits(c.gain)) << c.from << " code " << c.code;
        for (int i = 1; i < kLevelCount; ++i) EXPECT_EQ(s.slider[i], c.from);
    }
}

TEST(LevelSliders, GangMovesOnlyTheGroupOfTheMovedSlider) {
    struct GangCase { int16_t gang; int32_t level; int16_t thumb; LevelSet moved; };
    const LevelSet channels = 0b001111, outputs = 0b110000;
    const GangCase cases[] = {
        {1, kLevelS, 0, channels},
        {1, kLevelL, 640, channels},
        {1, kLevelRt, 300, outputs},
        {1, kLevelLt, 10, outputs},
        {0, kLevelC, 300, 1u << kLevelC},
        {2, kLevelC, 300, 1u << kLevelC},  // only 1 gangs
    };
    for (const GangCase& c : cases) {
        EditorState s = levelsAt(600);
        s.gang = c.gang;
        EXPECT_EQ(moveLevelSlider(s, c.level, kScrollThumbPosition, c.thumb), c.moved) << c.level;
        for (int i = 0; i < kLevelCount; ++i) {
            const bool inGroup = c.moved & (1u << i);
            EXPECT_EQ(s.slider[i], inGroup ? c.thumb : 600) << c.level << " level " << i;
            EXPECT_EQ(floatBits(s.gain[i]), floatBits(levelGain(inGroup ? c.thumb : 600))) << c.level << " level " << i;
        }
    }
    EditorState s = levelsAt(600);
    s.gang = 1;
    moveLevelSlider(s, kLevelS, kScrollThumbTrack, 0);
    EXPECT_EQ(s.gain[kLevelL], 1.4164068f);
    EXPECT_EQ(levelOfBar(1036), kLevelS);
    EXPECT_EQ(levelOfBar(1020), -1);
    EXPECT_EQ(moveLevelSlider(s, -1, kScrollLineUp, 0), 0u);
}

TEST(SurroundLimit, StepsClampAndPercent) {
    struct LimitCase { int16_t from; int32_t code, thumb; int16_t to, limit; int32_t percent; };
    const LimitCase cases[] = {
        {250, kScrollPageDown, 0, 255, 0, 100},
        {41, kScrollPageDown, 0, 51, 204, 20},
        {2, kScrollLineUp, 0, 1, 254, 0},
        {5, kScrollPageUp, 0, 0, 255, 0},
        {0, kScrollThumbTrack, 128, 128, 127, 50},
        {0, kScrollThumbPosition, 300, 255, 0, 100},
        {77, 8, 3, 77, 178, 30},
    };
    for (const LimitCase& c : cases) {
        EditorState s;
        s.limitPosition = c.from;
        s.surroundLimit = int16_t(255 - c.from);
        EXPECT_EQ(moveLimit(s, c.code, c.thumb), c.to) << c.from << " code " << c.code;
        EXPECT_EQ(s.limitPosition, c.to);
        EXPECT_EQ(s.surroundLimit, c.limit);
        EXPECT_EQ(limitPercent(s.limitPosition), c.percent);
    }
}

TEST(DelaySpins, ArrowsStepTheKeptValueWithinRange) {
    struct SpinCase { bool start; int16_t from; int32_t code; int16_t to; };
    const SpinCase cases[] = {
        {true, 9999, kScrollLineUp, 9999},  {true, 0, kScrollLineDown, 0},   {true, 5000, kScrollLineUp, 5001},
        {false, 200, kScrollLineUp, 201},   {false, 1, kScrollLineDown, 0},  {true, 40, kScrollPageUp, 40},
        {false, 40, kScrollThumbPosition, 40},
    };
    for (const SpinCase& c : cases) {
        EditorState s;
        s.startDelayMs = c.start ? c.from : 333;
        s.endDelayMs = c.start ? 333 : c.from;
        EXPECT_EQ(stepDelay(s, c.start, c.code), c.to);
        EXPECT_EQ(c.start ? s.startDelayMs : s.endDelayMs, c.to);
        EXPECT_EQ(c.start ? s.endDelayMs : s.startDelayMs, 333);  // the other delay stays
    }
}

TEST(EditorCommands, ChannelSwitchesResetAndHelp) {
    EditorState s = levelsAt(900);
    s.encoderMode = 1;
    s.startDelayMs = 12;
    s.limitPosition = 30;
    s.gang = 1;
    s.bypass = 1;
    EXPECT_EQ(applyCommand(s, 1044, false), CommandAction::levelsReset);
    for (int i = 0; i < kLevelCount; ++i) {
        EXPECT_EQ(s.slider[i], 172);
        EXPECT_EQ(floatBits(s.gain[i]), 0x3F800000u);
    }
    EXPECT_EQ(s.encoderMode, 0);
    EXPECT_EQ(s.startDelayMs, 12);  // reset leaves delays, limit and switches
    EXPECT_EQ(s.limitPosition, 30);
    EXPECT_EQ(s.gang, 1);
    EXPECT_EQ(s.bypass, 1);

    const struct { int32_t id; int16_t channel; } radios[] = {{1008, 1}, {1009, 2}, {1007, 0}};
    for (const auto& r : radios) {
        EXPECT_EQ(applyCommand(s, r.id, false), CommandAction::none);
        EXPECT_EQ(s.inputChannel, r.channel);
    }
    applyCommand(s, 1048, false);
    EXPECT_EQ(s.gang, 0);
    applyCommand(s, 1048, true);
    EXPECT_EQ(s.gang, 1);
    applyCommand(s, 1049, false);
    EXPECT_EQ(s.bypass, 0);
    applyCommand(s, 1049, true);
    EXPECT_EQ(s.bypass, 1);
    s.encoderMode = 1;
    applyCommand(s, 1003, false);
    EXPECT_EQ(s.encoderMode, 0);
    EXPECT_EQ(applyCommand(s, 1004, false), CommandAction::openHelp);

    // The delay boxes' notifications and unknown ids change nothing.
    for (int32_t id : {1013, 1015, 1002, 1039, 4711}) EXPECT_EQ(applyCommand(s, id, true), CommandAction::none);
    EXPECT_EQ(s.inputChannel, 0);
    EXPECT_EQ(s.encoderMode, 0);
    EXPECT_EQ(s.gang, 1);
    EXPECT_EQ(s.bypass, 1);
    EXPECT_EQ(s.startDelayMs, 12);
    EXPECT_EQ(s.slider[kLevelRt], 172);
}
