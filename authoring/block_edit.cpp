#include "authoring/block_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "authoring/typed_path.h"

#include "core/host_record.h"
#include "core/settings_block.h"
#include "editor/commit.h"
#include "editor/controls.h"
#include "editor/delay_entry.h"
#include "editor/editor_session.h"
#include "engine/level_gains.h"
#include "engine/limit_law.h"
#include "render/render_buffer.h"

namespace corv {

namespace {


// What GetDlgItemInt gives for a delay box: the typed text, or the kept value
// that an untouched box shows. Notes text the editor would have changed.
int32_t boxValue(const std::optional<std::string>& typed, int16_t shown, const char* which,
                 std::vector<std::string>& notes) {
    if (!typed) return shown;
    bool translated = false;
    const int32_t read = delayTextValue(typed->c_str(), &translated);
    const int16_t stored = clampDelayMs(read);
    if (!translated || std::to_string(read) != *typed)
        notes.push_back(std::string(which) + " delay '" + *typed + "' reads as " + std::to_string(stored) +
                        " ms, as the editor's box reads it");
    else if (stored != read)
        notes.push_back(std::string(which) + " delay " + *typed + " ms is outside 0..9999: " + std::to_string(stored) +
                        " ms");
    return read;
}

}  // namespace

PathLayout commitEdits(uint8_t* b, const SettingEdits& edits, const ClipFormat& clip, std::vector<std::string>& notes) {
    // The editor opens on the block through the session the dialog opens through.
    std::vector<uint8_t> pointBuffer(kPointBufferBytes, 0);
    EditorState state;
    EditorSession session(state);
    session.open(b, pointBuffer.data());

    // The controls the command line names.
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
            // Each slider on its own position: the gang switch would drag the others along.
            state.slider[level] = position;
            state.gain[level] = levelGain(position);
        }
    }
    if (edits.limitPercent) moveLimit(state, kScrollThumbPosition, limitPositionForPercent(*edits.limitPercent));
    if (edits.bypass) state.bypass = 1;
    if (edits.inputChannel) applyCommand(state, kInputLeftId + *edits.inputChannel, false);
    if (edits.encoderMode) state.encoderMode = *edits.encoderMode;  // no control shows it
    if (edits.path) {
        // A typed path is a sweep through its points, drawn densely: as many
        // points as OK lays out (one per frame on a clip shorter than that).
        // The held-points layout takes the points as drawn, thinned evenly
        // when there are more than OK lays out.
        const auto& keys = *edits.path;
        const int32_t clipFrames = clip.clipLengthBytes / frameBytes(clip.formatFlags);
        int32_t samples = clipFrames < kLayoutPointLimit ? clipFrames : kLayoutPointLimit;
        if (samples < 2) samples = 2;
        const std::vector<PanPosition> drawn =
            edits.heldPoints ? heldPoints(keys, kLayoutPointLimit) : sweepPoints(keys, samples);
        if (edits.heldPoints && keys.size() > size_t(kLayoutPointLimit))
            notes.push_back("the path has " + std::to_string(keys.size()) + " points; " +
                            std::to_string(kLayoutPointLimit) + " of them, evenly over its length, are laid out");
        const int32_t count = int32_t(drawn.size());
        for (int32_t i = 0; i < count; ++i) setPointEntry(pointBuffer.data(), i, drawn[size_t(i)].x, drawn[size_t(i)].y);
        state.pathEdited = true;
        state.pointCount = int16_t(count);
        state.recordCursor = count < kRecordedPointLimit ? count : kRecordedPointLimit;
    }

    // A path with the tool's own times keeps them through OK unless a new one is given.
    std::vector<uint8_t> timed;
    if (!edits.path && !edits.keyframes && hasTimedPath(b)) {
        timed.assign(b, b + kSettingsBlockBytes);
        notes.push_back("the block's path has times of its own (keyframes): they are kept, not spread evenly "
                        "again by OK; give --path or --keyframes to replace it");
    }

    // OK: the boxes read as numbers (an untouched box shows the kept delay), then the commit.
    const int32_t startBox = boxValue(edits.startDelayText, state.startDelayMs, "start", notes);
    const int32_t endBox = boxValue(edits.endDelayText, state.endDelayMs, "end", notes);
    const CommitResult result = session.commit(b, startBox, endBox, clip);
    if (edits.path)  // a drawing's times are OK's
        std::memset(b + pathEntryOffset(0) + pathEntry::kSpareOffset, 0, pathEntry::kSpareBytes);
    if (!timed.empty()) restoreTimedPath(b, timed.data());
    if (edits.keyframes) writeTimedPath(b, *edits.keyframes, clip.sampleRateHz);
    if (clip.clipLengthBytes > 0 && clip.sampleRateHz > 0) {
        const std::string fit = pathLengthNote(b, clip.clipLengthBytes / frameBytes(clip.formatFlags), clip.sampleRateHz);
        if (!fit.empty()) notes.push_back(fit);
    }
    if (result.layout.stereoRequired) notes.push_back(kStereoRequiredMessage);
    if (result.layout.delaysTooLarge) notes.push_back(kDelaysTooLargeMessage);
    return result.layout;
}

std::string pathLengthNote(const uint8_t* block, int64_t clipFrames, int32_t rateHz) {
    if (clipFrames <= 0 || rateHz <= 0 || get(block, block::pointCount) <= 0) return "";
    // The times as the render walks them at this rate (rescaled between rate classes).
    std::vector<uint8_t> walked(block, block + kSettingsBlockBytes);
    rescalePathTimes(walked.data(), rateHz);
    int64_t end = 0;
    bool held = true;  // one position all along: how its times are laid out is not heard
    for (int32_t i = 0; i <= block::kPathEntryLimit; ++i) {
        const int32_t t = pathTime(walked.data(), i);
        if (t == 0 && i > 0) break;  // the path's end
        if (t > end) end = t;
        held = held && pathX(block, i) == pathX(block, 0) && pathY(block, i) == pathY(block, 0);
    }
    if (held) return "";
    const bool timed = hasTimedPath(block);
    // OK lays a path out over the whole clip: a gap of more than a twentieth
    // of it (and a quarter second) means another clip's layout.
    const int64_t slack = std::max<int64_t>(clipFrames / 20, rateHz / 4);
    char text[240];
    const double endS = double(end) / rateHz, clipS = double(clipFrames) / rateHz;
    if (end > clipFrames + slack)
        std::snprintf(text, sizeof text, "the %s runs to %.3f s, the clip is %.3f s long: the path past %.3f s is not heard",
                      timed ? "keyframes' path" : "path (laid out for another clip)", endS, clipS, clipS);
    else if (!timed && end + slack < clipFrames)
        std::snprintf(text, sizeof text,
                      "the path was laid out for a clip of %.3f s, the clip is %.3f s long: the path ends at %.3f s "
                      "and its last position holds (a setting option lays it out again over this clip)",
                      endS, clipS, endS);
    else
        return "";
    return text;
}

}  // namespace corv
