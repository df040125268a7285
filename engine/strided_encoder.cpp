/*
 * Turns channel frames into Lt/Rt pairs one at a time, with every FIR tap and all-pass delay
 * stretched to a stride of frames. open must run first; then each frame call stores its samples in
 * the rings, filters them, mixes the surround into Lt and Rt with opposite signs and steps the
 * ring position. The full and the simple encode share the rings and that position, so a stream can
 * change between them from one frame to the next. The image stages come last, either frame by
 * frame or as blocks over unfiltered pairs; both ways use the same stage history, so a pair takes
 * just one of them.
 */
#include "engine/strided_encoder.h"

#include <cstring>

#include "core/settings_block.h"
#include "engine/pinned_arithmetic.h"
#include "engine/full_encoder.h"
#include "engine/simple_encoder.h"

namespace corv {

// Each sample is stored twice, n slots apart, so a read reaching back from the upper copy runs
// through contiguous memory and needs no wrap test.
void StridedEncoder::Ring::reset(int32_t n) {
    span = n;
    slots.assign(2 * size_t(n), 0.0f);
}

// Keeps a pointer to set, which must outlive the encoder's use of it, but copies the wideband
// network. Opening again clears all history. A stride below 1 is taken as 1.
void StridedEncoder::open(const CoefficientSet& set, int32_t stride, const ImageFilter& image,
                          const WidebandNetwork* wide) {
    set_ = &set;
    hasWide_ = wide != nullptr;
    if (wide) wide_ = *wide;
    stride_ = stride < 1 ? 1 : stride;
    const int32_t span = kFullRingLength * stride_;  // covers 30 strides back
    surround_.reset(span);
    frontLeft_.reset(span);
    frontRight_.reset(span);
    newest_ = 0;
    // One state per phase: with stride 3, frames 0, 3, 6 share the first slot and frames 1, 4, 7
    // the second, as interleaved filters that never mix.
    for (auto& s : allPassState_) s.assign(size_t(stride_), 0.0f);
    phase_ = 0;
    chains_ = {};
    imageStageCount_ = 0;
    // Empty designs are skipped, since a stage's history length is its design size minus one. With
    // no stage left, pairs pass through unchanged.
    for (const std::vector<double>& design : image.stage)
        if (!design.empty()) imageStages_[imageStageCount_++].open(design);
    imageDelayFrames_ = image.delayFrames();
    imageKernel_ = image::activeKernel();
}

// The FIR rule of engine/delay_line.h with the taps `stride` frames apart: tap 0
// meets the newest sample, tap k the sample (31 - k) strides back, the sum
// rounded to float after every tap in this order.
float StridedEncoder::fir31(const Ring& ring, const float* h) const {
    // Rounding after each tap makes the result depend on the order of the additions, so reordering
    // or vectorising this loop changes the output bits.
    float sum = float(double(ring.back(newest_, 0)) * h[0]);
    for (int32_t k = 1; k < kFullRingLength; ++k)
        sum = float(double(ring.back(newest_, (kFullRingLength - k) * stride_)) * h[k] + sum);
    return sum;
}

// The wideband path's FIR, an arithmetic of its own (it has no plug-in bytes to
// keep): the taps of the ring rule, the products in double, summed in four
// running sums (tap k in sum k mod 4) that are added at the end and
// rounded once, so the sums do not wait on each other.
float StridedEncoder::firWide(const Ring& ring, const float* h) const {
    const float* newest = ring.slots.data() + newest_ + ring.span;
    // Tap k (1..30) meets oldest[k * stride], the sample (31 - k) strides back.
    const float* oldest = newest - kFullRingLength * stride_;
    const int32_t m = stride_;
    double s0 = double(newest[0]) * h[0], s1 = 0, s2 = 0, s3 = 0;
    // The loop covers taps 1 to 28; 29 and 30 follow it, in the sums their index mod 4 gives.
    for (int32_t k = 1; k < 29; k += 4) {
        s1 += double(oldest[k * m]) * h[k];
        s2 += double(oldest[(k + 1) * m]) * h[k + 1];
        s3 += double(oldest[(k + 2) * m]) * h[k + 2];
        s0 += double(oldest[(k + 3) * m]) * h[k + 3];
    }
    s1 += double(oldest[29 * m]) * h[29];
    s2 += double(oldest[30 * m]) * h[30];
    return float((s0 + s1) + (s2 + s3));
}

// Runs once per frame, after the filters have read: until then newest_ marks the sample just
// stored, afterwards the slot the next frame overwrites.
void StridedEncoder::advance() {
    const int32_t span = surround_.span;
    newest_ = newest_ + 1 == span ? 0 : newest_ + 1;
    phase_ = phase_ + 1 == stride_ ? 0 : phase_ + 1;
}

// Keeps only the nonzero taps, each with its delay: {0.5, 0, 0.25} gives taps {0.5, 0.25}, delays
// {0, 2} and older = 2. The buffers hold that much history, then room for one block.
void StridedEncoder::ImageStage::open(const std::vector<double>& design) {
    taps.clear();
    back.clear();
    for (size_t i = 0; i < design.size(); ++i)
        if (design[i] != 0.0) taps.push_back(design[i]), back.push_back(int32_t(i));
    older = design.size() - 1;
    lt.assign(older + kImageBlockFrames, 0.0);
    rt.assign(older + kImageBlockFrames, 0.0);
}

EncodedPair StridedEncoder::ImageStage::frame(double l, double r) {
    lt[older] = l;
    rt[older] = r;
    const int32_t n = int32_t(taps.size());
    const EncodedPair out{image::sum(taps.data(), back.data(), n, &lt[older]),
                          image::sum(taps.data(), back.data(), n, &rt[older])};
    std::memmove(lt.data(), lt.data() + 1, sizeof(double) * older);
    std::memmove(rt.data(), rt.data() + 1, sizeof(double) * older);
    return out;
}

// Filters in place: the input is copied behind the history before the kernel writes l and r. count
// may not exceed kImageBlockFrames, the room open left. The last `older` inputs then move to the
// front as the next call's history.
void StridedEncoder::ImageStage::run(double* l, double* r, int32_t count, image::Kernel kernel) {
    std::memcpy(&lt[older], l, sizeof(double) * size_t(count));
    std::memcpy(&rt[older], r, sizeof(double) * size_t(count));
    kernel(taps.data(), back.data(), int32_t(taps.size()), &lt[older], &rt[older], count, l, r);
    std::memmove(lt.data(), lt.data() + count, sizeof(double) * older);
    std::memmove(rt.data(), rt.data() + count, sizeof(double) * older);
}

EncodedPair StridedEncoder::finish(double lt, double rt) {
    EncodedPair p{lt, rt};
    for (int32_t k = 0; k < imageStageCount_; ++k) p = imageStages_[k].frame(p.lt, p.rt);
    return p;
}

// The samples stay double from stage to stage and are rounded to float once, after the last one.
// History carries over between blocks, so the split leaves no seam.
void StridedEncoder::filterImages(const double* lt, const double* rt, int32_t count, float* outLt, float* outRt) {
    double l[kImageBlockFrames], r[kImageBlockFrames];
    for (int32_t first = 0; first < count; first += kImageBlockFrames) {
        const int32_t m = count - first < kImageBlockFrames ? count - first : kImageBlockFrames;
        std::memcpy(l, lt + first, sizeof(double) * size_t(m));
        std::memcpy(r, rt + first, sizeof(double) * size_t(m));
        for (int32_t k = 0; k < imageStageCount_; ++k) imageStages_[k].run(l, r, m, imageKernel_);
        for (int32_t j = 0; j < m; ++j) outLt[first + j] = float(l[j]), outRt[first + j] = float(r[j]);
    }
}

EncodedPair StridedEncoder::fullFrame(const ChannelFrame& ch, const float gain[kLevelCount], bool wideband) {
    const EncodedPair core = fullFrameUnfiltered(ch, gain, wideband);
    return finish(core.lt, core.rt);
}

EncodedPair StridedEncoder::simpleFrame(const ChannelFrame& ch) {
    const EncodedPair core = simpleFrameUnfiltered(ch);
    return finish(core.lt, core.rt);
}

EncodedPair StridedEncoder::fullFrameUnfiltered(const ChannelFrame& ch, const float gain[kLevelCount], bool wideband) {
    const int32_t span = surround_.span;
    // Both copies must be written, or reads that cross the ring's start would meet a stale sample.
    auto store = [&](Ring& ring, float v) { ring.slots[newest_] = ring.slots[newest_ + span] = v; };
    const float centre = float(double(ch.center) * kMatrixScale);
    const float frontLeft = float(double(centre) + ch.left);
    const float frontRight = float(double(ch.right) + centre);
    store(surround_, ch.surround);
    store(frontLeft_, frontLeft);
    store(frontRight_, frontRight);

    double lt, rt;
    // Without a wideband network the request falls back to the three-band path. The rings are
    // filled before the choice, so either path finds full FIR history, while the all-pass states
    // move only in the branch that uses them.
    if (wideband && hasWide_) {
        const float u = firWide(surround_, wide_.bandTaps);
        const float fL = firWide(frontLeft_, wide_.frontTaps);
        const float fR = firWide(frontRight_, wide_.frontTaps);
        float aL, aR, aS;
        runChains(wide_.chains, {chains_.frontLeft, chains_.frontRight, chains_.surround}, fL, fR, u, aL, aR, aS);
        const float P = float(double(aS) * kMatrixScale);
        // Opposite signs put the surround in the difference of the pair: with silent fronts, unit
        // gains and P = 0.5, Lt is -0.5 and Rt 0.5, and their sum cancels.
        lt = (double(aL) - P) * gain[kLevelLt];
        rt = (double(P) + aR) * gain[kLevelRt];
    } else {
        const float uLow = fir31(surround_, set_->lowTaps);
        const float uMid = fir31(surround_, set_->midTaps);
        const float uHigh = fir31(surround_, set_->highTaps);
        const float fL = fir31(frontLeft_, set_->frontTaps);
        const float fR = fir31(frontRight_, set_->frontTaps);
        // Each section on every stride-th frame: (z^-m - a) / (1 - a z^-m).
        float v[3];
        const float u[3] = {uLow, uMid, uHigh};
        // The state at phase_ was last touched stride frames ago, which makes the section's
        // one-step delay a delay of a whole stride.
        for (int32_t b = 0; b < 3; ++b) v[b] = allPassStep(u[b], set_->allPassCoef[b], allPassState_[b][size_t(phase_)]);
        const float P = float((double(v[2]) + v[1] + v[0]) * kMatrixScale);
        lt = (double(fL) - P) * gain[kLevelLt];
        rt = (double(P) + fR) * gain[kLevelRt];
    }
    advance();
    return {lt, rt};
}

// Filters the surround alone, with the shorter tap set; the fronts and centre enter unfiltered and
// no level gains apply. Surround history is still kept for a later full frame.
EncodedPair StridedEncoder::simpleFrameUnfiltered(const ChannelFrame& ch) {
    const int32_t span = surround_.span;
    surround_.slots[newest_] = surround_.slots[newest_ + span] = ch.surround;
    frontLeft_.slots[newest_] = frontLeft_.slots[newest_ + span] = 0.0f;  // the full encoder's
    frontRight_.slots[newest_] = frontRight_.slots[newest_ + span] = 0.0f;  // history is left behind
    const float centre = float(double(ch.center) * kMatrixScale);
    // Tap 0 meets the newest sample, tap k the sample (15 - k) strides back.
    const float* h = set_->simpleTaps;
    float sum = float(double(surround_.back(newest_, 0)) * h[0]);
    for (int32_t k = 1; k < kSimpleRingLength; ++k)
        sum = float(double(surround_.back(newest_, (kSimpleRingLength - k) * stride_)) * h[k] + sum);
    const float surround = float(double(sum) * kMatrixScale);
    advance();
    return {(double(centre) + ch.left) - surround, (double(surround) + ch.right) + centre};
}

}  // namespace corv
