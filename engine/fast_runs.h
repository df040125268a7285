#pragma once
// What the two block-wise fast encoders share: the kernels and stages of the
// current choice, the block sizes, the range checks that let the quick kernels
// run, and the moves between a block's rings and a run's straight histories.
#include <cmath>
#include <cstdint>

#include "core/byte_image.h"
#include "core/settings_block.h"
#include "engine/x86/target.h"
#include "engine/fast_encoder.h"
#include "engine/frame_run.h"
#include "engine/full_encoder.h"
#include "engine/simple_encoder.h"

namespace corv::fast {

// Frames per block: the first block of a run fills whole chunks of the widest
// kernel (no all-pass job rides along yet); the later ones whole chunks of the
// kernel that carries one. The x86-64 AVX2 kernel carries it in its widest.
constexpr int32_t kBlockFrames = 104;
constexpr int32_t kFirstBlockFrames = 96;  // the portable and SSE2 kernels, and AVX2 on i686
constexpr int32_t kRideBlockFrames = 80;
#if defined(CORV_X86_64)
constexpr int32_t kAvx2RideBlockFrames = 104;
#else
constexpr int32_t kAvx2RideBlockFrames = 80;
#endif
constexpr int32_t kAvx2FirstBlockFrames = kAvx2RideBlockFrames == 104 ? 104 : kFirstBlockFrames;

constexpr int32_t kFullOlder = kFullRingLength - 1;      // older samples each full-encoder tap sum reads
constexpr int32_t kSimpleOlder = kSimpleRingLength - 1;  // the same for the simple encoder
constexpr int32_t kHistDoubles = kFullOlder + kBlockFrames + fir::kChunkPad;
constexpr int32_t kOutDoubles = kBlockFrames + fir::kChunkPad;

// The kernels and stages of a choice on this processor, in the calling
// thread's floating-point mode; quick is null when only the portable FIR
// kernel runs.
struct Stages {
    fir::Kernel quick;
    stage::FullInputs inputs;
    stage::FullOutputs outputs;
    stage::SignalInputs signalInputs;
    stage::SignalOutputs signalOutputs;
    int32_t firstBlock, rideBlock;  // frames per block of the full encoder
};
Stages stagesFor(FastKernel choice);

// ---- Range checks that let the quick kernels run (fast_encoder.h) ----

inline bool quickSample(double v) {
    const double a = std::fabs(v);
    return a == 0.0 || (a >= fir::kQuickLow && a <= fir::kQuickHigh);
}

inline bool quickTaps(const double* taps, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const double a = std::fabs(taps[k]);
        if (!(a == 0.0 || (a >= 0x1p-14 && a <= 1.0))) return false;
    }
    return true;
}

inline void toDoubles(const float* from, int32_t count, double* to) {
    for (int32_t k = 0; k < count; ++k) to[k] = from[k];
}

inline uint8_t* delayLine(uint8_t* block, int32_t line) { return block + block::delayLineOffset(line); }

// The linear history of a ring holds its samples as one straight run only when
// the slots that a run reads from either copy agree; the ring's two copies can
// differ after the other encoder wrote the line with another length. Frames that
// start at ring index r read slot r + 1 + m for the older sample m until the
// index wraps, and slot r + 1 + m - length after: those are the pairs compared.
inline bool ringCopiesAgree(const uint8_t* line, int32_t r, int32_t length) {
    for (int32_t slot = length + 1; slot <= r + length - 1; ++slot)
        if (loadU32(line + 4 * slot) != loadU32(line + 4 * (slot - length))) return false;
    return true;
}

// A ring's older samples before a run (ring index r) as the start of a straight
// history: entry m is the older sample m, oldest first. Returns the run frame of
// the latest one outside the quick kernels' range (the older samples count as
// frames -older .. -1), or lastUnfit if none is later.
inline int32_t readRingHistory(const uint8_t* line, int32_t r, int32_t older, double* hist, int32_t lastUnfit) {
    for (int32_t m = 0; m < older; ++m) {
        hist[m] = loadF32(line + 4 * (r + 1 + m));
        if (!quickSample(hist[m]) && m - older > lastUnfit) lastUnfit = m - older;
    }
    return lastUnfit;
}

// The ring write-back at the end of a run of count frames that started at ring
// index r0: the last `length` samples go into slots r and r + length of the
// ring index r that their frame had. hist[f - histFrame0] holds run frame f's sample.
inline void writeRingBack(uint8_t* line, const double* hist, int32_t histFrame0, int32_t count, int32_t r0,
                          int32_t length) {
    const int32_t first = count > length ? count - length : 0;
    int32_t r = (r0 + first) % length;
    for (int32_t f = first; f < count; ++f) {
        const float sample = float(hist[f - histFrame0]);
        storeF32(line + 4 * r, sample);
        storeF32(line + 4 * (r + length), sample);
        r = r + 1 == length ? 0 : r + 1;
    }
}

inline FrameRun afterFrames(const FrameRun& run, int32_t frames) {
    FrameRun rest = run;
    rest.frames += size_t(frames) * size_t(run.sixteenBit ? 4 : 2);
    rest.x += frames;
    rest.y += frames;
    rest.count -= frames;
    return rest;
}

inline SignalRun afterFrames(const SignalRun& run, int32_t frames) {
    SignalRun rest = run;
    rest.x += frames;
    rest.g += frames;
    if (run.ltWide) {
        rest.ltWide += frames;
        rest.rtWide += frames;
    } else {
        rest.lt += frames;
        rest.rt += frames;
    }
    rest.count -= frames;
    return rest;
}

}  // namespace corv::fast
