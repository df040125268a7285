#include "editor/path_editor.h"

#include "editor/field_mapping.h"
#include "editor/path_layout.h"

namespace corv {

namespace {

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

PixelPoint pixel(int32_t px, int32_t py) {
    PixelPoint p;
    p.x = int16_t(px);
    p.y = int16_t(py);
    return p;
}

// Entry recordCursor gets the position of (px, py); the cursor then moves on,
// but never past the spare entry.
void recordPoint(EditorState& s, int32_t px, int32_t py) {
    const PanPosition at = toPathPosition(px, py);
    setPointEntry(s.pointBuffer, s.recordCursor, at.x, at.y);
    if (s.pointCount < kPointCountMax) ++s.pointCount;
    if (++s.recordCursor > kRecordedPointLimit) s.recordCursor = kRecordedPointLimit;
}

}  // namespace

PathPress beginPath(EditorState& s, int32_t px, int32_t py) {
    PathPress press;
    if (px < 0 || px > kPressAreaMaxPx || py < 0 || py > kPressAreaMaxPx) return press;
    if (!s.pointBuffer) return press;

    s.pathEdited = true;
    s.dragActive = true;
    s.pointCount = 0;
    s.recordCursor = 0;
    const PixelPoint at = pixel(clampTo(px, kFieldLeftPx, kFieldRightPx), clampTo(py, kFieldTopPx, kFieldBottomPx));
    s.lastPoint = s.startMarker = s.endMarker = at;
    recordPoint(s, at.x, at.y);

    press.begun = true;
    press.cursor = at;
    return press;
}

PathSegment recordMove(EditorState& s, int32_t px, int32_t py) {
    PathSegment segment;
    if (!s.dragActive || !s.pointBuffer) return segment;
    segment.draw = true;
    segment.from = s.lastPoint;
    segment.to = pixel(px, py);
    // Not clamped: the cursor confinement keeps real moves inside the field,
    // and the recorded position is clamped by the mapping.
    s.lastPoint = s.endMarker = segment.to;
    recordPoint(s, px, py);
    return segment;
}

PathRelease endPath(EditorState& s) {
    PathRelease release;
    if (s.dragActive) {
        release.drawEndMarker = true;
        release.markerTopLeft = pixel(s.endMarker.x - kMarkerHalfPx, s.endMarker.y - kMarkerHalfPx);
    }
    s.dragActive = false;
    return release;
}

}  // namespace corv
