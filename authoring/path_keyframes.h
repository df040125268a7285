#pragma once
// A stored path read back as keyframes: the corners of the piecewise-linear
// motion it makes in time and position, its holds and its jumps. The tool's
// keyframes (writeTimedPath) come back as they were written; a drawn path comes
// back as the few straight legs it is close to.
//
// Times are exact to the frame of the block's rate: the timed layout ends a
// leg's last entry on the frame of the keyframe that closes it, so a keyframe's
// frame is an entry's time, not a point between entries. Positions are read
// from the straight line through a leg's entries, so a leg with few entries
// (a quick move) may come back a step off; `exact` says whether writing the
// keyframes again gives the block's own entries.
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/typed_path.h"

namespace corv {

struct PathKeyframe {
    int64_t frame = 0;  // at the block's sample rate
    PanPosition at;
};

struct PathKeyframes {
    int32_t sampleRateHz = 0;  // the block's: the rate the frames count at
    std::vector<PathKeyframe> keys;
    bool exact = false;  // writeTimedPath(keys) gives the block's entries, count and mark
};

// The keyframes of `block`'s path (none without a path or a sample rate).
PathKeyframes readKeyframes(const uint8_t* block);

// The keyframes as the seconds parseKeyframes takes, each frame / rate.
std::vector<Keyframe> keyframeSeconds(const PathKeyframes& read);

// "1.5s 256,128" a line, as `new --keyframes-file` reads it; the times
// written with enough digits that the frame comes back at the block's rate.
std::string keyframeLines(const PathKeyframes& read);

}  // namespace corv
