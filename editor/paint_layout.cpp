#include "editor/paint_layout.h"

#include "editor/field_mapping.h"
#include "engine/limit_law.h"
#include "core/settings_block.h"

namespace corv {

namespace {
int16_t clampTo(int32_t v, int32_t lo, int32_t hi) { return int16_t(v < lo ? lo : (v > hi ? hi : v)); }
}  // namespace

PixelPoint clampStartMarker(PixelPoint marker) {
    return PixelPoint{clampTo(marker.x, kFieldLeftPx, kFieldRightPx), clampTo(marker.y, kFieldTopPx, kFieldBottomPx)};
}

NumberBoxes numberBoxes(const EditorState& state) {
    return NumberBoxes{state.startDelayMs, state.endDelayMs, limitPercent(state.limitPosition)};
}

int32_t storedPathPixels(const uint8_t* block, PixelPoint* points) {
    int32_t count = 0;
    points[count++] = toFieldPixel(pathX(block, 0), pathY(block, 0));
    // Entry 0 is joined to itself first: a segment of length zero.
    for (int32_t entry = 0; entry < block::kPathEntryLimit && pathTime(block, entry) != 0; ++entry)
        points[count++] = toFieldPixel(pathX(block, entry), pathY(block, entry));
    return count;
}

}  // namespace corv
