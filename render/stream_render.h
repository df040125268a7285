#pragma once
// The encoder over a stream of float frames, for shells that own their state
// (the Linux plug-ins, the tool's float formats): planar channel buffers, the
// position (or the four channel signals) given by the caller, the filter
// history in the instance, frames counted in 64 bits.
//
// A float sample s / 32768 enters the encoder as the 16-bit sample s does; Lt
// and Rt leave at full scale 1.0, rounded to float and not clipped.
//
// A host's stream never restarts, so no input may poison the filter history
// for good: a sample that is not finite enters as 0, and a finite one beyond
// +-kStreamInputBound enters as that bound (a sample near the float limit
// would overflow a channel signal at +3 dB, and the all-pass sections would
// then turn inf - inf into NaN for ever). Subnormal samples enter as they are.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/settings_block.h"
#include "engine/coefficient_sets.h"
#include "engine/high_rate_sets.h"
#include "engine/numeric_constants.h"
#include "engine/pan_law.h"
#include "engine/strided_encoder.h"
#include "engine/wideband_encoder.h"
#include "render/render_buffer.h"

namespace corv {

// The engine's input bound (2^20, 120 dB above full scale): every channel
// signal, filter output and all-pass state stays finite (and inside the quick
// kernels' range) below it.
constexpr float kStreamInputBound = kInputBound;

// The full encoder's phase network: the three band sections every host of the
// settings block renders, or the wideband quadrature pair (the surround 90
// degrees behind the front from 2 Hz to 20 kHz), which only the streams have.
enum class PhaseNetwork { classic, wideband };

// What the caller sets for one call; held for every frame of it.
struct StreamSettings {
    int16_t x = 255, y = 0;        // pan position, clamped to 0..511, 0..255
    int16_t inputChannel = 2;      // 0 left, 1 right, 2 the mean of both
    bool simple = false;           // encoder mode 1: the simple encoder
    bool bypass = false;           // the input passes through (as admitted, see above)
    int16_t surroundLimit = 255;   // the full encoder holds y at or in front of it
    float gain[kLevelCount] = {1, 1, 1, 1, 1, 1};  // L, C, R, S, Lt, Rt, linear
    PhaseNetwork network = PhaseNetwork::classic;  // the full encoder's; the simple one has none
};

// One instance's state. Its block holds only the delay lines, the ring index
// and the all-pass states; nothing in it is shared between instances.
struct StreamEncoder {
    uint8_t block[kSettingsBlockBytes] = {};
    const CoefficientSet* coefficients = nullptr;
    int32_t rateHz = 0;
    uint64_t framesDone = 0;
    // The encoder with its own history, for what the block cannot serve: the
    // high-rate sets (60 to 200 kHz: taps `stride` frames apart, an image
    // filter on the outputs) and the wideband network at any rate.
    StridedEncoder own;
    int32_t stride = 1;
    // At the high rates the block kernels run the classic network as `stride`
    // encoders of the base rate side by side: frame t's filters and all-pass
    // sections meet only frames t - stride, t - 2 stride..., so the frames of
    // one phase (t modulo the stride) are a base-rate stream of their own, with
    // a block of its own (the bits of the frame-by-frame encoder).
    std::vector<uint8_t> phaseBlocks;  // stride blocks
    int32_t nextPhase = 0;             // the phase of the next frame encoded so
    // Scratch for one run, made when the stream is opened: the pair before the
    // image filter, and one phase's frames.
    std::vector<double> wideLt, wideRt, phaseLt, phaseRt;
    std::vector<float> phaseX;
    std::vector<PanGains> phaseG;
};

// What a stream at one rate is built from, all a pure function of the rate:
// the coefficient set, the high-rate stride and image filter, and the wideband
// network designed for the rate (the costly part, about 1.5 ms). A shell that
// opens many streams at one rate designs once and opens each from it.
struct StreamDesign {
    int32_t rateHz = 0;
    const CoefficientSet* coefficients = nullptr;
    HighRateSet high;  // stride 1 and no image filter below the high rates
    WidebandNetwork wide;
};

// False for a rate without a designed coefficient set: the three classes, and
// 60 to 200 kHz with the high-rate sets.
bool designStream(int32_t rateHz, StreamDesign& out);

// Opens the encoder from a design: clears the filter history, designs nothing.
void openStream(StreamEncoder& e, const StreamDesign& design);

// Both steps at once. False (and the encoder unusable) for a rate without a
// designed coefficient set.
bool openStream(StreamEncoder& e, int32_t rateHz);
// Those rates in words, for messages.
constexpr const char* kStreamRatesText = "10-15, 15-30 and 30-50 kHz, each bound excluded, and 60-200 kHz";

// The sample as the encoder takes it: 0 for one that is not finite, the bound
// for a finite one beyond it, any other as it is.
inline float admitStreamSample(float v) { return admitSample(v); }

// Encodes frames from the two inputs into Lt and Rt. Any output may be the same
// buffer as any input. Renders in the default float mode whatever the calling
// thread's mode, which it gets back. Both paths give the same bits; the fast
// one runs the block encoders' SIMD kernels (the encoder with its own history,
// for high rates and the wideband network, goes frame by frame on either);
// `kernel` pins the fast path's FIR kernel, as for renderBuffer.
void renderStream(StreamEncoder& e, const StreamSettings& s, const float* inLeft, const float* inRight,
                  float* outLt, float* outRt, uint32_t frames, RenderPath path = RenderPath::fast,
                  FastKernel kernel = FastKernel::automatic);

// The encoder fed by channel signals given as they are (a finished mix's
// left, centre, right and surround) instead of a source and a position; the
// settings' position, input channel and surround limit play no part. The
// levels, both encoders, the coefficient sets and their arithmetic are those
// of a panned source: channels that are exactly a source's pan-law signals
// give the panned render's bits at 0 dB channel levels (the simple encoder
// ignores the levels). Bypass passes L and R. Buffers and float mode as for
// renderStream.
void renderStreamChannels(StreamEncoder& e, const StreamSettings& s, const float* left, const float* centre,
                          const float* right, const float* surround, float* outLt, float* outRt, uint32_t frames,
                          RenderPath path = RenderPath::fast, FastKernel kernel = FastKernel::automatic);

}  // namespace corv
