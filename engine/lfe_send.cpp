#include "engine/lfe_send.h"

#include <cmath>

namespace corv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// tan(k) for 0 <= k <= pi * 120 / 4000 (0.094): the Taylor series to k^15,
// whose next term is below 1e-17 of the sum there.
double tanSmall(double k) {
    constexpr double kTerms[] = {1.0,
                                 1.0 / 3.0,
                                 2.0 / 15.0,
                                 17.0 / 315.0,
                                 62.0 / 2835.0,
                                 1382.0 / 155925.0,
                                 21844.0 / 6081075.0,
                                 929569.0 / 638512875.0};
    const double k2 = k * k;
    double sum = 0.0;
    for (int i = 7; i >= 0; --i) sum = sum * k2 + kTerms[i];
    return sum * k;
}

// A state this small is silence: flushing it keeps the sections off subnormals.
constexpr double kStateFloor = 1e-30;

double flushed(double v) { return v > -kStateFloor && v < kStateFloor ? 0.0 : v; }

}  // namespace

double decibelsToGain(double decibels) {
    // e^a with a = dB ln(10) / 20: halve a until it is small, sum the series,
    // square back.
    double a = decibels * (2.302585092994045684 / 20.0);
    int halvings = 0;
    while (a > 0.03125 || a < -0.03125) {
        a *= 0.5;
        ++halvings;
    }
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 12; ++n) {
        term = term * a / n;
        sum += term;
    }
    while (halvings-- > 0) sum *= sum;
    return sum;
}

bool LfeSend::open(int32_t rateHz, double sendDb) {
    gain_ = 0;
    section_[0] = section_[1] = Section{};
    if (rateHz < kLfeMinRateHz) return false;
    gain_ = decibelsToGain(sendDb);
    const double k = tanSmall(kPi * kLfeCutoffHz / rateHz);
    // The two sections' 1/Q of a 4th-order Butterworth: 2 cos(pi/8) and 2 cos(3 pi/8).
    const double root2 = std::sqrt(2.0);
    const double inverseQ[2] = {std::sqrt(2.0 + root2), std::sqrt(2.0 - root2)};
    for (int s = 0; s < 2; ++s) {
        const double norm = 1.0 / (1.0 + k * inverseQ[s] + k * k);
        Section& q = section_[s];
        q.b0 = k * k * norm;
        q.b1 = 2.0 * q.b0;
        q.b2 = q.b0;
        q.a1 = 2.0 * (k * k - 1.0) * norm;
        q.a2 = (1.0 - k * inverseQ[s] + k * k) * norm;
    }
    return true;
}

void LfeSend::clear() {
    for (Section& q : section_) q.z1 = q.z2 = 0;
}

void LfeSend::run(const float* x, uint32_t count, float* out, size_t step) {
    // The sections' states in locals for the loop, written back after it.
    Section a = section_[0], b = section_[1];
    const double gain = gain_;
    for (uint32_t i = 0; i < count; ++i) {
        // Transposed direct form II, one section after the other.
        const double u = double(x[i]) * gain;
        const double v = a.b0 * u + a.z1;
        a.z1 = flushed(a.b1 * u - a.a1 * v + a.z2);
        a.z2 = flushed(a.b2 * u - a.a2 * v);
        const double w = b.b0 * v + b.z1;
        b.z1 = flushed(b.b1 * v - b.a1 * w + b.z2);
        b.z2 = flushed(b.b2 * v - b.a2 * w);
        out[i * step] = float(w);
    }
    section_[0].z1 = a.z1, section_[0].z2 = a.z2;
    section_[1].z1 = b.z1, section_[1].z2 = b.z2;
}

}  // namespace corv
