#include "engine/limit_law.h"

#include <gtest/gtest.h>


using namespace corv;

TEST(LimitLaw, LimitPercentFiguresAndEveryPosition) {
    struct { int32_t position, percent; } const kFigures[] = {{0, 0}, {1, 0}, {51, 20}, {250, 98}, {255, 100}};
    for (const auto& c : kFigures) EXPECT_EQ(limitPercent(c.position), c.percent) << c.position;
    for (int32_t p = 0; p <= kLimitPositionMax; ++p) EXPECT_EQ(limitPercent(p), p * 100 / 255) << p;
}

TEST(LimitLaw, LimitPositionForPercentIsTheLeftmostShowingIt) {
    for (int32_t percent = 0; percent <= 100; ++percent) {
        const int16_t p = limitPositionForPercent(percent);
        EXPECT_EQ(limitPercent(p), percent);
        if (p > 0) {
            EXPECT_LT(limitPercent(p - 1), percent);
        }
    }
    EXPECT_EQ(limitPositionForPercent(-3), 0);
    EXPECT_EQ(limitPositionForPercent(140), 255);
}
