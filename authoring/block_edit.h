#pragma once
// What the plug-in's editor does to a settings block, for the tool: an editor
// session in which the named controls are changed and OK is pressed. Setup's
// block steps (a new block, the layout repair, bits per sample) are the
// render floor's, in render/block_setup.h.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "authoring/typed_path.h"
#include "editor/field_mapping.h"
#include "editor/path_layout.h"
#include "render/block_setup.h"

namespace corv {

// The controls a command line can change; each unset one keeps the block's value.
struct SettingEdits {
    std::optional<std::vector<PanPosition>> path;  // a new drawing; otherwise OK takes the stored path back
    std::optional<std::string> startDelayText;     // what is typed into the delay boxes
    std::optional<std::string> endDelayText;
    std::optional<int16_t> inputChannel;           // 0 left, 1 right, 2 both
    std::optional<int16_t> encoderMode;            // 0 full, 1 simple
    std::optional<std::array<double, kLevelCount>> levelsDb;  // L, C, R, S, Lt, Rt
    std::optional<int32_t> limitPercent;           // 0..100, as box 1039 shows it
    bool bypass = false;
    std::optional<std::vector<Keyframe>> keyframes;  // a path with times, written by the tool
    bool heldPoints = false;                        // the typed points held, not swept (the editor's layout)

    bool any() const {
        return path || keyframes || startDelayText || endDelayText || inputChannel || encoderMode || levelsDb || limitPercent ||
               bypass;
    }
};

// The editor opened on `block`, the edits made, OK pressed: the settings are
// written, the delays read from their boxes and clamped, and the path (the new
// drawing, or the stored one taken back) laid out over `clip`. Adds a line to
// `notes` for each message box OK would show and for every value the editor
// would have clamped.
PathLayout commitEdits(uint8_t* block, const SettingEdits& edits, const ClipFormat& clip,
                       std::vector<std::string>& notes);

// A line naming both lengths when the block's path and a clip of `clipFrames`
// at `rateHz` do not fit (empty when they do): a path laid out by OK that ends
// well before or after the clip (laid out for another clip), or a path of the
// tool's own times (keyframes) that runs past the clip's end.
std::string pathLengthNote(const uint8_t* block, int64_t clipFrames, int32_t rateHz);

}  // namespace corv
