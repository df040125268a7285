// The layout table: the masks files carry, the channel order (the mask's bits
// rising), the names and the one alias, and the lists each command offers.
#include "core/speaker_layouts.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(SpeakerLayouts, NamesMasksAndChannelOrder) {
    struct Case { uint32_t mask; const char* name; const char* speakers; };
    constexpr Case kCases[] = {
        {0x7, "3.0", "FL FR FC"},          {0x107, "4.0", "FL FR FC BC"},        {0x33, "quad", "FL FR BL BR"},
        {0x603, "quad-side", "FL FR SL SR"}, {0x37, "5.0", "FL FR FC BL BR"},     {0x607, "5.0-side", "FL FR FC SL SR"},
        {0x3F, "5.1", "FL FR FC LFE BL BR"}, {0x60F, "5.1-side", "FL FR FC LFE SL SR"},
        {0x70F, "6.1", "FL FR FC LFE BC SL SR"},  {0x63F, "7.1", "FL FR FC LFE BL BR SL SR"},
    };
    for (const Case& c : kCases) {
        const NamedLayout* l = layoutOfMask(c.mask);
        ASSERT_NE(l, nullptr) << c.name;
        EXPECT_STREQ(l->name, c.name);
        EXPECT_EQ(speakerNames(l->speakers), c.speakers);
        EXPECT_EQ(maskSpeakers(c.mask), c.speakers);
        EXPECT_EQ(l->channels(), __builtin_popcount(c.mask)) << c.name;
        EXPECT_EQ(layoutNamed(c.name), l);
        EXPECT_EQ(layoutOfSpeakers(l->speakers), l);
    }
    // Every row in WAVE order: each channel's bit above the one before.
    for (const NamedLayout& l : kLayouts)
        for (int32_t c = 1; c < l.channels(); ++c)
            EXPECT_LT(speakerFacts(l.speakers.role[c - 1]).bit, speakerFacts(l.speakers.role[c]).bit) << l.name;
    for (uint32_t mask : {0x3u, 0x4u, 0x0u, 0x106u, 0x3Bu, 0x73Fu, 0x40000000u}) EXPECT_EQ(layoutOfMask(mask), nullptr) << mask;
    EXPECT_EQ(maskSpeakers(0x40000004), "FC 0x40000000");
    EXPECT_EQ(maskSpeakers(0x9C4), "FC FLC FRC BC TC");
}

TEST(SpeakerLayouts, LookupTakesAnyCaseAndTheAlias) {
    const NamedLayout* four = layoutNamed("4.0");
    ASSERT_NE(four, nullptr);
    for (const char* name : {"lcrs", "LCRS", "LcRs"}) EXPECT_EQ(layoutNamed(name), four) << name;
    EXPECT_EQ(layoutNamed("QUAD-SIDE"), layoutNamed("quad-side"));
    for (const char* name : {"6.0", "", "4.0 ", "lcr", "2.0"}) EXPECT_EQ(layoutNamed(name), nullptr) << name;
    EXPECT_EQ(&layoutCalled("7.1"), layoutNamed("7.1"));
    EXPECT_EQ(layoutNames(kDecoded), "4.0, 5.0, 5.1, 7.1");
    EXPECT_EQ(layoutNames(kPanned, "|"), "4.0|5.0|5.1|7.1");
    EXPECT_EQ(layoutNames(kFolded), "3.0, 4.0, quad, quad-side, 5.0, 5.0-side, 5.1, 5.1-side, 6.1, 7.1");
}

// One rule for a surround, and the surround sets the panners and the decoder place.
TEST(SpeakerLayouts, SurroundsAndTheirSets) {
    using R = SpeakerRole;
    for (R r : {R::backLeft, R::backRight, R::backCentre, R::sideLeft, R::sideRight}) EXPECT_TRUE(isSurround(r));
    for (R r : {R::frontLeft, R::frontRight, R::frontCentre, R::lfe}) EXPECT_FALSE(isSurround(r));
    struct Case { const char* speakers; SurroundSet set; };
    const Case kCases[] = {
        {"FL FR FC BC", SurroundSet::backCentre},      {"FL FR FC LFE BL BR", SurroundSet::backPair},
        {"FL FR FC BL BR SL SR", SurroundSet::sidesAndBacks}, {"FL FR FC SL SR", SurroundSet::other},
        {"FL FR FC LFE BC SL SR", SurroundSet::other}, {"FL FR BL BR", SurroundSet::other},
        {"FL FL FR FC BC", SurroundSet::other},        {"FL FR FC LFE LFE BC", SurroundSet::other},
        {"FL FR FC BL BL BR", SurroundSet::other},
    };
    for (const Case& c : kCases) EXPECT_EQ(surroundSetOf(speakersOf(c.speakers)), c.set) << c.speakers;
}

}  // namespace
}  // namespace corv
