#include "editor/field_pointer.h"

#include "editor/field_mapping.h"

namespace corv {

namespace {

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

PathPress pressField(EditorState& state, int32_t px, int32_t py) {
    const PathPress press = beginPath(state, px, py);
    if (press.begun) moveOnField(state, press.cursor.x, press.cursor.y);
    return press;
}

PathSegment moveOnField(EditorState& state, int32_t px, int32_t py) {
    if (!state.dragActive) return PathSegment{};
    return recordMove(state, clampTo(px, kFieldLeftPx, kConfinedRightPx), clampTo(py, kFieldTopPx, kConfinedBottomPx));
}

PathRelease releaseField(EditorState& state) { return endPath(state); }

}  // namespace corv
