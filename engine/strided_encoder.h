#pragma once
// Both encoders with their history in the object instead of a settings block,
// for the streams the block cannot serve: filters whose taps sit `stride`
// frames apart (the high-rate sets), the wideband network, or both. With
// stride 1 and the classic network it gives the block encoders' numbers.
#include <cstdint>
#include <vector>

#include "engine/coefficient_sets.h"
#include "engine/encoded_pair.h"
#include "engine/wideband_encoder.h"

namespace corv {

class StridedEncoder {
public:
    // stride >= 1; imageTaps (odd length) filter both outputs, none when empty.
    // The wideband network is copied from `wide` when given. Clears the history.
    void open(const CoefficientSet& set, int32_t stride, const std::vector<double>& imageTaps,
              const WidebandNetwork* wide);

    // The full encoder on channel signals with their level gains applied; the
    // output levels (gain[kLevelLt], gain[kLevelRt]) are applied here.
    EncodedPair fullFrame(const ChannelFrame& ch, const float gain[kLevelCount], bool wideband);
    // The simple encoder on channel signals (it has no levels).
    EncodedPair simpleFrame(const ChannelFrame& ch);

    int32_t stride() const { return stride_; }
    // Frames of the image filter's delay (0 without one), the same on every path.
    int32_t imageDelayFrames() const { return int32_t(imageTaps_.size() / 2); }

private:
    // A ring of the last `span` samples stored twice, so sample j frames back
    // sits at newest_ + span - j with no wrap.
    struct Ring {
        std::vector<float> slots;
        int32_t span = 0;
        void reset(int32_t span);
        float back(int32_t newest, int32_t frames) const { return slots[newest + span - frames]; }
    };
    float fir31(const Ring& ring, const float* h) const;
    float firWide(const Ring& ring, const float* h) const;
    EncodedPair finish(double lt, double rt);
    void advance();

    const CoefficientSet* set_ = nullptr;
    WidebandNetwork wide_;
    bool hasWide_ = false;
    int32_t stride_ = 1;
    int32_t newest_ = 0;  // slot of the newest sample in every ring
    Ring surround_, frontLeft_, frontRight_;
    std::vector<float> allPassState_[3];  // one per phase of the stride
    int32_t phase_ = 0;                   // frame number modulo the stride
    WidebandState chains_;
    std::vector<double> imageTaps_;
    std::vector<double> imageLt_, imageRt_;  // rings stored twice, like Ring
    int32_t imageNewest_ = 0;
};

}  // namespace corv
