#include "render/path_walk.h"

#include <cstring>

#include "engine/pan_law.h"
#include "render/render_buffer.h"

namespace corv {

PathCursor::PathCursor(const uint8_t* block, bool limitSurround, int16_t surroundLimit)
    : block_(block), limitSurround_(limitSurround), surroundLimit_(surroundLimit) {
    load();
}

PathCursor::PathCursor(const uint8_t* block)
    : PathCursor(block, get(block, block::encoderMode) != 1, get(block, block::surroundLimit)) {}

void PathCursor::load() {
    time_ = pathTime(block_, entry_);
    x_ = pathX(block_, entry_);
    y_ = pathY(block_, entry_);
    // The surround limit comes before the clamps, so a limit outside 0..255
    // is cut by them.
    if (limitSurround_ && y_ > surroundLimit_) y_ = surroundLimit_;
    x_ = clampPanX(x_);
    y_ = clampPanY(y_);
}

void PathCursor::catchUp(int32_t frameCounter) {
    while (stepFor(frameCounter)) {
    }
}

const uint8_t* ClipPathWalk::prepare(const uint8_t* block, int32_t sampleRateHz) {
    std::memcpy(block_, block, sizeof block_);
    if (sampleRateHz != get(block_, block::sampleRate)) rescalePathTimes(block_, sampleRateHz);
    return block_;
}

ClipPathWalk::ClipPathWalk(const uint8_t* block, int32_t sampleRateHz, int16_t formatFlags, int32_t bufferBytes)
    : cursor_(prepare(block, sampleRateHz)) {
    const int32_t frames = bufferBytes / frameBytes(formatFlags);
    bufferFrames_ = frames < 1 ? 1 : frames;
}

void ClipPathWalk::next(int32_t count, int16_t* xs, int16_t* ys) {
    while (count > 0) {
        // A new execute call starts on every whole buffer.
        if (frame_ % bufferFrames_ == 0) cursor_.catchUp(frame_);
        const int32_t left = bufferFrames_ - frame_ % bufferFrames_;
        const int32_t n = count < left ? count : left;
        cursor_.walk(frame_, n, xs, ys);
        xs += n;
        ys += n;
        count -= n;
    }
}

}  // namespace corv
