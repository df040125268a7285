#pragma once
// The execute call: copy the host's buffer, walk it along the stored pan path
// and encode every frame in place, carrying the filter history in the block.
#include <cstdint>

#include "core/clip_format.h"
#include "engine/fast_encoder.h"

namespace corv {

// What the render needs of one execute call, with the handles already
// followed: plain pointers and numbers, so the render runs anywhere.
struct FilterRecordView {
    uint8_t* block = nullptr;           // the 16384-byte settings block, or null
    const uint8_t* source = nullptr;
    uint8_t* dest = nullptr;
    int32_t bufferOffset = 0;
    int32_t bufferLength = 0;
    int32_t clipLength = 0;
    int16_t formatFlags = 0;
    int32_t sampleRate = 0;
};

// The execute call a host makes for one buffer of a clip, its handles already
// followed: `source` and `dest` are the buffer's bytes (the same memory for a
// render in place), `offsetBytes` where the buffer starts in the clip. For
// those who play the host: the tool, the page, the tests and the benchmarks.
inline FilterRecordView bufferCall(uint8_t* block, const uint8_t* source, uint8_t* dest, int32_t offsetBytes,
                                   int32_t lengthBytes, const ClipFormat& clip) {
    FilterRecordView call;
    call.block = block;
    call.source = source;
    call.dest = dest;
    call.bufferOffset = offsetBytes;
    call.bufferLength = lengthBytes;
    call.clipLength = clip.clipLengthBytes;
    call.formatFlags = clip.formatFlags;
    call.sampleRate = clip.sampleRateHz;
    return call;
}


// Which implementation of the frame loop runs. Both give the same bytes; the
// reference follows the behaviour frame by frame, the fast path works on runs
// of frames with SIMD.
enum class RenderPath { reference, fast };

// Renders in the default float mode whatever the calling thread's mode, which it
// gets back. Returns the output samples it clipped at full scale (for the
// caller's summary; the render keeps no count of its own). `kernel` pins the
// fast path's FIR kernel (tests and benchmarks); the reference ignores it.
uint64_t renderBuffer(const FilterRecordView& call, RenderPath path = RenderPath::fast,
                      FastKernel kernel = FastKernel::automatic);

// The stored path times count frames at the block's rate; when the clip's rate
// class differs, scale them (and the two path delays) to the new class.
void rescalePathTimes(uint8_t* block, int32_t newRateHz);

}  // namespace corv
