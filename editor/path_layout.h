#pragma once
// What OK does with the pan path: spread the recorded points evenly in time
// over the clip's frames between the start and end delays and write them into
// the settings block, and, when nothing was drawn, take the stored path back
// as the points to lay out again. Portable: the dialog's OK and the
// command-line tool call the same functions.
#include <cstdint>

#include "core/clip_format.h"
#include "core/settings_block.h"

namespace corv {

constexpr int32_t kLayoutPointLimit = block::kPathEntryLimit;  // points laid out at most
// The recording buffer's entries have the stored path's layout: pathEntry's
// fields (core/settings_block.h), block::kPathEntryBytes apart.

constexpr const char* kCommitMessageTitle = "Corvantine output options error";
constexpr const char* kStereoRequiredMessage = "Stereo output is required for the Corvantine to operate";
constexpr const char* kDelaysTooLargeMessage = "Start and/or End Delay amounts are too large";

struct PathLayout {
    bool laidOut = false;         // there were points, so the path was written
    bool stereoRequired = false;  // show kStereoRequiredMessage, then carry on
    bool delaysTooLarge = false;  // show kDelaysTooLargeMessage, then carry on
    int32_t startFrames = 0;      // the delays as used, in frames (0 after delaysTooLarge)
    int32_t endFrames = 0;
    int32_t framesPerPoint = 0;
    int32_t entriesWritten = 0;   // path entries written, the two terminating ones included
};

// OK's layout of the path into `block` (16384 bytes).
//
// In: `pointEntries`, the points in recording order as 12-byte entries (x at
// +0, y at +2, as in the recording buffer; only x and y are read, and the
// buffer may be the block's own path); `pointCount`, the recorded or taken-back
// count; the clip; the two delays as OK stores them (already through
// clampDelayMs). The block's `pathStartDelay` and `pathEndDelay` are the
// fallback delays and must hold what the dialog read when it opened.
//
// Writes `startDelayMs`, `endDelayMs` and `pointCount` (cut to 0..1100). With
// at least one point it also writes `sampleRate`, `commitMark` 100 and the path:
// a start entry (P0, startFrames) when the start delay is not 0 frames, point i
// at startFrames + 1 + i * framesPerPoint, an end entry (Pn-1, after the last
// point's share plus endFrames) when the end delay is not 0 frames, and two
// terminating entries (Pn-1, time 0). When the delays leave less than one frame
// they are dropped for the path, `startDelayMs`/`endDelayMs` take the block's
// `pathStartDelay`/`pathEndDelay`, and the points span the whole clip. The
// spare bytes of every entry and all later entries are left as they were.
// With no points nothing else is written and no message applies.
//
// The dialog shows the messages the result names, in the order stereo then
// delays, and keeps startFrames/endFrames as its module-wide values.
PathLayout layoutPath(uint8_t* block, const uint8_t* pointEntries, int32_t pointCount, const ClipFormat& clip,
                      int16_t startDelayMs, int16_t endDelayMs);

// OK on a dialog where nothing was drawn: copy the stored path's recorded
// points from `block` into `pointBuffer` (entries of 12 bytes, room for at
// least 1101) and return how many to lay out.
//
// Only the recorded points come back, never the start and end delay entries,
// so OK on an untouched dialog keeps the path's positions. The stored run is
// the entries before the first time 0 (at most 1102: a start entry, 1100 points
// and an end entry). Entry 0 is taken for a start entry when the block's
// `startDelayMs` is not 0, entry 0 is due after frame 1 and entry 1 repeats its
// position; the points follow it, and at most `pointCount` of them (cut to
// 0..1100) are taken, so an end entry after them stays behind. A `pointCount`
// larger than the stored points takes only those: the last entry of the run is
// then taken for an end entry when the block's `endDelayMs` is not 0 and it
// repeats the position before it. A delay entry is only ever recognised where
// it repeats its neighbour, so no position of the path is lost. x, y and time
// are copied, then one entry with the last position and time 0 is added.
int32_t takeBackStoredPath(const uint8_t* block, int16_t pointCount, uint8_t* pointBuffer);

// Entry i of a recording buffer.
void setPointEntry(uint8_t* pointBuffer, int32_t index, int16_t x, int16_t y);

}  // namespace corv
