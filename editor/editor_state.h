#pragma once
// The editor's working state while its dialog runs. Nothing here is written to
// the settings block before OK; Cancel drops it. One editor runs at a time (the
// dialog is modal), so the state is module-wide.
#include <cstdint>

#include "core/settings_block.h"

namespace corv {

struct PixelPoint {
    int16_t x = 0, y = 0;  // client pixels of the dialog
};

struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

constexpr int32_t kPointBufferBytes = 24576;   // recording buffer, seen as path entries
constexpr int32_t kRecordedPointLimit = block::kPathEntryLimit;  // entries 0..1099 kept, 1100 the spare

struct EditorState {
    int16_t inputChannel = 0;
    int16_t encoderMode = 0;
    int16_t startDelayMs = 0;    // loaded by setup, shown in box 1013
    int16_t endDelayMs = 0;      // loaded by setup, shown in box 1015
    int16_t pathStartDelay = 0;  // carried through unchanged
    int16_t pathEndDelay = 0;
    int16_t pointCount = 0;
    float gain[kLevelCount] = {};
    int16_t slider[kLevelCount] = {};
    int16_t surroundLimit = 0;
    int16_t limitPosition = 0;  // 255 - surroundLimit, position of the limit bar
    int16_t bypass = 0;
    int16_t gang = 0;

    bool pathEdited = false;        // a new path was begun since opening
    bool dragActive = false;        // a path is being drawn
    bool firstPaintPending = true;  // the next paint is the first

    PixelPoint startMarker, endMarker, lastPoint;
    PixelRect fieldClipRect;  // the pan field in screen pixels

    // The recording buffer, kPointBufferBytes seen as 12-byte path entries,
    // locked from the opening to the close. Null when it could not be had: the
    // dialog still works, presses on the pan field are ignored (no recording
    // starts) and OK keeps the stored path and its point count as they are.
    uint8_t* pointBuffer = nullptr;
    int32_t recordCursor = 0;  // next free entry, 0..1100

    // Delays in frames of the last commit; kept from one commit to the next.
    int32_t startFrames = 0;
    int32_t endFrames = 0;
};

// The one editor of this loaded module.
extern EditorState editorState;

}  // namespace corv
