#pragma once
// A finished surround mix folded to the encoder's four channel signals. The
// fronts go to L, R and C as they are; the surrounds, side or back, to S as
// (Ls + Rs) x 0.707 (a back centre alone as it is, 6.1's three x 1/sqrt(3),
// 7.1's four x 0.5, so the surround power is kept); the LFE is left out unless
// asked for, then into L and R at -3 dB. A trim scales everything first. The
// layout comes as its speakers' roles; the names and channel masks are
// core/speaker_layouts.h's.
#include <cstddef>
#include <cstdint>

#include "core/speaker_layouts.h"

namespace corv {

constexpr int32_t kMaxFoldChannels = kMaxLayoutChannels;

enum class FoldRole { left, right, centre, surround, lfe, lfeDropped };

struct FoldPlan {
    int32_t channels = 0;
    double trim = 1.0;  // linear
    // Channel i's share of L, C, R and S, trim included.
    double weight[kMaxFoldChannels][4] = {};
    FoldRole role[kMaxFoldChannels] = {};
    SpeakerRole speaker[kMaxFoldChannels] = {};
};

// withLfe: the LFE into L and R at -3 dB (else left out). trimDb <= 0 normally.
FoldPlan makeFoldPlan(const SpeakerLayout& layout, bool withLfe, double trimDb);

// Folds frames: channel i's samples start at in[i] and are `step` floats apart
// (interleaved: base + i and the channel count; planar: each buffer and 1).
// Each channel signal is formed in double and rounded to float once;
// non-finite samples count as silence.
void foldFrames(const FoldPlan& plan, const float* const* in, size_t step, uint32_t frames, float* left,
                float* centre, float* right, float* surround);

}  // namespace corv
