#include "editor/controls.h"

#include "editor/delay_entry.h"
#include "engine/level_gains.h"
#include "engine/limit_law.h"

namespace corv {

namespace {

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The new position of a bar at `p` after `code`; codes without a step keep it.
int32_t scrolled(int32_t p, int32_t code, int32_t thumbPosition, int32_t pageStep) {
    switch (code) {
    case kScrollLineUp: return p - 1;
    case kScrollLineDown: return p + 1;
    case kScrollPageUp: return p - pageStep;
    case kScrollPageDown: return p + pageStep;
    case kScrollThumbPosition:
    case kScrollThumbTrack: return thumbPosition;
    default: return p;
    }
}

constexpr LevelSet kChannelGroup = (1u << kLevelL) | (1u << kLevelC) | (1u << kLevelR) | (1u << kLevelS);
constexpr LevelSet kOutputGroup = (1u << kLevelLt) | (1u << kLevelRt);

}  // namespace

int32_t levelOfBar(int32_t controlId) {
    for (int32_t level = 0; level < kLevelCount; ++level)
        if (kLevelBarIds[level] == controlId) return level;
    return -1;
}

LevelSet moveLevelSlider(EditorState& s, int32_t level, int32_t code, int32_t thumbPosition) {
    if (level < 0 || level >= kLevelCount) return 0;
    const int16_t p = int16_t(clampTo(scrolled(s.slider[level], code, thumbPosition, kLevelPageStep), 0, kSliderMax));
    const float gain = levelGain(p);
    LevelSet moved = 1u << level;
    if (s.gang == 1) moved |= ((1u << level) & kChannelGroup) ? kChannelGroup : kOutputGroup;
    for (int32_t i = 0; i < kLevelCount; ++i) {
        if (!(moved & (1u << i))) continue;
        s.slider[i] = p;
        s.gain[i] = gain;
    }
    return moved;
}

int16_t moveLimit(EditorState& s, int32_t code, int32_t thumbPosition) {
    const int16_t p = int16_t(clampTo(scrolled(s.limitPosition, code, thumbPosition, kLimitPageStep), 0,
                                      kLimitPositionMax));
    s.limitPosition = p;
    s.surroundLimit = int16_t(kLimitPositionMax - p);
    return p;
}

int16_t stepDelay(EditorState& s, bool startDelay, int32_t code) {
    int16_t& v = startDelay ? s.startDelayMs : s.endDelayMs;
    if (code == kScrollLineUp) {
        const int32_t up = int32_t(v) + 1;
        v = int16_t(up > kDelayMsMax ? kDelayMsMax : up);
    } else if (code == kScrollLineDown) {
        const int32_t down = int32_t(v) - 1;
        v = int16_t(down < 0 ? 0 : down);
    }
    return v;
}

CommandAction applyCommand(EditorState& s, int32_t controlId, bool checkedNow) {
    switch (controlId) {
    case IDC_HELP_BUTTON: return CommandAction::openHelp;
    case IDC_INPUT_LEFT: s.inputChannel = 0; break;
    case IDC_INPUT_RIGHT: s.inputChannel = 1; break;
    case IDC_INPUT_BOTH: s.inputChannel = 2; break;
    case IDC_RESET_LEVELS:
        for (int32_t i = 0; i < kLevelCount; ++i) {
            s.slider[i] = kSliderZeroDb;
            s.gain[i] = 1.0f;
        }
        s.encoderMode = 0;
        return CommandAction::levelsReset;
    case IDC_GANG: s.gang = checkedNow ? 1 : 0; break;
    case IDC_BYPASS: s.bypass = checkedNow ? 1 : 0; break;
    case IDC_ENCODER_FULL: s.encoderMode = 0; break;  // no such control in the template
    default: break;  // the delay boxes' notifications and anything else
    }
    return CommandAction::none;
}

}  // namespace corv
