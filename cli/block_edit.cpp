#include "cli/block_edit.h"

#include <cstdio>

#include "editor/delay_entry.h"
#include "editor/editor_state.h"
#include "editor/level_law.h"
#include "shell/filter_record.h"
#include "shell/settings_block.h"

namespace corv {

namespace {

const char* const kLevelNames[kLevelCount] = {"L", "C", "R", "S", "Lt", "Rt"};

// OK reads a delay box's text; an untouched box shows the value the block held.
int16_t delayFromBox(const std::optional<std::string>& typed, int16_t shown, const char* which,
                     std::vector<std::string>& notes) {
    if (!typed) return clampDelayMs(shown);
    bool isNumber = false;
    const int32_t read = delayTextValue(typed->c_str(), &isNumber);
    const int16_t stored = clampDelayMs(read);
    if (!isNumber)
        notes.push_back(std::string(which) + " delay '" + *typed + "' is not a number: 0 ms, as the editor reads it");
    else if (stored != read)
        notes.push_back(std::string(which) + " delay " + *typed + " ms is outside 0..9999: " + std::to_string(stored) +
                        " ms");
    return stored;
}

}  // namespace

void runSetup(uint8_t* block, int16_t formatFlags) {
    checkLayout(block);
    set(block, block::bitsPerSample, int16_t((formatFlags & kFormat16Bit) ? 16 : 8));
}

std::vector<uint8_t> newSettingsBlock(int16_t formatFlags) {
    std::vector<uint8_t> b(kSettingsBlockBytes, 0);  // the host's allocation reads as zero
    applyDefaults(b.data());
    runSetup(b.data(), formatFlags);
    return b;
}

PathLayout commitEdits(uint8_t* b, const SettingEdits& edits, const ClipFormat& clip, std::vector<std::string>& notes) {
    if (edits.levelsDb) {
        for (int level = 0; level < kLevelCount; ++level) {
            const double db = (*edits.levelsDb)[level];
            bool clamped = false;
            const int16_t position = nearestSliderPosition(db, &clamped);
            if (clamped) {
                char text[160];
                std::snprintf(text, sizeof text, "level %s %g dB is beyond the slider: %.5f dB", kLevelNames[level],
                              db, levelDecibels(position));
                notes.push_back(text);
            }
            set(b, block::slider[level], position);
            set(b, block::gain[level], levelGain(position));
        }
    }
    if (edits.limitPercent) {
        const int16_t position = limitPositionForPercent(*edits.limitPercent);
        set(b, block::surroundLimit, int16_t(kLimitPositionMax - position));
    }
    if (edits.bypass) set(b, block::bypass, int16_t(1));
    if (edits.inputChannel) set(b, block::inputChannel, *edits.inputChannel);
    if (edits.encoderMode) set(b, block::encoderMode, *edits.encoderMode);

    const int16_t startMs = delayFromBox(edits.startDelayText, get(b, block::startDelayMs), "start", notes);
    const int16_t endMs = delayFromBox(edits.endDelayText, get(b, block::endDelayMs), "end", notes);

    std::vector<uint8_t> pointBuffer(kPointBufferBytes, 0);
    int32_t count = 0;
    if (edits.path) {
        const auto& drawn = *edits.path;
        count = int32_t(drawn.size());
        if (count > kLayoutPointLimit)
            notes.push_back("the path has " + std::to_string(count) + " points; the first 1100 are laid out");
        for (int32_t i = 0; i < count && i <= kRecordedPointLimit; ++i)
            setPointEntry(pointBuffer.data(), i, drawn[size_t(i)].x, drawn[size_t(i)].y);
    } else {
        count = takeBackStoredPath(b, get(b, block::pointCount), pointBuffer.data());
    }
    const PathLayout layout = layoutPath(b, pointBuffer.data(), count, clip, startMs, endMs);
    if (layout.stereoRequired) notes.push_back(kStereoRequiredMessage);
    if (layout.delaysTooLarge) notes.push_back(kDelaysTooLargeMessage);
    return layout;
}

}  // namespace corv
