#pragma once
// OK: write everything the editor holds into the settings block and lay the
// path out in time over the clip. The dialog reads the two delay boxes, calls
// this, shows the messages the result names and then releases its resources.
#include <cstdint>

#include "editor/editor_state.h"
#include "editor/path_layout.h"

namespace corv {

struct CommitResult {
    PathLayout layout;        // what the path layout did and which messages to show
    bool tookBackStoredPath = false;  // nothing was drawn: the stored points were laid out again
};

// OK on `block` (16384 bytes), in this order: the six gains, the surround
// limit, bypass, gang and the six slider positions; the delays read from the
// boxes (`startBoxValue`, `endBoxValue`, as GetDlgItemInt gave them) clamped to
// 0..9999 into the state; channel and encoder mode; the path delays as they
// were read at opening; then the path. Without a drawing the stored path's
// recorded points are taken back (the delay entries left out, a count larger
// than the stored run cut to it) and laid out again; with no points at all the
// path and the rate are not touched. The delays in frames stay in the state
// for the next commit.
//
// The recording buffer is the state's. Without one (it could not be had at
// opening, so nothing was drawn) the stored path, point count and rate are
// left exactly as they are; the settings and delays are still written.
CommitResult commitEditor(EditorState& state, uint8_t* block, int32_t startBoxValue, int32_t endBoxValue,
                          const ClipFormat& clip);

}  // namespace corv
