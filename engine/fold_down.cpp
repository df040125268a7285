#include "engine/fold_down.h"

#include "engine/decibels.h"
#include "engine/encoded_pair.h"

#include <cmath>

namespace corv {

namespace {

// -3 dB is the matrix's own 0.707 (float32 0x3F34FDF4), so an LFE folded into
// L and R reaches Lt and Rt exactly as a centre does.
constexpr double kMinus3Db = kMatrixScale;

enum Signal { kL = 0, kC = 1, kR = 2, kS = 3 };

}  // namespace

FoldPlan makeFoldPlan(const SpeakerLayout& layout, bool withLfe, double trimDb) {
    FoldPlan p;
    p.channels = layout.channels < 0 ? 0 : (layout.channels > kMaxFoldChannels ? kMaxFoldChannels : layout.channels);
    const double trim = decibelsToGain(trimDb);
    p.trim = trim;
    int32_t surrounds = 0;
    for (int32_t i = 0; i < p.channels; ++i)
        if (isSurround(layout.role[i])) ++surrounds;
    // One surround as it is, two at 0.707, four at 0.5, any other count n at
    // 1 / sqrt(n): the power of the sum is kept.
    const double surroundShare = surrounds == 1   ? 1.0
                                 : surrounds == 2 ? kMinus3Db
                                 : surrounds == 4 ? 0.5
                                                  : 1 / std::sqrt(double(surrounds));
    for (int32_t i = 0; i < p.channels; ++i) {
        const SpeakerRole speaker = layout.role[i];
        p.speaker[i] = speaker;
        double* w = p.weight[i];
        switch (speaker) {
            case SpeakerRole::frontLeft: p.role[i] = FoldRole::left, w[kL] = trim; break;
            case SpeakerRole::frontRight: p.role[i] = FoldRole::right, w[kR] = trim; break;
            case SpeakerRole::frontCentre: p.role[i] = FoldRole::centre, w[kC] = trim; break;
            case SpeakerRole::lfe:
                p.role[i] = withLfe ? FoldRole::lfe : FoldRole::lfeDropped;
                if (withLfe) w[kL] = w[kR] = trim * kMinus3Db;
                break;
            default: p.role[i] = FoldRole::surround, w[kS] = trim * surroundShare; break;
        }
    }
    return p;
}

void foldFrames(const FoldPlan& p, const float* const* in, size_t step, uint32_t frames, float* left,
                float* centre, float* right, float* surround) {
    float* const out[4] = {left, centre, right, surround};
    for (uint32_t n = 0; n < frames; ++n) {
        double sum[4] = {0, 0, 0, 0};
        for (int32_t i = 0; i < p.channels; ++i) {
            const float v = in[i][n * step];
            if (!std::isfinite(v)) continue;
            for (int32_t k = 0; k < 4; ++k) sum[k] += p.weight[i][k] * v;
        }
        for (int32_t k = 0; k < 4; ++k) out[k][n] = float(sum[k]);
    }
}

}  // namespace corv
