// The simple encoder, fast: a run of frames in blocks. Per block the channel
// signals of every frame, the surround's FIR sums for the whole block with a
// SIMD kernel, then the frames' outputs. The bytes left in the frames and in
// the block are those of the reference kernel (reference_runs.cpp), bit for bit.
#include <cstring>

#include "engine/fast_runs.h"
#include "engine/gain_cache.h"
#include "engine/pinned_arithmetic.h"
#include "engine/sample_io.h"

namespace corv {

namespace {

using namespace fast;

// Where a run's frames come from and go to: the host's frames along the pan
// path. The Io is copied into the block loop as values, so its fields stay in
// registers across the loop's stores.
struct FrameBytesIo {
    uint8_t* frames;
    bool sixteenBit;
    int16_t inputChannel;
    const int16_t* x;
    const int16_t* y;
    GainCache gains;

    explicit FrameBytesIo(const FrameRun& run)
        : frames(run.frames), sixteenBit(run.sixteenBit), inputChannel(run.inputChannel), x(run.x), y(run.y) {}
    size_t frameSize() const { return sixteenBit ? 4 : 2; }
    float input(int32_t f) const { return readInputSample(frames + size_t(f) * frameSize(), sixteenBit, inputChannel); }
    const PanGains& gainsAt(int32_t f) { return gains.at(x[f], y[f]); }
    void write(int32_t f, double lt, double rt, EncoderContext& ctx) const {
        writeOutputFrame(frames + size_t(f) * frameSize(), sixteenBit, lt, rt, ctx.clippedSamples);
    }
};

// Float signals in, float Lt and Rt out (the float stream entries).
struct SignalIo {
    const float* x;
    const PanGains* g;
    float* lt;
    float* rt;
    double* ltWide;
    double* rtWide;

    explicit SignalIo(const SignalRun& run)
        : x(run.x), g(run.g), lt(run.lt), rt(run.rt), ltWide(run.ltWide), rtWide(run.rtWide) {}
    float input(int32_t f) const { return x[f]; }
    const PanGains& gainsAt(int32_t f) const { return g[f]; }
    void write(int32_t f, double l, double r, EncoderContext&) const {
        if (ltWide) {
            ltWide[f] = l;
            rtWide[f] = r;
            return;
        }
        lt[f] = float(l);
        rt[f] = float(r);
    }
};

template <class Io>
void simpleBlocks(Io io, int32_t count, EncoderContext& ctx) {
    const int32_t r0 = ctx.ringIndex;
    double taps[32];
    toDoubles(ctx.coefficients->simpleTaps, kSimpleRingLength, taps);
    const bool tapsQuick = quickTaps(taps, kSimpleRingLength);
    const Stages stages = stagesFor(ctx.kernel);
    const fir::Kernel quick = stages.quick;
    const int32_t blockFrames = stages.firstBlock;
    uint8_t* const line = delayLine(ctx.block, 0);

    alignas(32) double hist[kHistDoubles];
    alignas(32) double sums[kOutDoubles];
    float left[kBlockFrames], right[kBlockFrames], centre[kBlockFrames];
    int32_t lastUnfit = readRingHistory(line, r0, kSimpleOlder, hist, -(1 << 30));
    std::memset(hist + kSimpleOlder, 0, sizeof(double) * (kHistDoubles - kSimpleOlder));

    for (int32_t f0 = 0; f0 < count; f0 += blockFrames) {
        const int32_t n = count - f0 < blockFrames ? count - f0 : blockFrames;

        for (int32_t j = 0; j < n; ++j) {
            const float x = io.input(f0 + j);
            const PanGains& g = io.gainsAt(f0 + j);
            left[j] = channelSignal(x, g.left);
            const float C = channelSignal(x, g.center);
            right[j] = channelSignal(x, g.right);
            const float S = channelSignal(x, g.surround);
            centre[j] = float(double(C) * kMatrixScale);
            hist[kSimpleOlder + j] = S;
            if (!quickSample(S)) lastUnfit = f0 + j;
        }

        if (quick && tapsQuick && lastUnfit < f0 - kSimpleOlder) {
            quick(hist, taps, kSimpleOlder, sums, n, nullptr);
        } else {
            fir::portable(hist, taps, kSimpleOlder, sums, n, nullptr);
        }

        for (int32_t j = 0; j < n; ++j) {
            const float surround = float(sums[j] * kMatrixScale);
            const double lt = (double(centre[j]) + left[j]) - surround;
            const double rt = (double(surround) + right[j]) + centre[j];
            io.write(f0 + j, lt, rt, ctx);
        }

        if (f0 + n == count) {
            writeRingBack(line, hist, f0 - kSimpleOlder, count, r0, kSimpleRingLength);
        } else {
            std::memmove(hist, hist + n, sizeof(double) * kSimpleOlder);
        }
    }

    ctx.ringIndex = (r0 + count) % kSimpleRingLength;
}

template <class Run, class Io>
void simpleRunFast(const Run& run, EncoderContext& ctx, void (*reference)(const Run&, EncoderContext&)) {
    if (run.count <= 0) return;
    // Ring indices outside 0..30 never reach an encoder (the render frame starts
    // them from 0); should one come, the reference decides what it means.
    if (ctx.ringIndex < 0 || ctx.ringIndex > kFullRingLength - 1) {
        reference(run, ctx);
        return;
    }
    Run rest = run;
    if (ctx.ringIndex > kSimpleRingLength - 1) {
        // An index of 15..30 left by the full encoder serves one frame, then wraps to 0.
        Run head = run;
        head.count = 1;
        reference(head, ctx);
        rest = afterFrames(run, 1);
        if (rest.count == 0) return;
    }
    if (!ringCopiesAgree(delayLine(ctx.block, 0), ctx.ringIndex, kSimpleRingLength)) {
        // Right after the full encoder: the first 15 frames go frame by frame,
        // after which both copies of the ring agree again.
        Run head = rest;
        head.count = rest.count < kSimpleRingLength ? rest.count : kSimpleRingLength;
        reference(head, ctx);
        rest = afterFrames(rest, head.count);
        if (rest.count == 0) return;
    }
    simpleBlocks(Io(rest), rest.count, ctx);
}

}  // namespace

void encodeSimpleRunFast(const FrameRun& run, EncoderContext& ctx) {
    simpleRunFast<FrameRun, FrameBytesIo>(run, ctx, encodeSimpleRunReference);
}

void encodeSimpleSignalsFast(const SignalRun& run, EncoderContext& ctx) {
    simpleRunFast<SignalRun, SignalIo>(run, ctx, encodeSimpleSignalsReference);
}

}  // namespace corv
