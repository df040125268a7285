#pragma once
// The dialog's mouse on the pan field, for a shell that has no cursor to
// confine: a press, moves and the release in client pixels, with the rules the
// dialog gets from the window system. A press that begins a path confines the
// cursor to the field's clip rectangle (its right and bottom edges excluded,
// as the window system confines) and moves the cursor onto the clamped press,
// which queues one move there; every later move lands inside the confinement.
// The browser editor and the tests drive the editor through these, so the same
// points give the same recording as the dialog.
#include <cstdint>

#include "editor/editor_state.h"
#include "editor/path_editor.h"

namespace corv {

// The pixels a confined cursor can reach: x 23..279, y 27..283.
constexpr int32_t kConfinedRightPx = 279;
constexpr int32_t kConfinedBottomPx = 283;

// WM_LBUTTONDOWN, then the move the cursor's placement queues when a path began.
PathPress pressField(EditorState& state, int32_t px, int32_t py);

// WM_MOUSEMOVE while the button is down: (px, py) as the confined cursor
// reports it. Outside a drawing nothing changes.
PathSegment moveOnField(EditorState& state, int32_t px, int32_t py);

// WM_LBUTTONUP: the drawing ends and the confinement is released.
PathRelease releaseField(EditorState& state);

}  // namespace corv
