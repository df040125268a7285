#pragma once
// The pan field on the dialog's client area: pan positions (x 0..511 left to
// right, y 0..255 front to rear) against client pixels. One pixel spans two x
// steps, so the field is a 256-pixel square starting at client (23, 27).
#include <cstdint>

#include "editor/editor_state.h"
#include "engine/pan_law.h"  // the field's extent, kPanXMax and kPanYMax

namespace corv {

struct PanPosition {
    int16_t x = 0, y = 0;
};

constexpr int32_t kFieldLeftPx = 23;
constexpr int32_t kFieldTopPx = 27;
constexpr int32_t kFieldRightPx = 280;   // last pixel of the clip rectangle
constexpr int32_t kFieldBottomPx = 284;

// Where the editor shows a stored position: px = x / 2 + 23 (truncating), py = y + 27.
// Positions outside the field are mapped by the same rule, unclamped.
inline PixelPoint toFieldPixel(int16_t x, int16_t y) {
    PixelPoint p;
    p.x = int16_t(x / 2 + kFieldLeftPx);
    p.y = int16_t(y + kFieldTopPx);
    return p;
}

// The position a client pixel records: x = (px - 23) * 2, y = py - 27, each
// clamped to the field. Pixels 279 and 280 both give x 511.
inline PanPosition toPathPosition(int32_t px, int32_t py) {
    int32_t x = (px - kFieldLeftPx) * 2;
    int32_t y = py - kFieldTopPx;
    x = x < 0 ? 0 : (x > kPanXMax ? kPanXMax : x);
    y = y < 0 ? 0 : (y > kPanYMax ? kPanYMax : y);
    PanPosition p;
    p.x = int16_t(x);
    p.y = int16_t(y);
    return p;
}

}  // namespace corv
