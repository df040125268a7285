#pragma once
// A mono source panned straight to the speakers of a discrete layout, over a
// stream of float frames, for the shells that own their state (the plug-ins,
// the tool's discrete render). The speaker law is engine/discrete_law.h; the
// matrix's surround filters play no part, so nothing is delayed (latency 0)
// and the only history is the LFE send's low-pass.
//
// The source is a float frame as the encoder takes it (a sample that is not
// finite enters as 0, one beyond +-kStreamInputBound as the bound); speaker
// signals leave at full scale 1.0, rounded to float, not clipped.
#include <cstddef>
#include <cstdint>

#include "engine/discrete_law.h"
#include "engine/lfe_send.h"

namespace corv {

struct DiscreteStreamSettings {
    int16_t inputChannel = 2;  // of a stereo input: 0 left, 1 right, 2 the mean of both
    bool bypass = false;       // the inputs pass to FL and FR as admitted, every other channel silent
    DiscreteLevels levels;
    bool lfe = false;          // the LFE send on (a layout with an LFE channel only)
    double lfeSendDb = 0;      // its level, kLfeSendMinDb .. kLfeSendMaxDb
};

class DiscreteStream {
public:
    // False for a layout the law has no rule for (channels 0), and for a rate
    // the LFE send cannot run at while it is asked for (below kLfeMinRateHz). The send may be switched and its level moved from call
    // to call; switched on, it starts from silence.
    bool open(const DiscreteLayout& layout, int32_t rateHz, const DiscreteStreamSettings& s);
    // Forgets the LFE send's history.
    void clear() { lfe_.clear(); }

    // frames of the inputs (inRight may be inLeft for a mono source) at
    // per-frame positions xs[i], ys[i] (clamped here to the field) into the
    // layout's channels at out[c][i * step]. Inputs may not overlap outputs
    // unless planar and in place (out[c] == inLeft for one c, step 1: the
    // source is read before the frames are written). Renders in the default
    // float mode whatever the calling thread's mode, which it gets back.
    void render(const DiscreteStreamSettings& s, const float* inLeft, const float* inRight, const int16_t* xs,
                const int16_t* ys, uint32_t frames, float* const* out, size_t step);
    // The same at one position for every frame (a plug-in's run()).
    void renderAt(const DiscreteStreamSettings& s, int16_t x, int16_t y, const float* inLeft, const float* inRight,
                  uint32_t frames, float* const* out, size_t step);

    const DiscreteLayout& layout() const { return layout_; }

private:
    static constexpr uint32_t kRunFrames = 1024;  // stack arrays: nothing allocated while rendering

    void renderRun(const DiscreteStreamSettings& s, const float* inLeft, const float* inRight, const int16_t* xs,
                   const int16_t* ys, uint32_t n, float* const* out, size_t step);

    DiscreteLayout layout_ = discreteLayoutOf(layoutCalled("4.0").speakers);
    LfeSend lfe_;
    bool lfeReady_ = false;  // the rate lets the send's low-pass run
    bool lfeWasOn_ = false;
    double lfeDb_ = 0;
};

}  // namespace corv
