#pragma once
// What the plug-in's setup and its editor do to a settings block, for the
// tool: a new block as setup creates it, and an editor session in which the
// named controls are changed and OK is pressed.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "editor/field_mapping.h"
#include "editor/path_layout.h"

namespace corv {

// The controls a command line can change; each unset one keeps the block's value.
struct SettingEdits {
    std::optional<std::vector<PanPosition>> path;  // a new drawing; otherwise OK takes the stored path back
    std::optional<std::string> startDelayText;     // what is typed into the delay boxes
    std::optional<std::string> endDelayText;
    std::optional<int16_t> inputChannel;           // 0 left, 1 right, 2 both
    std::optional<int16_t> encoderMode;            // 0 full, 1 simple
    std::optional<std::array<double, 6>> levelsDb; // L, C, R, S, Lt, Rt
    std::optional<int32_t> limitPercent;           // 0..100, as box 1039 shows it
    bool bypass = false;

    bool any() const {
        return path || startDelayText || endDelayText || inputChannel || encoderMode || levelsDb || limitPercent ||
               bypass;
    }
};

// Setup's part: the layout check and the bits per sample of the clip.
void runSetup(uint8_t* block, int16_t formatFlags);

// A zero block with the defaults, as the first setup of a clip leaves it.
std::vector<uint8_t> newSettingsBlock(int16_t formatFlags);

// The editor opened on `block`, the edits made, OK pressed: the settings are
// written, the delays read from their boxes and clamped, and the path (the new
// drawing, or the stored one taken back) laid out over `clip`. Adds a line to
// `notes` for each message box OK would show and for every value the editor
// would have clamped.
PathLayout commitEdits(uint8_t* block, const SettingEdits& edits, const ClipFormat& clip,
                       std::vector<std::string>& notes);

}  // namespace corv
