#include "engine/matrix_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/numeric_constants.h"

namespace corv {

namespace {

// Each speaker's place on the steering circle (degrees, doubled: left 0,
// centre 90, right 180, surround 270). The rear pair of 5.x sits where a
// source halfway between a front and the surround lands (Lt or Rt with the
// surround's antiphase), so the pair is steered left and right; 7.1's sides lie
// nearer the fronts, its backs nearer the surround.
double placeDeg(SpeakerRole r, SurroundSet set) {
    const bool four = set == SurroundSet::sidesAndBacks;
    switch (r) {
        case SpeakerRole::frontLeft: return 0;
        case SpeakerRole::frontCentre: return 90;
        case SpeakerRole::frontRight: return 180;
        case SpeakerRole::sideRight: return 210;
        case SpeakerRole::backRight: return four ? 250 : 225;
        case SpeakerRole::backCentre: return 270;
        case SpeakerRole::backLeft: return four ? 290 : 315;
        case SpeakerRole::sideLeft: return 330;
        case SpeakerRole::lfe: break;
    }
    return -1;  // off the circle
}

float clampOutput(float x) {
    return x > kDecoderOutputBound ? kDecoderOutputBound : (x < -kDecoderOutputBound ? -kDecoderOutputBound : x);
}

// Smoothing times per band, from its width: the fast average holds at least
// 5 / width (about ten independent looks at the pair), the slow one at least
// 60 / width (the lowest band's steady sound wanders in its balance as its
// spectrum does, and its steering should not).
constexpr double kFastCycles = 5, kSlowCycles = 60;

// How far from 90 degrees the bands' quarter-cycle networks may stray.
constexpr double kQuadratureRippleDegrees = 2.0;

// Filter states are checked for subnormal residue every 64 steps (85 ms at
// 48 kHz): a decay takes far longer than that to reach them.
constexpr int32_t kFlushSteps = 64;

double stepCoef(double seconds, double rateHz) { return 1 - std::exp(-kSteeringStepFrames / (seconds * rateHz)); }

}  // namespace

double SteeringTally::total() const {
    double sum = unsteered;
    for (double e : steered) sum += e;
    return sum;
}

double SteeringTally::meanRadius() const {
    double sum = 0, weighted = 0;
    for (int32_t k = 0; k < kRadiusBins; ++k) sum += radius[k], weighted += radius[k] * (k + 0.5) / kRadiusBins;
    return sum > 0 ? weighted / sum : 0;
}

double SteeringTally::radiusQuantile(double share) const {
    double sum = 0;
    for (double e : radius) sum += e;
    double below = 0;
    for (int32_t k = 0; k < kRadiusBins; ++k) {
        below += radius[k];
        if (below >= share * sum) return double(k + 1) / kRadiusBins;
    }
    return 1;
}

bool decoderTakes(const SpeakerLayout& speakers) {
    return speakers.channels <= kMaxDecoderOutputs && surroundSetOf(speakers) != SurroundSet::other;
}

SpeakerLayout decodedSpeakers(const SpeakerLayout& asked) {
    return decoderTakes(asked) ? asked : layoutCalled("5.1").speakers;
}


DecoderSpeakers decoderSpeakers(const SpeakerLayout& layout) {
    // The speakers on the circle in the order of their places (the LFE is off it).
    DecoderSpeakers s;
    const SurroundSet set = surroundSetOf(layout);
    int32_t outputs[kMaxDecoderOutputs];
    double angles[kMaxDecoderOutputs];
    int32_t placeCount = 0;
    for (int32_t k = 0; k < layout.channels && k < kMaxDecoderOutputs; ++k) {
        const double angle = placeDeg(layout.role[k], set);
        s.isSurround[k] = isSurround(layout.role[k]);
        s.onCircle[k] = angle >= 0;
        if (!s.onCircle[k]) continue;
        int32_t at = placeCount++;
        for (; at > 0 && angles[at - 1] > angle; --at) outputs[at] = outputs[at - 1], angles[at] = angles[at - 1];
        outputs[at] = k, angles[at] = angle;
    }
    s.circle = makeSpeakerCircle(outputs, angles, placeCount);
    return s;
}

MatrixDecoder::MatrixDecoder(double rateHz, const DecoderSettings& settings)
    : speakers_(decodedSpeakers(settings.speakers)), rateHz_(rateHz > 0 ? rateHz : 48000), active_(settings.active) {
    split_ = designBandSplit(settings.bandCount, rateHz_);
    const double topHz = std::min(20000.0, designTopHz(rateHz_));
    for (int32_t b = 0; b < split_.bandCount; ++b) {
        const double low = b > 0 ? split_.crossoverHz[b - 1] : 20.0;
        const double high = b + 1 < split_.bandCount ? split_.crossoverHz[b] : topHz;
        const double width = std::max(high - low, 1.0);
        bands_[b].fastCoef = stepCoef(std::max(kSteerFastSeconds, kFastCycles / width), rateHz_);
        bands_[b].slowCoef = stepCoef(std::max(kSteerSlowSeconds, kSlowCycles / width), rateHz_);
        // The network holds the band and an octave either side (the crossovers'
        // skirts) to kQuadratureRippleDegrees.
        const double maxHz = designTopHz(rateHz_);
        const QuadratureNetwork net = designQuadratureNetwork(std::min(low / 2, maxHz / 4), std::min(high * 2, maxHz),
                                                              rateHz_, kQuadratureRippleDegrees, kQuadratureSections);
        for (int32_t k = 0; k < net.front.sectionCount; ++k) {
            quadrature_[b / 4].frontCoef[k][b % 4] = float(net.front.coef[k]);
            quadrature_[b / 4].surroundCoef[k][b % 4] = float(net.surround.coef[k]);
        }
    }

    const DecoderSpeakers speakers = decoderSpeakers(speakers_);
    circle_ = speakers.circle;
    std::copy(speakers.isSurround, speakers.isSurround + kMaxDecoderOutputs, isSurround_);
    std::copy(speakers.onCircle, speakers.onCircle + kMaxDecoderOutputs, onCircle_);

    limitSurround_ = kSurroundBandHz < designTopHz(rateHz_);
    if (limitSurround_) surroundLowPass_ = designBiquad(BiquadKind::lowPass, kSurroundBandHz, rateHz_);

    delayCapacity_ = int32_t(std::ceil(kMaxSurroundDelayMs * std::min(rateHz_, kMaxDecoderRateHz) / 1000)) + 1;
    delayRing_.assign(size_t(delayCapacity_) * kMaxDecoderOutputs, 0.0f);
    setSurroundDelayMs(settings.surroundDelayMs);
    reset();
}

void MatrixDecoder::setActive(bool active) { active_ = active; }

void MatrixDecoder::setSurroundDelayMs(double ms) {
    if (!(ms >= 0)) ms = 0;  // NaN too
    if (ms > kMaxSurroundDelayMs) ms = kMaxSurroundDelayMs;
    delayFrames_ = std::min(int32_t(std::lround(ms * rateHz_ / 1000)), delayCapacity_ - 1);
}

void MatrixDecoder::reset() {
    splitState_ = BandSplitState{};
    float start[kMaxDecoderOutputs][2];
    steeringMatrix(circle_, SteeringPoint{}, start, kMaxDecoderOutputs, nullptr);
    for (Band& band : bands_) {
        std::fill(band.fast, band.fast + kMoments, 0.0);
        std::fill(band.slow, band.slow + kMoments, 0.0);
        std::fill(band.sum, band.sum + kMoments, 0.0);
        std::memcpy(band.from, start, sizeof start);
        std::memcpy(band.to, start, sizeof start);
    }
    for (QuadratureChains& q : quadrature_)
        for (int32_t k = 0; k < kQuadratureSections; ++k) q.front[k] = q.surround[k] = q.sum = Lanes4{0, 0, 0, 0};
    for (auto& pair : surroundState_) pair[0] = pair[1] = BiquadState{};
    std::fill(delayRing_.begin(), delayRing_.end(), 0.0f);
    delayWrite_ = 0;
    stepFrame_ = 0;
    stepsSinceFlush_ = 0;
    tally_ = SteeringTally{};
}

void MatrixDecoder::endStep() {
    for (int32_t b = 0; b < split_.bandCount; ++b) bands_[b].sum[3] = quadrature_[b / 4].sum[b % 4];
    for (QuadratureChains& q : quadrature_) q.sum = Lanes4{0, 0, 0, 0};
    for (int32_t b = 0; b < split_.bandCount; ++b) {
        Band& band = bands_[b];
        for (int32_t m = 0; m < kMoments; ++m) {
            const double mean = band.sum[m] / kSteeringStepFrames;
            band.fast[m] += band.fastCoef * (mean - band.fast[m]);
            band.slow[m] += band.slowCoef * (mean - band.slow[m]);
        }
        double moments[kMoments];
        blendAverages(band.fast, band.slow, false, moments);
        const SteeringPoint point = steeringOf(moments[0], moments[1], moments[2], moments[3]);

        double share[kMaxDecoderOutputs];
        std::memcpy(band.from, band.to, sizeof band.from);
        steeringMatrix(circle_, point, band.to, kMaxDecoderOutputs, share);
        const double energy = band.sum[0] + band.sum[1];
        double steered = 0;
        for (int32_t k = 0; k < kMaxDecoderOutputs; ++k) tally_.steered[k] += energy * share[k], steered += share[k];
        tally_.unsteered += energy * std::max(0.0, 1 - steered);
        tally_.radius[std::min(kRadiusBins - 1, int32_t(point.coherence * kRadiusBins))] += energy;
        std::fill(band.sum, band.sum + kMoments, 0.0);
    }
    if (++stepsSinceFlush_ == kFlushSteps) {
        stepsSinceFlush_ = 0;
        splitState_.flushTiny();
        for (auto& pair : surroundState_) flushTiny(pair[0]), flushTiny(pair[1]);
        auto flush = [](Lanes4& z) {
            for (int32_t lane = 0; lane < 4; ++lane)
                if (std::fabs(z[lane]) < float(kTinyState)) z[lane] = 0;
        };
        for (QuadratureChains& q : quadrature_)
            for (int32_t k = 0; k < kQuadratureSections; ++k) flush(q.front[k]), flush(q.surround[k]);
    }
}

// One run of frames inside one steering step, in stages over the run (each
// loop over frames, so the compiler keeps the lanes full): the pair into its
// bands, the bands' quarter-cycle look, each band's moments and its moving
// matrix (or the passive matrix), then the surrounds' band limit and delay.
void MatrixDecoder::runChunk(const float* lt, const float* rt, float* const* out, int32_t frames) {
    float mixed[kMaxDecoderOutputs][kSteeringStepFrames] = {};
    if (active_) {
        BandRows rows;
        splitIntoBands(lt, rt, frames, rows);
        lookInQuadrature(rows, frames);
        steerBands(rows, frames, mixed);
        stepFrame_ += frames;
        if (stepFrame_ == kSteeringStepFrames) {
            stepFrame_ = 0;
            endStep();
        }
    } else {
        passiveMatrix(lt, rt, frames, mixed);
    }
    limitAndDelaySurrounds(mixed, frames);
    for (int32_t k = 0; k < speakers_.channels; ++k)
        for (int32_t i = 0; i < frames; ++i) out[k][i] = clampOutput(mixed[k][i]);
}

void MatrixDecoder::splitIntoBands(const float* lt, const float* rt, int32_t frames, BandRows& rows) {
    // The filters' state in a local for the loop (the rows could otherwise be
    // taken to overlap it, and it would go through memory every frame).
    const int32_t bandCount = split_.bandCount;
    BandSplitState state = splitState_;
    for (int32_t i = 0; i < frames; ++i) {
        const Lanes2 x = {admitSample(lt[i]), admitSample(rt[i])};
        Lanes2 band[kMaxDecoderBands];
        splitFrame(split_, state, x, band);
        for (int32_t b = 0; b < bandCount; ++b) rows.lt[b][i] = float(band[b][0]), rows.rt[b][i] = float(band[b][1]);
    }
    splitState_ = state;
    // The rows past the last band of its group of four are silent.
    const int32_t groups = (bandCount + 3) / 4;
    for (int32_t b = bandCount; b < groups * 4; ++b) {
        std::fill(rows.lt[b], rows.lt[b] + frames, 0.0f);
        std::fill(rows.rt[b], rows.rt[b] + frames, 0.0f);
    }
}

// Lt and Rt a quarter cycle apart, four bands at a time: each chain's product
// summed over the step.
void MatrixDecoder::lookInQuadrature(const BandRows& rows, int32_t frames) {
    const int32_t groups = (split_.bandCount + 3) / 4;
    for (int32_t g = 0; g < groups; ++g) {
        QuadratureChains& q = quadrature_[g];
        const float(*__restrict l)[kSteeringStepFrames] = rows.lt + 4 * g;
        const float(*__restrict r)[kSteeringStepFrames] = rows.rt + 4 * g;
        Lanes4 product = q.sum;
        for (int32_t i = 0; i < frames; ++i) {
            Lanes4 f = {l[0][i], l[1][i], l[2][i], l[3][i]}, s = {r[0][i], r[1][i], r[2][i], r[3][i]};
            for (int32_t k = 0; k < kQuadratureSections; ++k) {
                const Lanes4 vf = q.frontCoef[k] * f + q.front[k], vs = q.surroundCoef[k] * s + q.surround[k];
                q.front[k] = f - q.frontCoef[k] * vf;
                q.surround[k] = s - q.surroundCoef[k] * vs;
                f = vf, s = vs;
            }
            product += f * s;
        }
        q.sum = product;
    }
}

// Each band's moments summed, and the band through its matrix into the
// speakers; the matrix moves from the last step's to this step's over the step.
// The rows, the speakers and the decoder's own state never overlap (restrict),
// so the loops keep their vectors as they did when all were one function's.
void MatrixDecoder::steerBands(const BandRows& rows, int32_t frames, float (*mixed)[kSteeringStepFrames]) {
    float along[kSteeringStepFrames];
    for (int32_t i = 0; i < frames; ++i) along[i] = float(stepFrame_ + 1 + i) / kSteeringStepFrames;
    for (int32_t b = 0; b < split_.bandCount; ++b) {
        Band& band = bands_[b];
        const float* __restrict l = rows.lt[b];
        const float* __restrict r = rows.rt[b];
        // Summed on from the step's sum, frame by frame: a step cut into runs
        // at other frames adds in the same order and gives the same bits.
        double ll = band.sum[0], rr = band.sum[1], lr = band.sum[2];
        for (int32_t i = 0; i < frames; ++i) {
            ll += double(l[i]) * l[i];
            rr += double(r[i]) * r[i];
            lr += double(l[i]) * r[i];
        }
        band.sum[0] = ll, band.sum[1] = rr, band.sum[2] = lr;
        for (int32_t k = 0; k < speakers_.channels; ++k) {
            if (!onCircle_[k]) continue;  // the LFE
            const float f0 = band.from[k][0], d0 = band.to[k][0] - f0;
            const float f1 = band.from[k][1], d1 = band.to[k][1] - f1;
            float* __restrict o = mixed[k];
            for (int32_t i = 0; i < frames; ++i) o[i] += (f0 + d0 * along[i]) * l[i] + (f1 + d1 * along[i]) * r[i];
        }
    }
}

// The passive matrix; the surround share split evenly over the surround speakers.
void MatrixDecoder::passiveMatrix(const float* lt, const float* rt, int32_t frames,
                                  float (*mixed)[kSteeringStepFrames]) const {
    int32_t surroundCount = 0;
    for (int32_t k = 0; k < speakers_.channels; ++k) surroundCount += isSurround_[k];
    const double share = surroundCount > 1 ? 1 / std::sqrt(double(surroundCount)) : 1;
    for (int32_t i = 0; i < frames; ++i) {
        const float x = admitSample(lt[i]), y = admitSample(rt[i]);
        const float centre = float((double(x) + y) / 2), surround = float((double(y) - x) / 2 * share);
        for (int32_t k = 0; k < circle_.count; ++k) {
            const double angle = circle_.angleDeg[k];
            mixed[circle_.output[k]][i] = angle == 0 ? x : angle == 180 ? y : angle == 90 ? centre : surround;
        }
    }
}

// Surrounds: band-limited (when active) and delayed; the ring is written
// before it is read, so a delay of 0 passes the sample through.
void MatrixDecoder::limitAndDelaySurrounds(float (*mixed)[kSteeringStepFrames], int32_t frames) {
    for (int32_t k = 0; k < speakers_.channels; ++k) {
        if (!isSurround_[k]) continue;
        float* __restrict o = mixed[k];
        if (active_ && limitSurround_) {
            BiquadState first = surroundState_[k][0], second = surroundState_[k][1];
            for (int32_t i = 0; i < frames; ++i)
                o[i] = float(runBiquad(surroundLowPass_, second, runBiquad(surroundLowPass_, first, o[i])));
            surroundState_[k][0] = first, surroundState_[k][1] = second;
        }
        delayRun(delayRing_.data() + size_t(k) * size_t(delayCapacity_), delayCapacity_, delayWrite_, delayFrames_, o, o,
                 frames);
    }
    delayWrite_ = int32_t((delayWrite_ + frames) % delayCapacity_);
}

void MatrixDecoder::process(const float* lt, const float* rt, float* const* out, size_t frames) {
    // Copied a run at a time, so outputs may share the inputs' buffers; a run
    // never crosses a steering step.
    float ltRun[kSteeringStepFrames], rtRun[kSteeringStepFrames];
    size_t done = 0;
    while (done < frames) {
        const int32_t n = int32_t(std::min<size_t>(size_t(kSteeringStepFrames - stepFrame_), frames - done));
        std::memcpy(ltRun, lt + done, sizeof(float) * size_t(n));
        std::memcpy(rtRun, rt + done, sizeof(float) * size_t(n));
        float* dest[kMaxDecoderOutputs];
        for (int32_t k = 0; k < speakers_.channels; ++k) dest[k] = out[k] + done;
        runChunk(ltRun, rtRun, dest, n);
        done += size_t(n);
    }
}

}  // namespace corv
