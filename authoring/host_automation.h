#pragma once
// A block's pan path (as the render walks it) written as the automation of the
// plug-in's controls in a host: an ffmpeg `asendcmd` script, and MLT keyframe
// strings for x and y. The other settings of the block become the controls'
// fixed values.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/ports/port_table.h"

namespace corv {

// A position that holds from `frame` on.
struct PositionStep {
    int64_t frame;
    int16_t x, y;
};

// Every change of position over the clip's `frames`, the first at frame 0, as
// the render walks the block's path in execute calls of `bufferBytes`.
std::vector<PositionStep> walkPositionSteps(const uint8_t* block, int32_t sampleRateHz, int16_t formatFlags,
                                            int32_t bufferBytes, int64_t frames);

// The block's settings as the controls' values (x and y left at their
// defaults). Adds a line to `notes` for a setting no control value reproduces.
void controlsFromBlock(const uint8_t* block, float (&controls)[ports::kControlPortCount],
                       std::vector<std::string>& notes);

// The steps as ffmpeg applies them in blocks of `blockFrames` (asetnsamples=n=N):
// each change moved to the block start nearest it, so a block holds the
// position of its middle frame; of the changes that meet at one start, the last.
std::vector<PositionStep> alignToBlocks(const std::vector<PositionStep>& steps, int64_t blockFrames);

enum class CommandTarget { lv2, ladspa };

// The asendcmd script: the fixed controls and the first position at time 0,
// then one interval per change. A change of frame k is sent at time k / rate,
// rounded to ffmpeg's microsecond clock as it rounds frame times, so with
// one-frame blocks (asetnsamples=n=1) it lands on frame k exactly. `filter` is
// the target's name in the graph (the filter's name or its @instance name).
// With steps aligned to blocks of N frames, each change lands on the start of
// its block with asetnsamples=n=N; `blockFrames` is named in the script's header.
//
// `variant` is the plug-in the script drives: the panner's controls (as
// controlsFromBlock gives them) go to its ports of the same symbol, and a port
// the panner has not (the discrete panners' LFE send) takes `extra`'s value
// where given, else its default. LADSPA's cN counts that plug-in's ports.
struct ExtraControl {
    const char* symbol;
    float value;
};
std::string ffmpegSendCommands(const std::vector<PositionStep>& steps, const float (&controls)[ports::kControlPortCount],
                               int32_t sampleRateHz, CommandTarget target, const std::string& filter,
                               int64_t blockFrames = 1, ports::Variant variant = ports::Variant::stereo,
                               const std::vector<ExtraControl>& extra = {});

// An MLT animation string for x (or y): a discrete keyframe at every video
// frame whose first sample has a new position. MLT runs the filter once per
// video frame with the value of that frame, so the steps are held, not ramped.
std::string mltKeyframes(const std::vector<PositionStep>& steps, int32_t sampleRateHz, int32_t fpsNum,
                         int32_t fpsDen, bool yNotX);

}  // namespace corv
