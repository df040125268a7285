#include "render/stream_render.h"

#include <cstring>

#include "engine/frame_run.h"
#include "engine/high_rate_sets.h"
#include "engine/pan_law.h"
#include "render/float_mode.h"

namespace corv {

namespace {

// Frames taken per encoder run: the signals sit in stack arrays, so rendering
// allocates nothing; the run length only sets how often the kernel is entered.
constexpr uint32_t kRunFrames = 1024;

// The input signal of a frame: one channel or the mean of both.
float chosenInput(const StreamSettings& s, float left, float right) {
    return s.inputChannel == 0 ? left : s.inputChannel == 1 ? right : float((double(left) + right) * 0.5);
}

// How a call is encoded: by the block kernels on the instance's block, by
// them phase by phase at a high rate, or (the wideband network, which only the
// encoder with its own history has) frame by frame.
enum class Route { block, phases, own };

Route routeOf(const StreamEncoder& e, const StreamSettings& s) {
    if (s.network == PhaseNetwork::wideband && !s.simple) return Route::own;
    return e.stride > 1 ? Route::phases : Route::block;
}

using SignalKernel = void (*)(const SignalRun&, EncoderContext&);

// One call's encoder: the block encoders' kernels on the instance's block, or
// the encoder with its own history frame by frame.
class StreamCall {
public:
    StreamCall(StreamEncoder& e, const StreamSettings& s, RenderPath path, FastKernel kernel)
        : e_(e), s_(s), route_(routeOf(e, s)) {
        if (s.simple) kernel_ = path == RenderPath::fast ? encodeSimpleSignalsFast : encodeSimpleSignalsReference;
        else kernel_ = path == RenderPath::fast ? encodeFullSignalsFast : encodeFullSignalsReference;
        ctx_.kernel = kernel;
        ctx_.block = e.block;
        ctx_.coefficients = e.coefficients;
        ctx_.ringIndex = get(e.block, block::ringIndex);
        for (int32_t i = 0; i < 3; ++i) ctx_.allPassState[i] = get(e.block, block::allPassState[i]);
        for (int32_t level = 0; level < kLevelCount; ++level) ctx_.gain[level] = s.gain[level];
    }

    void encode(const SignalRun& run) {
        if (route_ == Route::block) {
            kernel_(run, ctx_);
            return;
        }
        double* lt = e_.wideLt.data();
        double* rt = e_.wideRt.data();
        if (route_ == Route::phases) {
            encodePhases(run, lt, rt);
        } else {
            for (int32_t i = 0; i < run.count; ++i) {
                const EncodedPair out = e_.own.fullFrameUnfiltered(panChannels(run.x[i], run.g[i], s_.gain), s_.gain, true);
                lt[i] = out.lt;
                rt[i] = out.rt;
            }
        }
        e_.own.filterImages(lt, rt, run.count, run.lt, run.rt);
    }

    // The history back into the instance for the next call.
    void finish(uint32_t frames) {
        set(e_.block, block::ringIndex, int16_t(ctx_.ringIndex));
        for (int32_t i = 0; i < 3; ++i) set(e_.block, block::allPassState[i], ctx_.allPassState[i]);
        e_.framesDone += frames;
    }

private:
    // The run's frames phase by phase through the kernel, each phase on its own
    // block; the pair, unrounded, into lt and rt.
    void encodePhases(const SignalRun& run, double* lt, double* rt) {
        const int32_t stride = e_.stride;
        for (int32_t p = 0; p < stride && p < run.count; ++p) {
            const int32_t phase = (e_.nextPhase + p) % stride;
            int32_t n = 0;
            for (int32_t i = p; i < run.count; i += stride, ++n) {
                e_.phaseX[size_t(n)] = run.x[i];
                e_.phaseG[size_t(n)] = run.g[i];
            }
            uint8_t* block = e_.phaseBlocks.data() + size_t(phase) * kSettingsBlockBytes;
            EncoderContext ctx = ctx_;
            ctx.block = block;
            ctx.ringIndex = get(block, block::ringIndex);
            for (int32_t b = 0; b < 3; ++b) ctx.allPassState[b] = get(block, block::allPassState[b]);
            SignalRun one;
            one.x = e_.phaseX.data();
            one.g = e_.phaseG.data();
            one.count = n;
            one.ltWide = e_.phaseLt.data();
            one.rtWide = e_.phaseRt.data();
            kernel_(one, ctx);
            set(block, block::ringIndex, int16_t(ctx.ringIndex));
            for (int32_t b = 0; b < 3; ++b) set(block, block::allPassState[b], ctx.allPassState[b]);
            for (int32_t i = p, j = 0; i < run.count; i += stride, ++j) {
                lt[i] = e_.phaseLt[size_t(j)];
                rt[i] = e_.phaseRt[size_t(j)];
            }
        }
        e_.nextPhase = int32_t((e_.nextPhase + run.count) % stride);
    }

    StreamEncoder& e_;
    const StreamSettings& s_;
    const Route route_;
    SignalKernel kernel_;
    EncoderContext ctx_;
};

// A call's frames in runs: fill(first, n) forms the run's input signals and
// gains (reading the whole run's inputs before any output is written, as the
// buffers may be the same), then the run is encoded.
template <class Fill>
void encodeInRuns(StreamCall& call, const float* x, const PanGains* g, float* outLt, float* outRt, uint32_t frames,
                  Fill fill) {
    for (uint32_t first = 0; first < frames; first += kRunFrames) {
        const uint32_t n = frames - first < kRunFrames ? frames - first : kRunFrames;
        fill(first, n);
        SignalRun run;
        run.x = x;
        run.g = g;
        run.count = int32_t(n);
        run.lt = outLt + first;
        run.rt = outRt + first;
        call.encode(run);
    }
    call.finish(frames);
}

// The admitted inputs pass through.
void passThrough(const float* left, const float* right, float* outLt, float* outRt, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        const float l = admitStreamSample(left[i]);
        const float r = admitStreamSample(right[i]);
        outLt[i] = l;
        outRt[i] = r;
    }
}

}  // namespace

bool designStream(int32_t rateHz, StreamDesign& d) {
    d = StreamDesign{};
    d.rateHz = rateHz;
    d.coefficients = rateClassOf(rateHz) == RateClass::none ? nullptr : &selectCoefficientSet(rateHz);
    if (!d.coefficients && highRateSetFor(rateHz, d.high)) d.coefficients = d.high.base;
    if (!d.coefficients) return false;
    d.wide = makeWidebandNetwork(*d.coefficients, rateHz);
    return true;
}

void openStream(StreamEncoder& e, const StreamDesign& d) {
    std::memset(e.block, 0, sizeof e.block);
    e.framesDone = 0;
    e.rateHz = d.rateHz;
    e.coefficients = d.coefficients;
    e.stride = d.high.stride;
    if (d.coefficients) e.own.open(*d.coefficients, d.high.stride, d.high.image, &d.wide);
    e.phaseBlocks.assign(e.stride > 1 ? size_t(e.stride) * kSettingsBlockBytes : 0, 0);
    e.nextPhase = 0;
    e.wideLt.assign(kRunFrames, 0.0);
    e.wideRt.assign(kRunFrames, 0.0);
    const size_t phaseFrames = e.stride > 1 ? kRunFrames / size_t(e.stride) + 1 : 0;
    e.phaseLt.assign(phaseFrames, 0.0);
    e.phaseRt.assign(phaseFrames, 0.0);
    e.phaseX.assign(phaseFrames, 0.0f);
    e.phaseG.assign(phaseFrames, PanGains{});
}

bool openStream(StreamEncoder& e, int32_t rateHz) {
    StreamDesign d;
    const bool ok = designStream(rateHz, d);
    openStream(e, d);
    return ok;
}

void renderStream(StreamEncoder& e, const StreamSettings& s, const float* inLeft, const float* inRight,
                  float* outLt, float* outRt, uint32_t frames, RenderPath path, FastKernel kernel) {
    if (!e.coefficients || frames == 0) return;
    const DefaultFloatMode floatMode;
    if (s.bypass) {
        passThrough(inLeft, inRight, outLt, outRt, frames);
        e.framesDone += frames;
        return;
    }
    const int16_t x = clampPanX(s.x);
    int16_t y = !s.simple && s.y > s.surroundLimit ? s.surroundLimit : s.y;
    y = clampPanY(y);

    StreamCall call(e, s, path, kernel);
    float signal[kRunFrames];
    PanGains gains[kRunFrames];
    const PanGains g = computePanGains(x, y);
    for (PanGains& each : gains) each = g;  // the position holds for the whole call

    encodeInRuns(call, signal, gains, outLt, outRt, frames, [&](uint32_t first, uint32_t n) {
        // The channel choice outside the loops, so that each is a plain vector loop.
        const float* const l = inLeft + first;
        const float* const r = inRight + first;
        if (s.inputChannel == 0) {
            for (uint32_t i = 0; i < n; ++i) signal[i] = admitStreamSample(l[i]);
        } else if (s.inputChannel == 1) {
            for (uint32_t i = 0; i < n; ++i) signal[i] = admitStreamSample(r[i]);
        } else {
            for (uint32_t i = 0; i < n; ++i)
                signal[i] = chosenInput(s, admitStreamSample(l[i]), admitStreamSample(r[i]));
        }
    });
}

void renderStreamChannels(StreamEncoder& e, const StreamSettings& s, const float* left, const float* centre,
                          const float* right, const float* surround, float* outLt, float* outRt, uint32_t frames,
                          RenderPath path, FastKernel kernel) {
    if (!e.coefficients || frames == 0) return;
    const DefaultFloatMode floatMode;
    if (s.bypass) {
        passThrough(left, right, outLt, outRt, frames);
        e.framesDone += frames;
        return;
    }
    StreamCall call(e, s, path, kernel);
    float one[kRunFrames];
    PanGains channels[kRunFrames];
    for (float& v : one) v = 1.0f;  // each channel enters as 1 times its "gain"

    encodeInRuns(call, one, channels, outLt, outRt, frames, [&](uint32_t first, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            channels[i] = {admitStreamSample(left[first + i]), admitStreamSample(centre[first + i]),
                           admitStreamSample(right[first + i]), admitStreamSample(surround[first + i])};
    });
}

}  // namespace corv
