#include "render/discrete_stream.h"

#include "render/float_mode.h"
#include "render/stream_render.h"

namespace corv {

namespace {

double sendDb(const DiscreteStreamSettings& s) {
    return s.lfeSendDb < kLfeSendMinDb ? kLfeSendMinDb : s.lfeSendDb > kLfeSendMaxDb ? kLfeSendMaxDb : s.lfeSendDb;
}

}  // namespace

bool DiscreteStream::open(const DiscreteLayout& layout, int32_t rateHz, const DiscreteStreamSettings& s) {
    layout_ = layout;
    lfeDb_ = sendDb(s);
    lfeReady_ = lfe_.open(rateHz, lfeDb_);
    lfeWasOn_ = false;
    return layout.channels > 0 && (lfeReady_ || !(s.lfe && layout.lfeChannel() >= 0));
}

void DiscreteStream::renderRun(const DiscreteStreamSettings& s, const float* inLeft, const float* inRight,
                               const int16_t* xs, const int16_t* ys, uint32_t n, float* const* out, size_t step) {
    float source[kRunFrames];
    int16_t px[kRunFrames], py[kRunFrames];
    const int32_t channels = layout_.channels;
    if (s.bypass) {
        // The inputs on the front pair as they came (admitted), the rest silent.
        for (uint32_t i = 0; i < n; ++i) {
            const float l = admitStreamSample(inLeft[i]), r = admitStreamSample(inRight[i]);
            for (int32_t c = 2; c < channels; ++c) out[c][i * step] = 0.0f;
            out[0][i * step] = l;
            out[1][i * step] = r;
        }
        lfeWasOn_ = false;  // back from the bypass, the send starts from silence
        return;
    }
    // The channel choice outside the loops (a mono source passes the same
    // buffer twice: any choice gives it back).
    if (s.inputChannel == 0 || inLeft == inRight) {
        for (uint32_t i = 0; i < n; ++i) source[i] = admitStreamSample(inLeft[i]);
    } else if (s.inputChannel == 1) {
        for (uint32_t i = 0; i < n; ++i) source[i] = admitStreamSample(inRight[i]);
    } else {
        for (uint32_t i = 0; i < n; ++i)
            source[i] = float((double(admitStreamSample(inLeft[i])) + admitStreamSample(inRight[i])) * 0.5);
    }
    for (uint32_t i = 0; i < n; ++i) {
        px[i] = xs[i] > 511 ? int16_t(511) : xs[i] < 0 ? int16_t(0) : xs[i];
        py[i] = ys[i] > 255 ? int16_t(255) : ys[i] < 0 ? int16_t(0) : ys[i];
    }
    renderDiscreteFrames(layout_, s.levels, source, px, py, n, out, step);
    const int32_t lfe = layout_.lfeChannel();
    if (lfe < 0) return;
    const bool on = s.lfe && lfeReady_;
    if (on) {
        if (!lfeWasOn_) lfe_.clear();
        if (sendDb(s) != lfeDb_) lfe_.setSendDb(lfeDb_ = sendDb(s));
        lfe_.run(source, n, out[lfe], step);
    } else {
        for (uint32_t i = 0; i < n; ++i) out[lfe][i * step] = 0.0f;
    }
    lfeWasOn_ = on;
}

void DiscreteStream::render(const DiscreteStreamSettings& s, const float* inLeft, const float* inRight,
                            const int16_t* xs, const int16_t* ys, uint32_t frames, float* const* out, size_t step) {
    const DefaultFloatMode floatMode;
    float* at[kMaxDiscreteChannels];
    for (uint32_t first = 0; first < frames; first += kRunFrames) {
        const uint32_t n = frames - first < kRunFrames ? frames - first : kRunFrames;
        for (int32_t c = 0; c < layout_.channels; ++c) at[c] = out[c] + first * step;
        renderRun(s, inLeft + first, inRight + first, xs + first, ys + first, n, at, step);
    }
}

void DiscreteStream::renderAt(const DiscreteStreamSettings& s, int16_t x, int16_t y, const float* inLeft,
                              const float* inRight, uint32_t frames, float* const* out, size_t step) {
    int16_t xs[kRunFrames], ys[kRunFrames];
    for (uint32_t i = 0; i < kRunFrames; ++i) xs[i] = x, ys[i] = y;
    const DefaultFloatMode floatMode;
    float* at[kMaxDiscreteChannels];
    for (uint32_t first = 0; first < frames; first += kRunFrames) {
        const uint32_t n = frames - first < kRunFrames ? frames - first : kRunFrames;
        for (int32_t c = 0; c < layout_.channels; ++c) at[c] = out[c] + first * step;
        renderRun(s, inLeft + first, inRight + first, xs, ys, n, at, step);
    }
}

}  // namespace corv
