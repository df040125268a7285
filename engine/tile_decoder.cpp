#include "engine/tile_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/lanes.h"
#include "engine/numeric_constants.h"

namespace corv {

namespace {

// The frame: the largest power of two within this many seconds.
constexpr double kFrameSeconds = 0.0235;
// Smoothing of each bin's moments (seconds); a group's source moments take the
// steering's own fast and slow averages.
constexpr double kBinSeconds = 0.030;
// A group's width: a quarter octave, at least one bin.
constexpr double kGroupRatio = 1.189207115002721;  // 2^(1/4)
// The rest on a speaker brought to its level by at most this gain (+3 dB: the
// rest's estimate holds almost nothing of that speaker's direction when a
// source sits there, and what it holds is mostly the source, which a larger
// gain plays twice: at +6 dB a decode folded again came back 0.8 dB hot on
// stereo music, 0.55 dB at +3).
constexpr double kMaxRestGain = 1.4142135623730951;
// Below this the bins are not parted: a bin's few cycles per frame and the
// encoders' quarter-cycle networks, which lose their 90 degrees towards 0 Hz,
// make a single low source read as a source and a rest, and the rest would
// spread it over every speaker. These bins are one group, steered whole, as
// the four-band decoder steers its lowest band.
constexpr double kLowestGroupHz = 150;
// Two sources read from a group's whole moments while its fast point lies
// within kSteadyMove of its slow one, eased out over the next kSteadyEase.
constexpr double kSteadyMove = 0.1, kSteadyEase = 0.2;
// The periodic Hann window's square summed over hops of a quarter frame.
constexpr double kOverlapGain = 1.5;
// A tile's coherence (its whole covariance's, over a group's bins) from which
// its source is a point and steered, and under which it is a wide image played
// passively; and under which that image is spread over every speaker rather
// than held to the front pair.
constexpr double kWideCoherence = 0.75, kPointCoherence = 0.92;
constexpr double kAroundCoherence = 0.4, kFrontPairCoherence = 0.55;
// A wide image held to the front pair keeps its rest (the part its channels do
// not share: stereo music's unshared third) off the centre as its coherence
// rises from 0.5 to 0.7: the centre's share of that rest, at its own level,
// was heard beside the fronts' (a decode of stereo music folded again came
// back 0.55 dB hot, 0.2 dB without it). The surrounds keep theirs: there the
// rest is as much a film's ambience as the music's, and nothing in a tile
// tells the two apart (taking it off them took the ambience down with it).
constexpr double kCentreRestCoherence = 0.5, kCentreRestEase = 0.2;
// A wide image is held to the front pair only in front (the sine of its
// steering angle from -0.5 up to 0) and in phase (the quadrature's share of the
// point from 0.3 down to 0.1: a source between the fronts and the surround
// turns its phase across a group's bins, and their sum reads less coherent
// than it is).
constexpr double kBehindSine = -0.5, kQuadratureShare = 0.1, kQuadratureShareEase = 0.2;
// Ambience: a group whose whole coherence is under 0.4 to 0.6 while its bins'
// source parts hold under 0.8 to 0.9 of their power (each bin coherent only by
// chance, not a single source whose phase turns across the group) takes the
// passive decode at power whatever its point.
constexpr double kAmbienceCoherence = 0.4, kAmbienceCoherenceEase = 0.2;
constexpr double kAmbienceSourceShare = 0.8, kAmbienceSourceShareEase = 0.1;
// The lowest group's bins under this (the first, which is real and so holds
// no quarter cycle, and the window's leak of it into the second) weigh in its
// reading by their coherence over the group's slow average (0.4 s) against
// that of its bins above, to this power. Where a quadrature network's two
// chains delay the lowest frequencies apart, those bins read Lt and Rt nearly
// decorrelated (0.2 for a source halfway to the surround on the wideband
// network, against 1.0 above 90 Hz), and pink noise holds over half of the
// group's power there; a network that keeps them in phase, or music, reads
// them as coherent as the rest and they keep their weight.
constexpr double kLowFirstBinsHz = 60, kLowFirstBinsPower = 8;
// Its bins are not parted, so ambience is told there by the coherence of the
// group's slow average alone (0.4 s of its bins: a single low source reads
// near 1, decorrelated noise about 0.1), passive at power under 0.25 to 0.45.
constexpr double kLowAmbienceCoherence = 0.25;

double hopCoef(double seconds, double hopSeconds) { return 1 - std::exp(-hopSeconds / seconds); }

// The coherence of summed moments: how far they are one source's (0 .. 1).
double coherenceOf(const double m[4]) {
    const double power = m[0] + m[1], diff = m[0] - m[1];
    return power > 0 ? std::sqrt(diff * diff + 4 * (m[2] * m[2] + m[3] * m[3])) / power : 0;
}

// How far a group's source part is read as a wide image (0: a point), from the
// tile's coherence and the steering's point.
double widthOf(double coherence, const SteeringPoint& p) {
    if (!(p.coherence > 1e-9) || !(p.radius > 1e-9)) return 0;
    const double sine = p.centreSurround / p.radius;
    const double inFront = smoothStep((sine - kBehindSine) / -kBehindSine);
    const double inPhase = 1 - smoothStep((std::fabs(p.quadrature) / p.coherence - kQuadratureShare) / kQuadratureShareEase);
    return (1 - smoothStep((coherence - kWideCoherence) / (kPointCoherence - kWideCoherence))) * inFront * inPhase;
}

}  // namespace

int32_t tileFrames(double rateHz) {
    int32_t n = 64;
    while (n < 16384 && 2.0 * n <= kFrameSeconds * rateHz) n *= 2;
    return n;
}

TileDecoder::TileDecoder(double rateHz, const DecoderSettings& settings)
    : speakers_(decodedSpeakers(settings.speakers)),
      rateHz_(rateHz > 0 ? rateHz : 48000),
      active_(settings.active),
      n_(tileFrames(rateHz_)),
      hop_(n_ / 4),
      bins_(n_ / 2 + 1),
      fft_(n_),
      places_(decoderSpeakers(speakers_)) {
    places_.circle.rearAtPower = true;
    places_.circle.rearCatch = true;
    places_.circle.quickAngles = true;
    const double hopSeconds = hop_ / rateHz_;
    binCoef_ = hopCoef(kBinSeconds, hopSeconds);
    fastCoef_ = hopCoef(kSteerFastSeconds, hopSeconds);
    slowCoef_ = hopCoef(kSteerSlowSeconds, hopSeconds);
    // The lowest group reads this hop's moments unsmoothed: its fast average
    // holds 1.5 cycles of its width (10 ms: a jump is still followed at once,
    // the tool's alignment seeing it coming), its slow one 60 (a steady
    // sound's wander, as the four-band core's bands hold).
    const double lowWidthHz = kLowestGroupHz;
    lowFastCoef_ = hopCoef(std::max(kSteerFastSeconds, 1.5 / lowWidthHz), hopSeconds);
    lowSlowCoef_ = hopCoef(std::max(kSteerSlowSeconds, 60 / lowWidthHz), hopSeconds);

    window_.resize(size_t(n_));
    synthesis_.resize(size_t(n_));
    for (int32_t i = 0; i < n_; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * i / n_);
        window_[size_t(i)] = float(w);
        synthesis_[size_t(i)] = float(w / (kOverlapGain * n_));  // the inverse transform is n times
    }
    lt_.assign(size_t(n_), 0.0f);
    rt_.assign(size_t(n_), 0.0f);
    // The spectra and the moments padded by a block of silent bins: the bins
    // are read four at a time.
    momentRow_ = size_t(bins_) + 4;
    specLt_.assign(2 * momentRow_, 0.0f);
    specRt_.assign(2 * momentRow_, 0.0f);
    spec_.assign(2 * size_t(bins_), 0.0f);
    moments_.assign(momentRow_ * kMoments, 0.0f);
    direct_.assign(size_t(bins_) * kMoments, 0.0f);
    restMoments_.assign(size_t(bins_) * 4, 0.0f);
    wiener_.assign(size_t(bins_) * 4, 0.0f);
    parts_.assign(size_t(bins_) * 8, 0.0f);

    // The surrounds' band limit: a fourth-order Butterworth low pass's magnitude.
    // Each bin's gain twice, for its real and its imaginary part.
    lowPass_.assign(2 * size_t(bins_), 1.0f);
    if (kSurroundBandHz < 0.45 * rateHz_)
        for (int32_t k = 0; k < bins_; ++k) {
            const double f = k * rateHz_ / n_ / kSurroundBandHz;
            lowPass_[2 * size_t(k)] = lowPass_[2 * size_t(k) + 1] = float(1 / std::sqrt(1 + std::pow(f, 8)));
        }

    lowBins_ = std::clamp(int32_t(std::ceil(kLowestGroupHz * n_ / rateHz_)), 1, bins_);
    lowFirstBins_ = std::min(lowBins_, int32_t(std::ceil(kLowFirstBinsHz * n_ / rateHz_)));
    lowBinSlow_.assign(size_t(lowBins_) * 4, 0.0);
    for (int32_t first = 0; first < bins_;) {
        const int32_t end = first == 0 ? lowBins_
                                       : std::min(bins_, std::max(first + 1, int32_t(std::lround(first * kGroupRatio))));
        Group g;
        g.first = first, g.end = end == bins_ - 1 ? bins_ : end;  // the last bin joins its neighbours
        groups_.push_back(g);
        first = g.end;
    }

    // A wide image's two passive readings: over every speaker at its power,
    // and the front pair as it stands (the fronts their own channels; where a
    // layout has no such pair, over every speaker too).
    steeringMatrix(places_.circle, SteeringPoint{}, around_, kMaxDecoderOutputs, nullptr);
    std::memcpy(frontPair_, around_, sizeof frontPair_);
    int32_t fronts = 0;
    for (int32_t k = 0; k < places_.circle.count; ++k)
        fronts += places_.circle.angleDeg[k] == 0 || places_.circle.angleDeg[k] == 180;
    if (fronts == 2) {
        std::memset(frontPair_, 0, sizeof frontPair_);
        for (int32_t k = 0; k < places_.circle.count; ++k) {
            const double angle = places_.circle.angleDeg[k];
            if (angle == 0) frontPair_[places_.circle.output[k]][0] = 1;
            if (angle == 180) frontPair_[places_.circle.output[k]][1] = 1;
            if (angle == 90) restOffCentre_[places_.circle.output[k]] = true;
        }
    }

    // The passive matrix: the fronts their own channels, the centre their mean,
    // the surround share their half difference split over the surround speakers.
    const SpeakerCircle& circle = places_.circle;
    int32_t surroundCount = 0;
    for (int32_t k = 0; k < kMaxDecoderOutputs; ++k) surroundCount += places_.isSurround[k];
    const float share = surroundCount > 1 ? float(1 / std::sqrt(double(surroundCount))) : 1.0f;
    for (int32_t k = 0; k < circle.count; ++k) {
        const double angle = circle.angleDeg[k];
        float* row = passive_[circle.output[k]];
        if (angle == 0) row[0] = 1, row[1] = 0;
        else if (angle == 180) row[0] = 0, row[1] = 1;
        else if (angle == 90) row[0] = row[1] = 0.5f;
        else row[0] = -0.5f * share, row[1] = 0.5f * share;
    }

    sum_.assign(size_t(channels()) * size_t(n_), 0.0f);
    ready_.assign(size_t(channels()) * size_t(hop_), 0.0f);
    delayCapacity_ = int32_t(std::ceil(kMaxSurroundDelayMs * std::min(rateHz_, kMaxDecoderRateHz) / 1000)) + 1;
    delayRing_.assign(size_t(delayCapacity_) * size_t(channels()), 0.0f);
    setSurroundDelayMs(settings.surroundDelayMs);
    reset();
}

void TileDecoder::setSurroundDelayMs(double ms) {
    if (!(ms >= 0)) ms = 0;  // NaN too
    if (ms > kMaxSurroundDelayMs) ms = kMaxSurroundDelayMs;
    delayFrames_ = std::min(int32_t(std::lround(ms * rateHz_ / 1000)), delayCapacity_ - 1);
}

void TileDecoder::reset() {
    std::fill(lowBinSlow_.begin(), lowBinSlow_.end(), 0.0);
    for (std::vector<float>* v : {&lt_, &rt_, &moments_, &sum_, &ready_, &delayRing_})
        std::fill(v->begin(), v->end(), 0.0f);
    float start[kMaxDecoderOutputs][2];
    steeringMatrix(places_.circle, SteeringPoint{}, start, kMaxDecoderOutputs, nullptr);
    for (Group& g : groups_) {
        std::fill(g.fast, g.fast + kMoments, 0.0);
        std::fill(g.slow, g.slow + kMoments, 0.0);
        g.restFast = g.restSlow = 0;
        std::memcpy(g.row, start, sizeof start);
        std::memset(g.rest, 0, sizeof g.rest);
    }
    fill_ = 0;
    delayWrite_ = 0;
    tally_ = SteeringTally{};
}

void TileDecoder::process(const float* lt, const float* rt, float* const* out, size_t frames) {
    const int32_t channels = speakers_.channels;
    size_t done = 0;
    while (done < frames) {
        const int32_t take = int32_t(std::min<size_t>(size_t(hop_ - fill_), frames - done));
        // The inputs are read before any output of the run is written: the
        // outputs may be the inputs' buffers.
        float* newLt = lt_.data() + (n_ - hop_ + fill_);
        float* newRt = rt_.data() + (n_ - hop_ + fill_);
        for (int32_t i = 0; i < take; ++i) newLt[i] = admitSample(lt[done + size_t(i)]), newRt[i] = admitSample(rt[done + size_t(i)]);
        for (int32_t k = 0; k < channels; ++k) {
            const float* from = ready_.data() + size_t(k) * size_t(hop_) + fill_;
            float* to = out[k] + done;
            if (!places_.isSurround[k]) {
                for (int32_t i = 0; i < take; ++i) to[i] = from[i];
                continue;
            }
            delayRun(delayRing_.data() + size_t(k) * size_t(delayCapacity_), delayCapacity_, delayWrite_, delayFrames_, from,
                     to, take);
        }
        delayWrite_ = int32_t((delayWrite_ + take) % delayCapacity_);
        fill_ += take;
        done += size_t(take);
        if (fill_ == hop_) {
            runHop();
            fill_ = 0;
        }
    }
}

void TileDecoder::runHop() {
    const int32_t channels = speakers_.channels;
    fft_.forward(lt_.data(), window_.data(), specLt_.data());
    fft_.forward(rt_.data(), window_.data(), specRt_.data());
    // The frame slides on by a hop.
    std::memmove(lt_.data(), lt_.data() + hop_, sizeof(float) * size_t(n_ - hop_));
    std::memmove(rt_.data(), rt_.data() + hop_, sizeof(float) * size_t(n_ - hop_));

    if (active_) {
        partTiles();
        steerGroups();
    }
    mixOutputs();

    // Each output's new frame overlapped onto the sum; the sum's first hop is
    // complete and is given out over the next hop.
    for (int32_t k = 0; k < channels; ++k) {
        float* sum = sum_.data() + size_t(k) * size_t(n_);
        float* ready = ready_.data() + size_t(k) * size_t(hop_);
        for (int32_t i = 0; i < hop_; ++i) ready[i] = std::clamp(sum[i], -kDecoderOutputBound, kDecoderOutputBound);
        std::memmove(sum, sum + hop_, sizeof(float) * size_t(n_ - hop_));
        std::fill(sum + (n_ - hop_), sum + n_, 0.0f);
    }
}

// Per bin: the moments smoothed over time, then across the bin's neighbours;
// the covariance parted into the source's rank-one part and the rest; the
// Wiener matrix of the rest.
void TileDecoder::partTiles() {
    using lanes::F4;
    using lanes::I4;
    const F4 a = lanes::splat4(float(binCoef_));
    // The moments |Lt|^2, |Rt|^2, Re Lt Rt* and Im Lt Rt*, a row of bins each,
    // four bins at a time (the padding's silent bins too).
    float* const m0 = moments_.data();
    float* const m1 = m0 + momentRow_;
    float* const m2 = m1 + momentRow_;
    float* const m3 = m2 + momentRow_;
    const float* const lt = specLt_.data();
    const float* const rt = specRt_.data();
    for (int32_t k = 0; k < bins_; k += 4) {
        const F4 l0 = lanes::load4(lt + 2 * k), l1 = lanes::load4(lt + 2 * k + 4);
        const F4 r0 = lanes::load4(rt + 2 * k), r1 = lanes::load4(rt + 2 * k + 4);
        const F4 lr = __builtin_shufflevector(l0, l1, 0, 2, 4, 6), li = __builtin_shufflevector(l0, l1, 1, 3, 5, 7);
        const F4 rr = __builtin_shufflevector(r0, r1, 0, 2, 4, 6), ri = __builtin_shufflevector(r0, r1, 1, 3, 5, 7);
        F4 v0 = lanes::load4(m0 + k), v1 = lanes::load4(m1 + k), v2 = lanes::load4(m2 + k), v3 = lanes::load4(m3 + k);
        v0 += a * ((lr * lr + li * li) - v0);
        v1 += a * ((rr * rr + ri * ri) - v1);
        v2 += a * ((lr * rr + li * ri) - v2);
        v3 += a * ((li * rr - lr * ri) - v3);
        const lanes::I4 heard = v0 + v1 > float(kTinyState);  // silence: no subnormal residue
        lanes::store4(m0 + k, lanes::select4(heard, v0, F4{})), lanes::store4(m1 + k, lanes::select4(heard, v1, F4{}));
        lanes::store4(m2 + k, lanes::select4(heard, v2, F4{})), lanes::store4(m3 + k, lanes::select4(heard, v3, F4{}));
    }
    // The last bin's neighbour above is itself.
    for (float* row : {m0, m1, m2, m3}) row[bins_] = row[bins_ - 1];
    // Not parted: the lowest group's bins give the steering this hop's moments
    // as they are, whose own fast and slow averages follow the group as the
    // four-band core follows its lowest band.
    for (int32_t k = 0; k < lowBins_; ++k) {
        const float lr = specLt_[2 * size_t(k)], li = specLt_[2 * size_t(k) + 1];
        const float rr = specRt_[2 * size_t(k)], ri = specRt_[2 * size_t(k) + 1];
        float* w = &wiener_[size_t(k) * 4];
        float* d = &direct_[size_t(k) * kMoments];
        float* r = &restMoments_[size_t(k) * 4];
        w[0] = w[1] = w[2] = w[3] = 0.0f;
        d[0] = lr * lr + li * li, d[1] = rr * rr + ri * ri, d[2] = lr * rr + li * ri, d[3] = li * rr - lr * ri;
        r[0] = r[1] = r[2] = r[3] = 0.0f;
        double* slow = &lowBinSlow_[size_t(k) * 4];
        for (int32_t j = 0; j < kMoments; ++j) slow[j] += lowSlowCoef_ * (double(d[j]) - slow[j]);
    }
    // The first bins' weight in the reading: their coherence against the bins'
    // above.
    double above[kMoments] = {0, 0, 0, 0};
    for (int32_t k = lowFirstBins_; k < lowBins_; ++k)
        for (int32_t j = 0; j < kMoments; ++j) above[j] += lowBinSlow_[size_t(k) * 4 + size_t(j)];
    const double aboveCoherence = lowFirstBins_ < lowBins_ ? coherenceOf(above) : 0;
    for (int32_t k = 0; k < lowFirstBins_; ++k) {
        const double c = coherenceOf(&lowBinSlow_[size_t(k) * 4]);
        if (c >= aboveCoherence) continue;
        const float weight = float(std::pow(c / aboveCoherence, kLowFirstBinsPower));
        float* d = &direct_[size_t(k) * kMoments];
        for (int32_t j = 0; j < kMoments; ++j) d[j] *= weight;
    }
    // Four bins at a time in single precision, each lane one bin's (the last
    // block's unused lanes silent): the moments come as float and the matrix
    // needs no more. The covariance is read over its power P = |Lt|^2 + |Rt|^2, so
    // every product stays near 1, far from the subnormals, and whatever the
    // level the same tile parts the same way; the powers go back at the end.
    const F4 quarter = lanes::splat4(0.25f), half = lanes::splat4(0.5f), one = lanes::splat4(1.0f);
    for (int32_t k = lowBins_; k < bins_; k += 4) {
        const int32_t count = std::min(4, bins_ - k);
        F4 c[4];  // each moment across the bins' neighbours (1/4, 1/2, 1/4)
        for (int32_t j = 0; j < kMoments; ++j) {
            const float* mid = moments_.data() + size_t(j) * momentRow_ + k;
            c[j] = quarter * lanes::load4(mid - 1) + half * lanes::load4(mid) + quarter * lanes::load4(mid + 1);
        }
        const F4 power = c[0] + c[1];
        const F4 over = one / (power + float(kTinyState));
        // Each channel at least a billionth of the power: C stays invertible.
        const F4 ll = c[0] * over + 1e-9f, rr = c[1] * over + 1e-9f, cr = c[2] * over, ci = c[3] * over;
        const F4 halfDiff = (ll - rr) * half, cross = cr * cr + ci * ci;
        const F4 larger = (ll + rr) * half + lanes::sqrt4(halfDiff * halfDiff + cross);
        const F4 inverse = one / larger;
        const F4 det = ll * rr - cross;
        const F4 rest = lanes::select4(det > 0.0f, det, F4{}) * inverse;  // the smaller eigenvalue
        // s2 C^-1 = [[rr, -c], [-c*, ll]] / larger.
        F4 w[4] = {rr * inverse, ll * inverse, -cr * inverse, -ci * inverse};
        // The source's moments and the rest's (its power per channel and its
        // own moments s2^2 C^-1, from which the speakers' share of it is read
        // per group), at the bins' power again.
        F4 d[4] = {(ll - rest) * power, (rr - rest) * power, c[2], c[3]};
        const F4 restShare = rest * inverse * power;
        F4 r[4] = {rest * power, restShare * rr, restShare * ll, -restShare * cr};
        lanes::transpose4(w[0], w[1], w[2], w[3]);
        lanes::transpose4(d[0], d[1], d[2], d[3]);
        lanes::transpose4(r[0], r[1], r[2], r[3]);
        for (int32_t j = 0; j < count; ++j) {
            lanes::store4(&wiener_[size_t(k + j) * 4], w[j]);
            lanes::store4(&direct_[size_t(k + j) * kMoments], d[j]);
            lanes::store4(&restMoments_[size_t(k + j) * 4], r[j]);
        }
    }
}

// Per group: the source moments summed and smoothed, the steering's point and
// matrix; the rest's gain on each speaker's passive row.
void TileDecoder::steerGroups() {
    const SpeakerCircle& circle = places_.circle;
    for (Group& g : groups_) {
        // The sums in double, two to a pair of lanes, each in bin order (as one
        // at a time): few enough registers that none of them waits on memory.
        using lanes::D2;
        const auto widen = [](float a, float b) { return D2{double(a), double(b)}; };
        D2 sum01 = {}, sum23 = {}, rest01 = {}, rest23 = {}, whole01 = {}, whole23 = {}, energy01 = {};
        const float* m0 = moments_.data();
        const float *m1 = m0 + momentRow_, *m2 = m1 + momentRow_, *m3 = m2 + momentRow_;
        const auto add = [&](int32_t k) {
            const lanes::F4 dv = lanes::load4(&direct_[size_t(k) * kMoments]), rv = lanes::load4(&restMoments_[size_t(k) * 4]);
            sum01 += lanes::widen2(dv), sum23 += lanes::widen2(__builtin_shufflevector(dv, dv, 2, 3, 0, 1));
            rest01 += lanes::widen2(rv), rest23 += lanes::widen2(__builtin_shufflevector(rv, rv, 2, 3, 0, 1));
            // (The spectra's padding lets a bin's pair be read four floats wide.)
            const D2 lt = lanes::widen2(lanes::load4(&specLt_[2 * size_t(k)]));
            const D2 rt = lanes::widen2(lanes::load4(&specRt_[2 * size_t(k)]));
            energy01 += lt * lt + rt * rt;
        };
        // The whole moments two bins at a time from their rows (padded too).
        int32_t k = g.first;
        for (; k + 2 <= g.end; k += 2) {
            const lanes::F4 a = lanes::load4(m0 + k), b = lanes::load4(m1 + k);
            const lanes::F4 c = lanes::load4(m2 + k), e = lanes::load4(m3 + k);
            const lanes::F4 ab = __builtin_shufflevector(a, b, 0, 4, 1, 5), ce = __builtin_shufflevector(c, e, 0, 4, 1, 5);
            add(k);
            whole01 += lanes::widen2(ab), whole23 += lanes::widen2(ce);
            add(k + 1);
            whole01 += lanes::widen2(__builtin_shufflevector(ab, ab, 2, 3, 0, 1));
            whole23 += lanes::widen2(__builtin_shufflevector(ce, ce, 2, 3, 0, 1));
        }
        for (; k < g.end; ++k) add(k), whole01 += widen(m0[k], m1[k]), whole23 += widen(m2[k], m3[k]);
        const double energy = energy01[0] + energy01[1];  // the tally's alone
        const double sum[kMoments] = {sum01[0], sum01[1], sum23[0], sum23[1]};
        const double rest[4] = {rest01[0], rest01[1], rest23[0], rest23[1]};
        const double whole[kMoments] = {whole01[0], whole01[1], whole23[0], whole23[1]};
        const double fastCoef = g.first == 0 ? lowFastCoef_ : fastCoef_, slowCoef = g.first == 0 ? lowSlowCoef_ : slowCoef_;
        for (int32_t j = 0; j < kMoments; ++j) {
            g.fast[j] += fastCoef * (sum[j] - g.fast[j]);
            g.slow[j] += slowCoef * (sum[j] - g.slow[j]);
        }
        g.restFast += fastCoef * (rest[0] - g.restFast);
        g.restSlow += slowCoef * (rest[0] - g.restSlow);
        double moments[kMoments];
        blendAverages(g.fast, g.slow, true, moments);
        const SteeringPoint point = steeringOf(moments[0], moments[1], moments[2], moments[3]);
        double share[kMaxDecoderOutputs];
        steeringMatrix(circle, point, g.row, kMaxDecoderOutputs, share);
        // The tile's whole moments (its source's and its rest's) read as two
        // sources, a front one and one behind: then both parts take that
        // reading's matrix, each source to its own place.
        // Read from the slow average, while the fast one agrees with it: two
        // steady sources, not a source on the move.
        float two[kMaxDecoderOutputs][2];
        double twoShare[kMaxDecoderOutputs];
        double pair = 0;
        const SteeringPoint slow =
            g.first > 0 ? steeringOf(g.slow[0] + g.restSlow, g.slow[1] + g.restSlow, g.slow[2], g.slow[3]) : SteeringPoint{};
        if (slow.centreSurround < 0) {  // the rear among its places: see twoSourcesBehind
            const SteeringPoint fast = steeringOf(g.fast[0] + g.restFast, g.fast[1] + g.restFast, g.fast[2], g.fast[3]);
            const double dx = fast.leftRight - slow.leftRight, dy = fast.centreSurround - slow.centreSurround;
            const double dq = fast.quadrature - slow.quadrature;
            const double steady = 1 - smoothStep((std::sqrt(dx * dx + dy * dy + dq * dq) - kSteadyMove) / kSteadyEase);
            if (steady > 0) pair = steady * twoSourcesBehind(circle, slow, two, kMaxDecoderOutputs, twoShare);
        }

        // A point or a wide image. Stereo music whose channels share most of
        // their power and dialogue at the centre both part into a centre
        // source and a rest; the tile's coherence tells them apart (dialogue's
        // near 1, such music's near the share its channels have in common).
        // It is read off the group's whole moments summed, whose many looks do
        // not read partly coherent sound as coherent as one bin's few do. A
        // wide image's source part, along its direction e, is played passively
        // instead: held to the front pair (L takes Lt, R Rt, as a stereo pair
        // is heard), or, as the coherence falls to ambience's, spread over
        // every speaker at its power. What the matrix does across e stays.
        const double coherence = coherenceOf(whole);
        const double width = widthOf(coherence, point);
        double offCentre = 0;  // how far the rest is kept off the centre
        if (width > 0) {
            const double held = smoothStep((coherence - kAroundCoherence) / (kFrontPairCoherence - kAroundCoherence));
            const double cosine = std::clamp(point.leftRight / point.radius, -1.0, 1.0);
            const double e0 = std::sqrt((1 + cosine) / 2), e1 = std::copysign(std::sqrt((1 - cosine) / 2), point.centreSurround);
            for (int32_t s = 0; s < circle.count; ++s) {
                const int32_t o = circle.output[s];
                const double p0 = held * frontPair_[o][0] + (1 - held) * around_[o][0];
                const double p1 = held * frontPair_[o][1] + (1 - held) * around_[o][1];
                const double along = width * ((g.row[o][0] - p0) * e0 + (g.row[o][1] - p1) * e1);
                g.row[o][0] = float(g.row[o][0] - along * e0);
                g.row[o][1] = float(g.row[o][1] - along * e1);
                share[o] *= 1 - width;
            }
            offCentre = width * smoothStep((coherence - kCentreRestCoherence) / kCentreRestEase);
        }
        // Ambience, in any direction and phase: the matrix eased to the
        // passive decode at power (a point read from chance correlation would
        // otherwise lend its direction's speakers more than the rest).
        const double binSource = sum[0] + sum[1], binTotal = binSource + 2 * rest[0];
        const double ambience =
            g.first == 0
                ? 1 - smoothStep((coherenceOf(g.slow) - kLowAmbienceCoherence) / kAmbienceCoherenceEase)
                : (1 - smoothStep((coherence - kAmbienceCoherence) / kAmbienceCoherenceEase)) *
                      (1 - smoothStep(((binTotal > 0 ? binSource / binTotal : 1) - kAmbienceSourceShare) /
                                      kAmbienceSourceShareEase));
        if (ambience > 0)
            for (int32_t s = 0; s < circle.count; ++s) {
                const int32_t o = circle.output[s];
                for (int32_t col = 0; col < 2; ++col)
                    g.row[o][col] = float((1 - ambience) * g.row[o][col] + ambience * around_[o][col]);
                share[o] *= 1 - ambience;
            }

        // Each speaker's part of the rest at the level decorrelated sound of the
        // rest's power would reach it at alone.
        for (int32_t s = 0; s < circle.count; ++s) {
            const double e0 = circle.encode[s][0], e1 = circle.encode[s][1];
            const double heard = e0 * e0 * rest[1] + e1 * e1 * rest[2] + 2 * e0 * e1 * rest[3];
            const double gain = heard > rest[0] / (kMaxRestGain * kMaxRestGain) ? std::sqrt(rest[0] / heard)
                                                                                 : kMaxRestGain;
            float* row = g.rest[circle.output[s]];
            row[0] = float(circle.passiveScale * gain * e0);
            row[1] = float(circle.passiveScale * gain * e1);
            // (A layout without a front pair holds its centre's rest.)
            if (restOffCentre_[circle.output[s]]) row[0] *= float(1 - offCentre), row[1] *= float(1 - offCentre);
        }
        if (pair > 0)
            for (int32_t s = 0; s < circle.count; ++s) {
                const int32_t k = circle.output[s];
                for (int32_t col = 0; col < 2; ++col) {
                    g.row[k][col] = float(pair * two[k][col] + (1 - pair) * g.row[k][col]);
                    g.rest[k][col] = float(pair * two[k][col] + (1 - pair) * g.rest[k][col]);
                }
                share[k] = pair * twoShare[k] + (1 - pair) * share[k];
            }

        const double total = sum[0] + sum[1] + 2 * rest[0];
        const double sourceShare = total > 0 ? (sum[0] + sum[1]) / total : 0;
        double steered = 0;
        for (int32_t s = 0; s < circle.count; ++s) {
            const int32_t k = circle.output[s];
            tally_.steered[k] += energy * sourceShare * share[k];
            steered += share[k];
        }
        tally_.unsteered += energy * std::max(0.0, 1 - sourceShare * steered);
        tally_.radius[std::min(kRadiusBins - 1, int32_t(point.coherence * sourceShare * kRadiusBins))] += energy;
    }
}

// Each output's spectrum from the tiles: the source's part through the
// group's matrix, the rest through the speaker's passive row;
// the surrounds band-limited; back to time and overlapped onto the sum.
void TileDecoder::mixOutputs() {
    const int32_t channels = speakers_.channels;
    const size_t row = 2 * size_t(bins_);
    float* restLt = parts_.data();
    float* restRt = restLt + row;
    float* sourceLt = restRt + row;
    float* sourceRt = sourceLt + row;
    if (active_) {
        // Each tile's parts once for every output, four rows of spectra: the
        // rest a = s2 C^-1 x ([[w0, c], [c*, w1]] x with c = w2 + i w3) and the
        // source's x - a.
        // Two bins at a time, each lane pair one bin's (re, im): the same
        // operations as the bin alone below (a - b as a + (-b), exactly).
        using lanes::F4;
        int32_t b = 0;
        for (; b + 2 <= bins_; b += 2) {
            const F4 wb = lanes::load4(&wiener_[size_t(b) * 4]), wc = lanes::load4(&wiener_[size_t(b) * 4 + 4]);
            const F4 w0 = __builtin_shufflevector(wb, wc, 0, 0, 4, 4), w1 = __builtin_shufflevector(wb, wc, 1, 1, 5, 5);
            const F4 w2 = __builtin_shufflevector(wb, wc, 2, 2, 6, 6), w3 = __builtin_shufflevector(wb, wc, 3, 3, 7, 7);
            const F4 w3minus = w3 * F4{-1, 1, -1, 1}, w3plus = w3 * F4{1, -1, 1, -1};
            const F4 x0 = lanes::load4(&specLt_[2 * size_t(b)]), x1 = lanes::load4(&specRt_[2 * size_t(b)]);
            const F4 x0swapped = __builtin_shufflevector(x0, x0, 1, 0, 3, 2);
            const F4 x1swapped = __builtin_shufflevector(x1, x1, 1, 0, 3, 2);
            const F4 a0 = w0 * x0 + (w2 * x1 + w3minus * x1swapped);
            const F4 a1 = (w2 * x0 + w3plus * x0swapped) + w1 * x1;
            lanes::store4(restLt + 2 * b, a0), lanes::store4(restRt + 2 * b, a1);
            lanes::store4(sourceLt + 2 * b, x0 - a0), lanes::store4(sourceRt + 2 * b, x1 - a1);
        }
        for (; b < bins_; ++b) {
            const float* w = &wiener_[size_t(b) * 4];
            const float x0r = specLt_[2 * size_t(b)], x0i = specLt_[2 * size_t(b) + 1];
            const float x1r = specRt_[2 * size_t(b)], x1i = specRt_[2 * size_t(b) + 1];
            const float a0r = w[0] * x0r + (w[2] * x1r - w[3] * x1i);
            const float a0i = w[0] * x0i + (w[2] * x1i + w[3] * x1r);
            const float a1r = (w[2] * x0r + w[3] * x0i) + w[1] * x1r;
            const float a1i = (w[2] * x0i - w[3] * x0r) + w[1] * x1i;
            restLt[2 * b] = a0r, restLt[2 * b + 1] = a0i, restRt[2 * b] = a1r, restRt[2 * b + 1] = a1i;
            sourceLt[2 * b] = x0r - a0r, sourceLt[2 * b + 1] = x0i - a0i;
            sourceRt[2 * b] = x1r - a1r, sourceRt[2 * b + 1] = x1i - a1i;
        }
    }
    for (int32_t k = 0; k < channels; ++k) {
        float* y = spec_.data();
        if (!places_.onCircle[k]) continue;  // the LFE: its sum stays silent
        if (!active_) {
            const float p0 = passive_[k][0], p1 = passive_[k][1];
            for (int32_t b = 0; b < 2 * bins_; ++b) y[b] = p0 * specLt_[size_t(b)] + p1 * specRt_[size_t(b)];
        } else {
            // Per group, its run of values (re, im of each bin) two bins at a
            // time; a surround's band limit on each value as it is made.
            const auto mix = [&]<bool kLimited>() {
                const float* limit = lowPass_.data();
                for (const Group& g : groups_) {
                    const float m0 = g.row[k][0], m1 = g.row[k][1], r0 = g.rest[k][0], r1 = g.rest[k][1];
                    const lanes::F4 vm0 = {m0, m0, m0, m0}, vm1 = {m1, m1, m1, m1};
                    const lanes::F4 vr0 = {r0, r0, r0, r0}, vr1 = {r1, r1, r1, r1};
                    int32_t i = 2 * g.first;
                    for (; i + 4 <= 2 * g.end; i += 4) {
                        lanes::F4 v = (vm0 * lanes::load4(sourceLt + i) + vm1 * lanes::load4(sourceRt + i)) +
                                      (vr0 * lanes::load4(restLt + i) + vr1 * lanes::load4(restRt + i));
                        if constexpr (kLimited) v *= lanes::load4(limit + i);
                        lanes::store4(y + i, v);
                    }
                    for (; i < 2 * g.end; ++i) {
                        y[i] = (m0 * sourceLt[i] + m1 * sourceRt[i]) + (r0 * restLt[i] + r1 * restRt[i]);
                        if constexpr (kLimited) y[i] *= limit[i];
                    }
                }
            };
            if (places_.isSurround[k]) mix.template operator()<true>();
            else mix.template operator()<false>();
        }
        fft_.inverseOnto(spec_.data(), synthesis_.data(), sum_.data() + size_t(k) * size_t(n_));
    }
}

}  // namespace corv
