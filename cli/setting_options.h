#pragma once
// The setting options that `render` and `new` share: each acts as the editor's
// control of the same name, changed before OK.
#include <string>
#include <vector>

#include "authoring/block_edit.h"
#include "cli/command_line.h"

namespace corv {

// The options' lines for a command's --help.
#define CORV_SETTING_OPTIONS_HELP \
    "setting options (as the editor would set them before OK):\n" \
    "  --path \"x,y x,y ...\"  a new pan path: x 0..511 left to right, y 0..255 front to rear;\n" \
    "                        a sweep through the points, evenly in time over the path's span\n" \
    "  --path-file FILE      the same, read from FILE ('#' starts a comment)\n" \
    "  --held-points         the path's points held one after another (the editor's layout)\n" \
    "  --keyframes \"0s 0,0; 1.5s 511,0; 3s 255,255\"   a path at given times: straight\n" \
    "                        lines between keyframes, a hold where two share a position;\n" \
    "                        the first is held before its time, the last after\n" \
    "  --keyframes-file FILE the same, one keyframe a line ('#' starts a comment)\n" \
    "  --start-delay MS      --end-delay MS   delays of the path, 0..9999 ms\n" \
    "  --input left|right|both   the channel of a stereo clip encoded: left by default, as\n" \
    "                        in the host (the plug-ins' default is both); a warning says\n" \
    "                        when the other channel holds different sound\n" \
    "  --encoder full|simple   --bypass\n" \
    "  --levels L,C,R,S,Lt,Rt    levels in dB, to the nearest slider position (+3.02 .. -14.56)\n" \
    "  --limit PERCENT       surround limit as the editor's percentage (0 rear .. 100 front)\n" \
    "A block whose path has keyframe times keeps them through later setting options.\n"

// Takes the option `name` (and its value) into `edits`; files it reads are
// added to `inputFiles`. Returns false for an option it does not know.
bool takeSettingOption(const std::string& name, Args& args, SettingEdits& edits, std::vector<std::string>& inputFiles);

// Usage errors for options that do not go together.
void checkSettingEdits(const SettingEdits& edits);

// OK on `block` with the edits; OK's messages and the editor's clamps become warnings.
void commitAndReport(uint8_t* block, const SettingEdits& edits, const ClipFormat& clip);

}  // namespace corv
