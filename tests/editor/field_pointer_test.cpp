// The dialog's mouse rules for shells without a cursor to confine: the press
// records its point twice (the cursor placed on it queues a move), moves land
// inside the confinement, and nothing records outside a drawing.
#include "editor/field_pointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/settings_block.h"
#include "editor/field_mapping.h"
#include "editor/path_layout.h"

using namespace corv;

namespace {

struct Recording {
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kPointBufferBytes, 0);
    EditorState s;
    Recording() { s.pointBuffer = buffer.data(); }
    PanPosition at(int32_t i) const {
        const uint8_t* e = buffer.data() + i * block::kPathEntryBytes;
        return {loadI16(e), loadI16(e + 2)};
    }
};

TEST(FieldPointer, PressRecordsItsPointTwiceAndMovesStayConfined) {
    struct Case { int32_t px, py; int16_t x, y; PixelPoint cursor; };
    const Case cases[] = {
        {100, 100, 154, 73, {100, 100}},
        {300, 300, 511, 255, {279, 283}},  // clamped to the field, the cursor to the confinement
        {0, 0, 0, 0, {23, 27}},
    };
    for (const Case& c : cases) {
        Recording r;
        ASSERT_TRUE(pressField(r.s, c.px, c.py).begun) << c.px;
        EXPECT_EQ(r.s.pointCount, 2);
        EXPECT_EQ(r.at(0).x, c.x);
        EXPECT_EQ(r.at(1).x, c.x);
        EXPECT_EQ(r.at(1).y, c.y);
        EXPECT_EQ(r.s.lastPoint.x, c.cursor.x);
        EXPECT_EQ(r.s.lastPoint.y, c.cursor.y);
        const PathSegment far = moveOnField(r.s, 900, -40);
        EXPECT_EQ(far.to.x, kConfinedRightPx);
        EXPECT_EQ(far.to.y, kFieldTopPx);
        EXPECT_EQ(r.at(2).x, 511);
        EXPECT_EQ(r.at(2).y, 0);
        EXPECT_TRUE(releaseField(r.s).drawEndMarker);
        EXPECT_FALSE(moveOnField(r.s, 50, 50).draw);
        EXPECT_EQ(r.s.pointCount, 3);
    }
}

TEST(FieldPointer, PressOutsideThePressAreaBeginsNothing) {
    Recording r;
    EXPECT_FALSE(pressField(r.s, 305, 100).begun);
    EXPECT_FALSE(pressField(r.s, 100, -1).begun);
    EXPECT_FALSE(moveOnField(r.s, 100, 100).draw);
    EXPECT_EQ(r.s.pointCount, 0);
    EXPECT_FALSE(r.s.pathEdited);
}

}  // namespace
