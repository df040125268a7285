#include "editor/editor_opening.h"

#include "editor/delay_entry.h"
#include "editor/field_mapping.h"
#include "engine/level_gains.h"
#include "engine/limit_law.h"
#include "core/settings_block.h"

namespace corv {

static_assert(kScrollBarRanges[0].maximum == kDelayMsMax && kScrollBarRanges[1].maximum == kDelayMsMax);
static_assert(kScrollBarRanges[2].maximum == kLimitPositionMax);
static_assert(kScrollBarRanges[3].maximum == kSliderMax && kScrollBarRanges[8].maximum == kSliderMax);

PixelRect fieldClipRectAt(int32_t originX, int32_t originY) {
    PixelRect r;
    r.left = originX + kFieldLeftPx;
    r.top = originY + kFieldTopPx;
    r.right = originX + kFieldRightPx;
    r.bottom = originY + kFieldBottomPx;
    return r;
}

void beginOpening(EditorState& state) { state.firstPaintPending = true; }

void attachPointBuffer(EditorState& state, uint8_t* pointBuffer) {
    state.pointBuffer = pointBuffer;
    state.recordCursor = 0;
}

void readBlockIntoEditor(EditorState& state, const uint8_t* block) {
    state.inputChannel = get(block, block::inputChannel);
    state.encoderMode = get(block, block::encoderMode);
    state.pointCount = get(block, block::pointCount);
    state.pathStartDelay = get(block, block::pathStartDelay);
    state.pathEndDelay = get(block, block::pathEndDelay);
    for (int level = 0; level < kLevelCount; ++level) state.gain[level] = get(block, block::gain[level]);
    state.surroundLimit = get(block, block::surroundLimit);
    state.limitPosition = int16_t(kLimitPositionMax - state.surroundLimit);
    state.bypass = get(block, block::bypass);
    state.gang = get(block, block::gang);
    for (int level = 0; level < kLevelCount; ++level) state.slider[level] = get(block, block::slider[level]);
}

void placeStartMarker(EditorState& state, const uint8_t* block) {
    state.pathEdited = false;
    state.startMarker = toFieldPixel(pathX(block, 0), pathY(block, 0));
}

OpeningControls openingControls(const EditorState& state) {
    OpeningControls c;
    // The spin arrows start on the delays kept with the path; their first use
    // moves them to the delays in the boxes.
    c.barPositions[0] = state.pathStartDelay;
    c.barPositions[1] = state.pathEndDelay;
    c.barPositions[2] = state.limitPosition;
    for (int level = 0; level < kLevelCount; ++level) c.barPositions[3 + level] = state.slider[level];
    c.bypassChecked = state.bypass == 1;
    c.gangChecked = state.gang == 1;
    c.inputRadioId = state.inputChannel == 0   ? IDC_INPUT_LEFT
                     : state.inputChannel == 1 ? IDC_INPUT_RIGHT
                                               : IDC_INPUT_BOTH;
    c.encoderRadioId = state.encoderMode == 1 ? IDC_ENCODER_SIMPLE : IDC_ENCODER_FULL;
    return c;
}

}  // namespace corv
