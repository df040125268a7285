#pragma once
// Motion as people type it. A typed path's points are keyframes evenly spaced
// in time and joined by straight lines; the sweep is sampled into the points
// of a dense drawing, which OK then lays out as it lays out any drawing.
// Keyframes with times ("0s 0,0; 1.5s 511,0; 3s 255,255") are written into
// the block's entries with times of the tool's own, sampled along the same
// straight lines, with a hold where two keyframes share a position.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/field_mapping.h"

namespace corv {

struct Keyframe {
    double seconds = 0;
    PanPosition at;
};

// The sweep through `keys` sampled at `count` points, the first and last
// exactly on the first and last key.
std::vector<PanPosition> sweepPoints(const std::vector<PanPosition>& keys, int32_t count);

// The points themselves, each held until the next (the editor's literal
// layout); more than `limit` are thinned evenly over the whole path.
std::vector<PanPosition> heldPoints(const std::vector<PanPosition>& keys, int32_t limit);

// "TIME x,y; TIME x,y ..." (';' or new lines between keyframes; '#' starts a
// comment; TIME as 1.5s, 1500ms, 1.5 or 0:01.5). Times may not go back.
std::string parseKeyframes(const std::string& text, std::vector<Keyframe>& keys);

// The 4 spare bytes of entry 0 of a path whose times the tool wrote.
constexpr char kTimedPathMark[4] = {'T', 'i', 'm', 'e'};

// Writes the keyframes into `block` as entries with times at `sampleRateHz`
// (entry 0 holds the first position up to the first keyframe, the last
// position holds after the last), with the count, rate and commit mark OK
// would write. Returns the entries written before the two ending ones.
int32_t writeTimedPath(uint8_t* block, const std::vector<Keyframe>& keys, int32_t sampleRateHz);

bool hasTimedPath(const uint8_t* block);

// After OK on a block whose path has the tool's times (`timed`, the block as
// it was before): its entries, point count, delays, rate and commit mark back
// into `block`, so the times survive an OK that laid the points out again.
void restoreTimedPath(uint8_t* block, const uint8_t* timed);

}  // namespace corv
