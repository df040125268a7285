#pragma once
// The block-wise fast encoders share one FIR kernel shape: the frames of a run
// laid out as one straight history of doubles, each holding a float32 value,
// so a kernel computes many frames' tap sums side by side. Only the all-pass
// sections feed back from frame to frame; the FIR outputs of different frames
// are independent.
#include <cstdint>

#include "engine/encoded_pair.h"
#include "engine/pan_law.h"
#include "engine/pinned_arithmetic.h"

namespace corv {

// Which FIR kernel the fast encoders run, chosen per render (EncoderContext):
// automatic takes AVX2 when the CPU has it (with FMA) and SSE2 otherwise, and
// simd128 in the WebAssembly build; tests and benchmarks pin one to measure or
// check it on a machine that would pick another. portable is the plain C++
// kernel every build has.
enum class FastKernel { automatic, portable, sse2, avx2, simd128 };
// The kernel that runs for a choice on this processor (never automatic): AVX2
// without the instructions runs SSE2, and a processor without SSE2 portable.
FastKernel activeFastKernel(FastKernel choice);

namespace fir {

// A FIR over a straight history: frame j's newest sample is hist[older + j],
// its older samples, oldest first, hist[j .. j + older - 1], and taps[0] meets
// the newest, taps[1..older] the older ones from the oldest on, as in the ring.
// out[j] receives the tap sum for j in [0, count), rounded to float after every
// tap, the first product included (held as a double). Kernels may compute up to
// kChunkPad frames past count: hist and out must have room for them.
//
// The full encoder's all-pass sections (of the previous block, or in a run's
// last block of its own) ride along as a job (null for none): the SIMD kernels
// run one of its frames every other tap, so its chain of dependent roundings
// runs while their own sums wait on theirs.
struct AllPassJob;
using Kernel = void (*)(const double* hist, const double* taps, int32_t older, double* out, int32_t count,
                        AllPassJob* job);
constexpr int32_t kChunkPad = 48;

// The three all-pass sections (low, mid, high) over count frames, in the
// arithmetic of encodeFullFrame, giving the scaled surround P of each frame.
struct AllPassJob {
    const double* u[3];  // the bands' FIR outputs, frame by frame
    double coef[3];      // a of each band
    float state[3];      // s of each band, carried from frame to frame
    float* scaled;       // P, out
    int32_t count;
    int32_t done;
};

// Internal linkage: each file gets its own copy, compiled for its own
// instruction set (one AVX2 copy picked for every file would be wrong on a CPU
// without AVX2).
namespace {

// One frame of the job, with the states in the caller's locals.
inline void allPassFrame(const AllPassJob& job, int32_t i, float& s0, float& s1, float& s2) {
    const double uLow = job.u[0][i], uMid = job.u[1][i], uHigh = job.u[2][i];
    const float vLow = allPassStep(uLow, job.coef[0], s0);
    const float vMid = allPassStep(uMid, job.coef[1], s1);
    const float vHigh = allPassStep(uHigh, job.coef[2], s2);
    job.scaled[i] = float((double(vHigh) + vMid + vLow) * double(kMatrixScale));
}

// The frames of the job not yet done.
inline void finishAllPass(AllPassJob& job) {
    float s0 = job.state[0], s1 = job.state[1], s2 = job.state[2];
    for (int32_t i = job.done; i < job.count; ++i) allPassFrame(job, i, s0, s1, s2);
    job.done = job.count;
    job.state[0] = s0;
    job.state[1] = s1;
    job.state[2] = s2;
}

}  // namespace

// The canonical arithmetic with a float conversion after every tap; exact for
// every input, NaN and infinities included.
void portable(const double* hist, const double* taps, int32_t older, double* out, int32_t count, AllPassJob* job);

// SIMD kernels that round each tap sum to float inside double registers, by
// splitting the double with 2^29 + 1. They give the canonical bits when every
// history sample is 0 or has a magnitude in [kQuickLow, kQuickHigh] and every
// tap is 0 or has a magnitude in [2^-14, 1]: then every product is exact and a
// multiple of 2^-149, so each tap sum is either in the normal float range or
// exactly representable. The caller checks the ranges.
//
// One difference remains: they give +0 where the canonical sum is -0 (every
// product -0). No byte depends on it: a zero FIR output u meets the all-pass as
// v = s - a*u, s' = u + a*v, and s' is +0 for either sign of u whenever s is
// zero (and u's sign does not matter when s is not); the sign can only reach P,
// Lt and Rt as the sign of a zero, and a zero is sample 0 either way.
// quickLanes2 is the 2-lane kernel (engine/lanes2_kernels.cpp) that x86's SSE2
// and WebAssembly's simd128 run; quickAvx2 the 4-lane one of engine/x86.
void quickLanes2(const double* hist, const double* taps, int32_t older, double* out, int32_t count, AllPassJob* job);
void quickAvx2(const double* hist, const double* taps, int32_t older, double* out, int32_t count, AllPassJob* job);
constexpr double kQuickLow = 0x1p-89;
constexpr double kQuickHigh = 0x1p100;

}  // namespace fir

// The per-frame stages around the filters, over a block of frames at once.
namespace stage {

// The full encoder's delay-line inputs of count frames: from each frame's input
// signal (read from the frames as readInputSample does) and its pan gains g[j],
// with the level gains L, C, R, S, the surround S[j] and the front sums FL[j],
// FR[j] (float32 values held as doubles), in the arithmetic of encodeFullFrame.
// Returns whether all of them lie in the quick kernels' range. Reads only the
// count frames; g needs 3 spare entries of zero gains past count, and the
// outputs may be written up to 3 entries past count.
using FullInputs = bool (*)(const uint8_t* frames, bool sixteenBit, int16_t inputChannel, const PanGains* g,
                            int32_t count, const double* levelGains, double* surround, double* frontLeft,
                            double* frontRight);
// Lt = (fL - P) * gainLt and Rt = (P + fR) * gainRt of count frames, stored
// into the frames by the sample conversion (16-bit or 8-bit, saturating, NaN
// to 0), the clipped samples added to `clipped`. Writes exactly count frames.
using FullOutputs = void (*)(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                             double gainRt, bool sixteenBit, uint8_t* frames, uint64_t& clipped);

bool fullInputsPortable(const uint8_t*, bool, int16_t, const PanGains*, int32_t, const double*, double*, double*,
                 double*);
bool fullInputsLanes2(const uint8_t*, bool, int16_t, const PanGains*, int32_t, const double*, double*, double*,
                      double*);
bool fullInputsAvx2(const uint8_t*, bool, int16_t, const PanGains*, int32_t, const double*, double*, double*,
                 double*);
void fullOutputsPortable(const double*, const double*, const float*, int32_t, double, double, bool, uint8_t*,
                         uint64_t&);

// The same two stages for float signals: the inputs from each frame's signal
// x[j] (read for the count frames only) and gains g[j] (3 spare entries of zero
// gains past count), the outputs Lt and Rt rounded to float, written for
// exactly count frames.
using SignalInputs = bool (*)(const float* x, const PanGains* g, int32_t count, const double* levelGains,
                              double* surround, double* frontLeft, double* frontRight);
using SignalOutputs = void (*)(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                               double gainRt, float* lt, float* rt);

bool signalInputsPortable(const float*, const PanGains*, int32_t, const double*, double*, double*, double*);
bool signalInputsLanes2(const float*, const PanGains*, int32_t, const double*, double*, double*, double*);
bool signalInputsAvx2(const float*, const PanGains*, int32_t, const double*, double*, double*, double*);
void signalOutputsPortable(const double*, const double*, const float*, int32_t, double, double, float*, float*);
void signalOutputsLanes2(const double*, const double*, const float*, int32_t, double, double, float*, float*);
void signalOutputsAvx2(const double*, const double*, const float*, int32_t, double, double, float*, float*);
void fullOutputsLanes2(const double*, const double*, const float*, int32_t, double, double, bool, uint8_t*,
                       uint64_t&);
void fullOutputsAvx2(const double*, const double*, const float*, int32_t, double, double, bool, uint8_t*, uint64_t&);
}  // namespace stage

}  // namespace corv
