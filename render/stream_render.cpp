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

// What the settings block cannot serve (a high rate, or the wideband network)
// goes through the encoder with its own history.
bool needsOwnEncoder(const StreamEncoder& e, const StreamSettings& s) {
    return e.stride > 1 || (s.network == PhaseNetwork::wideband && !s.simple);
}

EncodedPair ownFrame(StreamEncoder& e, const StreamSettings& s, float input, const PanGains& g) {
    constexpr float kUnity[kLevelCount] = {1, 1, 1, 1, 1, 1};
    if (s.simple) return e.own.simpleFrame(panChannels(input, g, kUnity));
    return e.own.fullFrame(panChannels(input, g, s.gain), s.gain, s.network == PhaseNetwork::wideband);
}

using SignalKernel = void (*)(const SignalRun&, EncoderContext&);

// One call's encoder: the block encoders' kernels on the instance's block, or
// the encoder with its own history frame by frame.
class StreamCall {
public:
    StreamCall(StreamEncoder& e, const StreamSettings& s, RenderPath path, FastKernel kernel)
        : e_(e), s_(s), own_(needsOwnEncoder(e, s)) {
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
        if (!own_) {
            kernel_(run, ctx_);
            return;
        }
        for (int32_t i = 0; i < run.count; ++i) {
            const EncodedPair out = ownFrame(e_, s_, run.x[i], run.g[i]);
            run.lt[i] = float(out.lt);
            run.rt[i] = float(out.rt);
        }
    }

    // The history back into the instance for the next call.
    void finish(uint32_t frames) {
        set(e_.block, block::ringIndex, int16_t(ctx_.ringIndex));
        for (int32_t i = 0; i < 3; ++i) set(e_.block, block::allPassState[i], ctx_.allPassState[i]);
        e_.framesDone += frames;
    }

private:
    StreamEncoder& e_;
    const StreamSettings& s_;
    const bool own_;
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
    if (d.coefficients) e.own.open(*d.coefficients, d.high.stride, d.high.imageTaps, &d.wide);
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
