#pragma once
// Both encoders with their history in the object instead of a settings block,
// for the streams the block cannot serve: filters whose taps sit `stride`
// frames apart (the high-rate sets), the wideband network, or both. With
// stride 1 and the classic network it gives the block encoders' numbers.
#include <cstdint>
#include <vector>

#include "engine/coefficient_sets.h"
#include "engine/encoded_pair.h"
#include "engine/high_rate_sets.h"
#include "engine/image_sums.h"
#include "engine/wideband_encoder.h"

namespace corv {

class StridedEncoder {
public:
    // stride >= 1; the image filter's stages filter both outputs (none when
    // empty). The wideband network is copied from `wide` when given. Clears the history.
    void open(const CoefficientSet& set, int32_t stride, const ImageFilter& image, const WidebandNetwork* wide);

    // The full encoder on channel signals with their level gains applied; the
    // output levels (gain[kLevelLt], gain[kLevelRt]) are applied here.
    EncodedPair fullFrame(const ChannelFrame& ch, const float gain[kLevelCount], bool wideband);
    // The simple encoder on channel signals (it has no levels).
    EncodedPair simpleFrame(const ChannelFrame& ch);
    // The two above without the image filter, for a caller that filters a run
    // of frames at once with filterImages().
    EncodedPair fullFrameUnfiltered(const ChannelFrame& ch, const float gain[kLevelCount], bool wideband);
    EncodedPair simpleFrameUnfiltered(const ChannelFrame& ch);
    // The image filter over `count` consecutive frames of Lt and Rt, rounded to
    // float: the bits the per-frame calls give, several frames side by side.
    // Without image taps the pair is only rounded.
    void filterImages(const double* lt, const double* rt, int32_t count, float* outLt, float* outRt);

    int32_t stride() const { return stride_; }
    // Frames of the image filter's delay (0 without one), the same on every path.
    int32_t imageDelayFrames() const { return imageDelayFrames_; }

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
    // One stage of the image filter: the taps that are not zero, with how many
    // frames back each meets, and its inputs as straight histories (the last
    // `older` frames, then room for the frames being filtered).
    struct ImageStage {
        std::vector<double> taps;
        std::vector<int32_t> back;
        size_t older = 0;
        std::vector<double> lt, rt;
        void open(const std::vector<double>& design);
        EncodedPair frame(double lt, double rt);
        // `count` (up to kImageBlockFrames) frames through the stage, in place.
        void run(double* lt, double* rt, int32_t count, image::Kernel kernel);
    };
    static constexpr int32_t kImageBlockFrames = 256;
    ImageStage imageStages_[2];
    int32_t imageStageCount_ = 0;
    int32_t imageDelayFrames_ = 0;
    image::Kernel imageKernel_ = nullptr;
};

}  // namespace corv
