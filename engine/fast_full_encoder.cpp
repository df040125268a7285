// The full encoder, fast: a run of frames taken in blocks. Per block, the
// delay-line inputs of every frame first (they depend on the frame alone), then
// all five FIR filters for the whole block with a SIMD kernel (the FIR outputs
// of different frames are independent), and the one part that feeds back from
// frame to frame, the three all-pass sections, serially: they ride along in
// the next block's FIR kernels, whose sums leave room between their roundings.
// Then the output conversion. The bytes left in the frames and in the block
// are those of the reference kernel (reference_runs.cpp), bit for bit.
//
// The delay lines are read from the block's rings once, at the start of a run,
// into straight histories of doubles, and the last 31 samples go back into the
// rings, in their ring layout, at the end of the run. Everything works in fixed
// stack scratch: nothing is allocated while rendering.
#include <cstring>

#include "engine/fast_runs.h"
#include "engine/gain_cache.h"
#include "engine/pan_law.h"
#include "engine/pinned_arithmetic.h"
#include "engine/sample_io.h"

namespace corv {

namespace {

using namespace fast;

// Where a run's frames come from and go to: the host's frames, read as the
// input signal along the pan path and written back by the sample conversion.
struct FrameBytesIo {
    const FrameRun& run;
    GainCache gains;
    alignas(32) PanGains panGains[kBlockFrames + 4];

    explicit FrameBytesIo(const FrameRun& r) : run(r) {}

    int32_t frameSize() const { return run.sixteenBit ? 4 : 2; }

    // The delay-line inputs of frames f0 .. f0 + n - 1; whether all lie in the
    // quick kernels' range.
    bool inputs(const Stages& stages, int32_t f0, int32_t n, const double* levelGains, double* surround,
                double* frontLeft, double* frontRight) {
        gains.fill(run.x + f0, run.y + f0, n, panGains);
        for (int32_t j = n; j < n + 4; ++j) panGains[j] = PanGains{0, 0, 0, 0};  // the last group's spare frames
        return stages.inputs(run.frames + size_t(f0) * size_t(frameSize()), run.sixteenBit, run.inputChannel,
                             panGains, n, levelGains, surround, frontLeft, frontRight);
    }

    void outputs(const Stages& stages, int32_t f0, int32_t n, const double* fL, const double* fR, const float* P,
                 double gainLt, double gainRt, EncoderContext& ctx) {
        stages.outputs(fL, fR, P, n, gainLt, gainRt, run.sixteenBit,
                       run.frames + size_t(f0) * size_t(frameSize()), ctx.clippedSamples);
    }
};

// Float signals in, float Lt and Rt out (the float stream entries).
struct SignalIo {
    const SignalRun& run;
    alignas(32) PanGains panGains[kBlockFrames + 4];

    explicit SignalIo(const SignalRun& r) : run(r) {}

    bool inputs(const Stages& stages, int32_t f0, int32_t n, const double* levelGains, double* surround,
                double* frontLeft, double* frontRight) {
        std::memcpy(panGains, run.g + f0, sizeof(PanGains) * size_t(n));
        for (int32_t j = n; j < n + 4; ++j) panGains[j] = PanGains{0, 0, 0, 0};  // the last group's spare frames
        return stages.signalInputs(run.x + f0, panGains, n, levelGains, surround, frontLeft, frontRight);
    }

    void outputs(const Stages& stages, int32_t f0, int32_t n, const double* fL, const double* fR, const float* P,
                 double gainLt, double gainRt, EncoderContext&) {
        if (!run.ltWide) {
            stages.signalOutputs(fL, fR, P, n, gainLt, gainRt, run.lt + f0, run.rt + f0);
            return;
        }
        for (int32_t j = 0; j < n; ++j) {
            run.ltWide[f0 + j] = (fL[j] - P[j]) * gainLt;
            run.rtWide[f0 + j] = (double(P[j]) + fR[j]) * gainRt;
        }
    }
};

// One run of count frames through the full encoder: the state its blocks share.
template <class Io>
class FullBlocks {
public:
    FullBlocks(Io& io, int32_t count, EncoderContext& ctx)
        : io_(io), ctx_(ctx), stages_(stagesFor(ctx.kernel)), count_(count), r0_(ctx.ringIndex) {
        loadTaps();
        loadHistories();
        const CoefficientSet& set = *ctx.coefficients;
        job_ = {{nullptr, nullptr, nullptr},
                {set.allPassCoef[0], set.allPassCoef[1], set.allPassCoef[2]},
                {ctx.allPassState[0], ctx.allPassState[1], ctx.allPassState[2]},
                scaledSurround_, 0, 0};
        levelGains_[0] = ctx.gain[kLevelL];
        levelGains_[1] = ctx.gain[kLevelC];
        levelGains_[2] = ctx.gain[kLevelR];
        levelGains_[3] = ctx.gain[kLevelS];
        gainLt_ = ctx.gain[kLevelLt];
        gainRt_ = ctx.gain[kLevelRt];
    }

    void run() {
        for (int32_t f0 = 0, b = 0; f0 < count_; f0 += blockAt(f0), ++b) {
            const int32_t n = blockAt(f0);
            const bool last = f0 + n == count_;
            formInputs(f0, n);
            filterBlock(f0, n, b & 1, last);
            if (last) {
                writeRingsBack(f0);
            } else {
                shiftHistories(n);
            }
        }
        finishPending();

        ctx_.ringIndex = (r0_ + count_) % kFullRingLength;
        ctx_.allPassState[0] = job_.state[0];
        ctx_.allPassState[1] = job_.state[1];
        ctx_.allPassState[2] = job_.state[2];
    }

private:
    // Taps as doubles, by line: low, mid, high band, then the front filter twice.
    void loadTaps() {
        const CoefficientSet& set = *ctx_.coefficients;
        toDoubles(set.lowTaps, kFullRingLength, taps_[0]);
        toDoubles(set.midTaps, kFullRingLength, taps_[1]);
        toDoubles(set.highTaps, kFullRingLength, taps_[2]);
        toDoubles(set.frontTaps, kFullRingLength, taps_[3]);
        for (int32_t l = 0; l < block::kDelayLineCount; ++l) lineTaps_[l] = taps_[l < 3 ? l : 3];
        for (const auto& t : taps_) tapsQuick_ = tapsQuick_ && quickTaps(t, kFullRingLength);
    }

    // Straight histories: entries 0..29 the older samples before the block, then
    // the block's own samples. lastUnfit_ is the run frame of the latest sample
    // outside the quick kernels' range (a block's own samples count as its last frame).
    void loadHistories() {
        const int32_t firstBlock = count_ < stages_.firstBlock ? count_ : stages_.firstBlock;
        for (int32_t l = 0; l < block::kDelayLineCount; ++l) {
            lastUnfit_ = readRingHistory(delayLine(ctx_.block, l), r0_, kFullOlder, hist_[l], lastUnfit_);
            // The kernels may read past the block's samples; give them zeros there.
            const int32_t written = kFullOlder + firstBlock;
            std::memset(hist_[l] + written, 0, sizeof(double) * size_t(kHistDoubles - written));
        }
        // The three surround lines take the same samples; while their older samples
        // agree too (always, unless the simple encoder ran), they share one history.
        for (int32_t m = 0; m < kFullOlder; ++m)
            sharedSurround_ = sharedSurround_ && std::memcmp(&hist_[0][m], &hist_[1][m], sizeof(double)) == 0 &&
                              std::memcmp(&hist_[0][m], &hist_[2][m], sizeof(double)) == 0;
        for (int32_t l = 0; l < block::kDelayLineCount; ++l)
            lineHist_[l] = sharedSurround_ && l < 3 ? hist_[0] : hist_[l];
    }

    int32_t blockAt(int32_t f0) const {
        const int32_t size = f0 == 0 ? stages_.firstBlock : stages_.rideBlock;
        return count_ - f0 < size ? count_ - f0 : size;
    }

    // The five delay-line inputs of the block; the three surround lines take the
    // same samples.
    void formInputs(int32_t f0, int32_t n) {
        if (!io_.inputs(stages_, f0, n, levelGains_, lineHist_[kLineSurroundLow] + kFullOlder,
                        lineHist_[kLineFrontLeft] + kFullOlder, lineHist_[kLineFrontRight] + kFullOlder))
            lastUnfit_ = f0 + n - 1;
        if (!sharedSurround_) {
            std::memcpy(lineHist_[kLineSurroundMid] + kFullOlder, lineHist_[kLineSurroundLow] + kFullOlder,
                        sizeof(double) * size_t(n));
            std::memcpy(lineHist_[kLineSurroundHigh] + kFullOlder, lineHist_[kLineSurroundLow] + kFullOlder,
                        sizeof(double) * size_t(n));
        }
    }

    // All five filters for the whole block, the previous block's all-pass
    // sections riding along. In the run's last block, whose own sections no
    // later block could carry, they ride on its two front filters (the band
    // outputs are complete by then). The block's tap sums read the samples of
    // frames f0 - 30 .. f0 + n - 1.
    void filterBlock(int32_t f0, int32_t n, int32_t outSet, bool last) {
        const fir::Kernel kernel =
            stages_.quick && tapsQuick_ && lastUnfit_ < f0 - kFullOlder ? stages_.quick : fir::portable;
        double(*const out)[kOutDoubles] = firOut_[outSet];
        for (int32_t l = 0; l < block::kDelayLineCount; ++l) {
            if (last && l == kLineFrontLeft) startAllPassJob(f0, n, outSet);
            kernel(lineHist_[l], lineTaps_[l], kFullOlder, out[l], n, pendingCount_ ? &job_ : nullptr);
        }
        if (!last) startAllPassJob(f0, n, outSet);
    }

    // The block's all-pass sections become the job that the next filters carry,
    // once the previous block's job is finished and its outputs written.
    void startAllPassJob(int32_t f0, int32_t n, int32_t outSet) {
        finishPending();
        job_.u[0] = firOut_[outSet][kLineSurroundLow];
        job_.u[1] = firOut_[outSet][kLineSurroundMid];
        job_.u[2] = firOut_[outSet][kLineSurroundHigh];
        job_.count = n;
        job_.done = 0;
        pendingFirst_ = f0;
        pendingCount_ = n;
        pendingSet_ = outSet;
    }

    // The pending block's remaining all-pass frames, then its outputs.
    void finishPending() {
        if (pendingCount_ == 0) return;
        fir::finishAllPass(job_);
        io_.outputs(stages_, pendingFirst_, pendingCount_, firOut_[pendingSet_][kLineFrontLeft],
                    firOut_[pendingSet_][kLineFrontRight], scaledSurround_, gainLt_, gainRt_, ctx_);
        pendingCount_ = 0;
    }

    // Each line's older samples for the next block: the last 30 of this one.
    void shiftHistories(int32_t n) {
        for (int32_t l = 0; l < block::kDelayLineCount; ++l)
            if (!(sharedSurround_ && (l == kLineSurroundMid || l == kLineSurroundHigh)))
                std::memmove(lineHist_[l], lineHist_[l] + n, sizeof(double) * kFullOlder);
    }

    // After the last block (starting at run frame f0), the last 31 samples of
    // every line back into its ring.
    void writeRingsBack(int32_t f0) {
        for (int32_t l = 0; l < block::kDelayLineCount; ++l)
            writeRingBack(delayLine(ctx_.block, l), lineHist_[l], f0 - kFullOlder, count_, r0_, kFullRingLength);
    }

    Io& io_;
    EncoderContext& ctx_;
    const Stages stages_;
    const int32_t count_;  // frames of the run
    const int32_t r0_;     // ring index at its start
    double levelGains_[4];
    double gainLt_, gainRt_;
    double taps_[4][32];
    const double* lineTaps_[block::kDelayLineCount];
    bool tapsQuick_ = true;
    bool sharedSurround_ = true;
    int32_t lastUnfit_ = -(1 << 30);
    alignas(32) double hist_[block::kDelayLineCount][kHistDoubles];
    double* lineHist_[block::kDelayLineCount];
    // FIR outputs of two blocks: the one being filtered and the one whose
    // all-pass sections run along with those filters.
    alignas(32) double firOut_[2][block::kDelayLineCount][kOutDoubles];
    alignas(32) float scaledSurround_[kBlockFrames];
    fir::AllPassJob job_;
    // The block whose all-pass job is under way and whose outputs wait for it.
    int32_t pendingFirst_ = 0, pendingCount_ = 0, pendingSet_ = 0;
};

// The delay-line inputs of count frames, frame j's input signal input(j), in
// the arithmetic of encodeFullFrame; whether all lie in the quick kernels' range.
template <class Input>
bool inputsPortable(Input input, const PanGains* g, int32_t count, const double* levelGains, double* surround,
                    double* frontLeft, double* frontRight) {
    bool fit = true;
    for (int32_t j = 0; j < count; ++j) {
        const float x = input(j);
        const float L = channelSignal(x, levelGains[0], g[j].left);
        const float C = channelSignal(x, levelGains[1], g[j].center);
        const float R = channelSignal(x, levelGains[2], g[j].right);
        const float S = channelSignal(x, levelGains[3], g[j].surround);
        const float centre = float(double(C) * kMatrixScale);
        surround[j] = S;
        frontLeft[j] = float(double(centre) + L);
        frontRight[j] = float(double(R) + centre);
        fit = fit && quickSample(surround[j]) && quickSample(frontLeft[j]) && quickSample(frontRight[j]);
    }
    return fit;
}

// The shared way into the blocks: an index that only the reference knows what
// to make of, or rings whose two copies disagree (right after the simple
// encoder: the first 31 frames go frame by frame, after which both copies of
// every ring agree again).
template <class Run, class Io>
void fullRunFast(const Run& run, EncoderContext& ctx, void (*reference)(const Run&, EncoderContext&)) {
    if (run.count <= 0) return;
    // Ring indices outside 0..30 never reach an encoder (the render frame starts
    // them from 0); should one come, the reference decides what it means.
    if (ctx.ringIndex < 0 || ctx.ringIndex > kFullRingLength - 1) {
        reference(run, ctx);
        return;
    }
    Run rest = run;
    bool agree = true;
    for (int32_t l = 0; l < block::kDelayLineCount; ++l)
        agree = agree && ringCopiesAgree(delayLine(ctx.block, l), ctx.ringIndex, kFullRingLength);
    if (!agree) {
        Run head = run;
        head.count = run.count < kFullRingLength ? run.count : kFullRingLength;
        reference(head, ctx);
        rest = afterFrames(run, head.count);
        if (rest.count == 0) return;
    }
    Io io(rest);
    FullBlocks<Io>(io, rest.count, ctx).run();
}

}  // namespace

bool stage::fullInputsPortable(const uint8_t* frames, bool sixteenBit, int16_t inputChannel, const PanGains* g,
                               int32_t count, const double* levelGains, double* surround, double* frontLeft,
                               double* frontRight) {
    const int32_t frameSize = sixteenBit ? 4 : 2;
    return inputsPortable([&](int32_t j) { return readInputSample(frames + j * frameSize, sixteenBit, inputChannel); },
                          g, count, levelGains, surround, frontLeft, frontRight);
}

void stage::fullOutputsPortable(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                                double gainRt, bool sixteenBit, uint8_t* frames, uint64_t& clipped) {
    const int32_t frameSize = sixteenBit ? 4 : 2;
    for (int32_t j = 0; j < count; ++j)
        writeOutputFrame(frames + j * frameSize, sixteenBit, (fL[j] - P[j]) * gainLt, (double(P[j]) + fR[j]) * gainRt,
                         clipped);
}

void encodeFullRunFast(const FrameRun& run, EncoderContext& ctx) {
    fullRunFast<FrameRun, FrameBytesIo>(run, ctx, encodeFullRunReference);
}

void encodeFullSignalsFast(const SignalRun& run, EncoderContext& ctx) {
    fullRunFast<SignalRun, SignalIo>(run, ctx, encodeFullSignalsReference);
}

bool stage::signalInputsPortable(const float* x, const PanGains* g, int32_t count, const double* levelGains,
                                 double* surround, double* frontLeft, double* frontRight) {
    return inputsPortable([x](int32_t j) { return x[j]; }, g, count, levelGains, surround, frontLeft, frontRight);
}

void stage::signalOutputsPortable(const double* fL, const double* fR, const float* P, int32_t count, double gainLt,
                                  double gainRt, float* lt, float* rt) {
    for (int32_t j = 0; j < count; ++j) {
        lt[j] = float((fL[j] - P[j]) * gainLt);
        rt[j] = float((double(P[j]) + fR[j]) * gainRt);
    }
}

}  // namespace corv
