#pragma once
// A run of consecutive frames of one buffer, already positioned along the pan
// path by the render frame, handed to an encoder kernel. The reference kernels
// take the frames one at a time; the fast kernels take the run as a whole.
// Both leave the same bytes in the frames and the same state behind.
#include <cstdint>

#include "core/settings_block.h"
#include "engine/coefficient_sets.h"
#include "engine/fast_encoder.h"
#include "engine/pan_law.h"

namespace corv {

struct FrameRun {
    uint8_t* frames = nullptr;  // first frame, in the destination buffer (in place)
    int32_t count = 0;          // frames in the run
    bool sixteenBit = true;     // 4-byte frames of int16; else 2-byte frames of uint8
    int16_t inputChannel = 0;
    const int16_t* x = nullptr;  // per-frame pan position, clamped to 0..511
    const int16_t* y = nullptr;  // per-frame, clamped to 0..255 (surround limit applied)
};

// A run of frames given as float signals, for the float stream entries: frame
// j's input signal x[j] and its pan gains g[j]. Channel signals given as they
// are (a mix's L, C, R, S) enter as x = 1 and g = the four channels: the
// encoders' arithmetic then takes each channel as it takes x * g. Lt and Rt
// leave at full scale 1.0, rounded to float and not clipped; they may not
// overlap x or g.
struct SignalRun {
    const float* x = nullptr;
    const PanGains* g = nullptr;
    int32_t count = 0;
    float* lt = nullptr;
    float* rt = nullptr;
    // When set, Lt and Rt leave here instead, unrounded (the doubles the
    // encoder formed), for a filter that still follows them.
    double* ltWide = nullptr;
    double* rtWide = nullptr;
};

// The encoders' state for one execute call: working copies of the ring index and
// the all-pass states, the delay lines in the block itself.
struct EncoderContext {
    const CoefficientSet* coefficients = nullptr;
    float gain[kLevelCount] = {1, 1, 1, 1, 1, 1};  // L, C, R, S, Lt, Rt (full encoder only)
    uint8_t* block = nullptr;            // settings block holding the five delay lines
    int32_t ringIndex = 0;               // 0..30 full, 0..14 simple (15..30 once after a switch)
    float allPassState[3] = {0, 0, 0};   // low, mid, high (full encoder only)
    uint64_t clippedSamples = 0;         // output samples clipped at full scale, added to by FrameRun kernels
    FastKernel kernel = FastKernel::automatic;  // the FIR kernel the fast kernels run
};

// Every kernel follows the arithmetic of engine/delay_line.h and the two
// per-frame encoders to the bit; a FIR sum starts from the first product
// rounded to float32 (not from 0.0f plus it). The render frame only hands over
// ring indices in 0..30.
void encodeFullRunReference(const FrameRun& run, EncoderContext& ctx);
void encodeSimpleRunReference(const FrameRun& run, EncoderContext& ctx);
void encodeFullRunFast(const FrameRun& run, EncoderContext& ctx);
void encodeSimpleRunFast(const FrameRun& run, EncoderContext& ctx);
void encodeFullSignalsReference(const SignalRun& run, EncoderContext& ctx);
void encodeSimpleSignalsReference(const SignalRun& run, EncoderContext& ctx);
void encodeFullSignalsFast(const SignalRun& run, EncoderContext& ctx);
void encodeSimpleSignalsFast(const SignalRun& run, EncoderContext& ctx);

}  // namespace corv
