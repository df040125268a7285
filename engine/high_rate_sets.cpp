#include "engine/high_rate_sets.h"

#include <cmath>

#include "engine/numeric_constants.h"

namespace corv {

namespace {

// Zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double x) {
    double term = 1.0, sum = 1.0;
    for (int32_t k = 1; k < 60 && term > 1e-17 * sum; ++k) {
        const double h = x / (2.0 * k);
        term *= h * h;
        sum += term;
    }
    return sum;
}

// Kaiser's windowed-sinc design (Kaiser 1974): for a stop-band attenuation A dB
// and a transition width dw (radians per frame), beta = 0.1102 (A - 8.7) and
// N - 1 = (A - 7.95) / (2.285 dw) taps; cutoff fc in cycles per frame.
std::vector<double> kaiserLowPass(double fc, double transition, double attenuationDb) {
    const double beta = 0.1102 * (attenuationDb - 8.7);
    int32_t n = int32_t(std::ceil((attenuationDb - 7.95) / (2.285 * 2.0 * kPi * transition))) + 1;
    if (n % 2 == 0) ++n;
    const int32_t half = n / 2;
    std::vector<double> h(n);
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double t = i - half;
        const double sinc = t == 0 ? 2.0 * fc : std::sin(2.0 * kPi * fc * t) / (kPi * t);
        const double r = t / half;
        h[i] = sinc * besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
        sum += h[i];
    }
    for (double& v : h) v /= sum;  // unit gain at 0 Hz
    return h;
}

// A low-pass at a quarter of the rate has every other tap zero but its centre
// (sin(pi t / 2) at even t); the design leaves rounding dust there, made exactly 0
// so that the filter skips them.
std::vector<double> halfBand(std::vector<double> h) {
    const int32_t half = int32_t(h.size() / 2);
    for (int32_t i = 0; i < int32_t(h.size()); ++i)
        if ((i - half) % 2 == 0 && i != half) h[size_t(i)] = 0.0;
    return h;
}

// Each of the two stages at stride 4 this far down, so that their ripples add
// up to less than kImagePassRipple.
constexpr double kTwoStageStopDb = 66.0;

}  // namespace

bool highRateSetFor(int32_t rateHz, HighRateSet& out) {
    if (rateHz <= 60000 || rateHz >= 200000) return false;
    const int32_t stride = rateHz / 50000 + 1;
    out.base = &kCoefficients44k;
    out.stride = stride;
    out.baseRateHz = double(rateHz) / stride;
    // Half the base rate in cycles per frame of the actual rate; the band from
    // kImagePassEdge to 1 - kImagePassEdge of the base rate is the transition.
    const double fc = 0.5 / stride;
    const double transition = (1.0 - 2.0 * kImagePassEdge) / stride;
    out.image = ImageFilter{};
    if (stride == 2) {
        out.image.stage[0] = halfBand(kaiserLowPass(fc, transition, kImageStopDb));
    } else if (stride == 4) {
        // The half-band filter of stride 2, its taps two frames apart: pass band
        // to kImagePassEdge / 4 of the rate, stop band from (1 - kImagePassEdge) / 4
        // to (1 + kImagePassEdge) / 4, and its pass band's image above that.
        const std::vector<double> half = halfBand(kaiserLowPass(0.25, 2.0 * transition, kTwoStageStopDb));
        std::vector<double> spread(2 * half.size() - 1, 0.0);
        for (size_t i = 0; i < half.size(); ++i) spread[2 * i] = half[i];
        out.image.stage[0] = spread;
        // Its pass band comes back from half the rate down to 0.5 - kImagePassEdge / 4,
        // its transition from 0.5 - (1 - kImagePassEdge) / 4: the second stage
        // passes up to the pass edge and stops from there.
        const double passEdge = kImagePassEdge / 4, imageEdge = 0.5 - (1.0 - kImagePassEdge) / 4;
        out.image.stage[1] = kaiserLowPass(0.5 * (passEdge + imageEdge), imageEdge - passEdge, kTwoStageStopDb);
    } else {
        out.image.stage[0] = kaiserLowPass(fc, transition, kImageStopDb);
    }
    return true;
}

}  // namespace corv
