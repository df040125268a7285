/*
 * Turns recorded pan points into timed path entries in the settings block, and recovers points
 * from a path stored there. layoutPath shares the clip's frames among the points, adds an entry
 * for each non-zero delay and closes the run with time 0. takeBackStoredPath reads up to that zero
 * and leaves recognised delay entries out, so its points and count can go back into layoutPath.
 */
#include "editor/path_layout.h"

#include "editor/delay_entry.h"
#include "core/host_record.h"
#include "core/settings_block.h"

namespace corv {

namespace {

constexpr int32_t kStoredRunLimit = kLayoutPointLimit + 2;  // start entry, 1100 points, end entry

int32_t clampCount(int32_t count) {
    return count < 0 ? 0 : (count > kLayoutPointLimit ? kLayoutPointLimit : count);
}

void writeEntry(uint8_t* b, int32_t index, int16_t x, int16_t y, int64_t time) {
    setPathX(b, index, x);
    setPathY(b, index, y);
    setPathTime(b, index, int32_t(uint32_t(uint64_t(time))));  // low 32 bits, as int32 arithmetic would
}

}  // namespace

// Leaves the entry's time as it was, since layoutPath reads only positions from its input. The
// index is not checked here.
void setPointEntry(uint8_t* pointBuffer, int32_t index, int16_t x, int16_t y) {
    uint8_t* const e = pointBuffer + index * block::kPathEntryBytes;
    set(e, pathEntry::x, x);
    set(e, pathEntry::y, y);
}

PathLayout layoutPath(uint8_t* b, const uint8_t* pointEntries, int32_t pointCount, const ClipFormat& clip,
                      int16_t startDelayMs, int16_t endDelayMs) {
    PathLayout out;
    const int32_t n = clampCount(pointCount);
    set(b, block::startDelayMs, startDelayMs);
    set(b, block::endDelayMs, endDelayMs);
    set(b, block::pointCount, int16_t(n));
    // With no points the delays and the count are already stored, but the old path entries stay.
    if (n == 0) return out;

    // The points may be the block's own path: take the positions before writing.
    int16_t xs[kLayoutPointLimit], ys[kLayoutPointLimit];
    for (int32_t i = 0; i < n; ++i) {
        xs[i] = get(pointEntries + i * block::kPathEntryBytes, pathEntry::x);
        ys[i] = get(pointEntries + i * block::kPathEntryBytes, pathEntry::y);
    }

    out.laidOut = true;
    set(b, block::sampleRate, clip.sampleRateHz);
    set(b, block::commitMark, block::kCommitMark);
    const int32_t clipFrames = clip.clipLengthBytes / frameBytes(clip.formatFlags);
    out.stereoRequired = (clip.formatFlags & kFormatStereo) == 0;

    out.startFrames = delayFrames(startDelayMs, clip.sampleRateHz);
    out.endFrames = delayFrames(endDelayMs, clip.sampleRateHz);
    // Subtracting in 64 bits lets oversized delays give a negative result, which the next test
    // catches.
    int64_t pathFrames = int64_t(clipFrames) - out.startFrames - out.endFrames;
    if (pathFrames < 1) {
        out.startFrames = 0;
        out.endFrames = 0;
        set(b, block::startDelayMs, get(b, block::pathStartDelay));
        set(b, block::endDelayMs, get(b, block::pathEndDelay));
        out.delaysTooLarge = true;
        pathFrames = clipFrames;
    }
    // The division rounds down: 1000 frames with delays of 100 each and 3 points give 800 / 3 =
    // 266, so the points fall at 101, 367 and 633 and the end entry at 999.
    int64_t framesPerPoint = pathFrames / n;
    if (framesPerPoint < 1) framesPerPoint = 1;  // also for an empty clip
    out.framesPerPoint = int32_t(framesPerPoint);

    int32_t entry = 0;
    if (out.startFrames != 0) writeEntry(b, entry++, xs[0], ys[0], out.startFrames);
    // The added 1 keeps the first point off time 0, which would end the run, when there is no
    // start delay.
    const int64_t firstTime = int64_t(out.startFrames) + 1;
    for (int32_t i = 0; i < n; ++i) writeEntry(b, entry++, xs[i], ys[i], firstTime + i * framesPerPoint);
    if (out.endFrames != 0)
        writeEntry(b, entry++, xs[n - 1], ys[n - 1], firstTime + n * framesPerPoint + out.endFrames);
    writeEntry(b, entry++, xs[n - 1], ys[n - 1], 0);
    writeEntry(b, entry++, xs[n - 1], ys[n - 1], 0);
    out.entriesWritten = entry;
    return out;
}

int32_t takeBackStoredPath(const uint8_t* b, int16_t pointCount, uint8_t* pointBuffer) {
    int32_t run = 0;
    while (run < kStoredRunLimit && pathTime(b, run) != 0) ++run;

    int32_t first = 0;
    // A first point laid out without a start delay has time 1, so only a later time can mark a
    // start entry.
    if (run >= 2 && get(b, block::startDelayMs) != 0 && pathTime(b, 0) > 1 && pathX(b, 0) == pathX(b, 1) &&
        pathY(b, 0) == pathY(b, 1))
        first = 1;

    // A count that reaches past the points (a block written elsewhere) must not
    // take the end entry for a point: the last entry is that entry when the end
    // delay is set and it repeats the position before it.
    int32_t end = run;
    const int32_t count = clampCount(pointCount);
    // For a start entry, 3 points and an end entry, run is 5 and first is 1. A count of 3 is below
    // 4 and already excludes the end entry; a count of 10 gets here, end becomes 4 and n is 3.
    if (count >= run - first && run - first >= 2 && get(b, block::endDelayMs) != 0 &&
        pathX(b, run - 1) == pathX(b, run - 2) && pathY(b, run - 1) == pathY(b, run - 2))
        end = run - 1;
    const int32_t n = count < end - first ? count : end - first;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* e = pointBuffer + i * block::kPathEntryBytes;
        set(e, pathEntry::x, pathX(b, first + i));
        set(e, pathEntry::y, pathY(b, first + i));
        set(e, pathEntry::time, pathTime(b, first + i));
    }
    // The closing entry sits at index n, so the buffer needs room for n + 1 entries.
    if (n > 0) {
        uint8_t* e = pointBuffer + n * block::kPathEntryBytes;
        set(e, pathEntry::x, pathX(b, first + n - 1));
        set(e, pathEntry::y, pathY(b, first + n - 1));
        set(e, pathEntry::time, int32_t(0));
    }
    return n;
}

}  // namespace corv
