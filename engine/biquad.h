#pragma once
// Second-order sections for the decoder's band split and its surround band
// limit: Butterworth low and high passes (a Linkwitz-Riley crossover is two of
// them in a row) and the second-order all-pass that a Linkwitz-Riley pair sums
// to. Transposed direct form II in double: the low crossovers sit close to
// z = 1, where single precision gathers noise. The pair form runs Lt and Rt in
// the two lanes of one vector (GCC and Clang vector extensions; SSE2 on x86,
// simd128 in WebAssembly, plain code elsewhere), the same arithmetic per lane.
#include <cmath>

namespace corv {

typedef double Lanes2 __attribute__((vector_size(16)));

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // H(z) = (b0 + b1/z + b2/z^2) / (1 + a1/z + a2/z^2)
};

struct BiquadState {
    double z1 = 0, z2 = 0;
};

// Two channels' states, one per lane.
struct BiquadPairState {
    Lanes2 z1 = {0, 0}, z2 = {0, 0};
};

inline double runBiquad(const Biquad& f, BiquadState& s, double x) {
    const double y = f.b0 * x + s.z1;
    s.z1 = f.b1 * x - f.a1 * y + s.z2;
    s.z2 = f.b2 * x - f.a2 * y;
    return y;
}

inline Lanes2 runBiquad(const Biquad& f, BiquadPairState& s, Lanes2 x) {
    const Lanes2 y = f.b0 * x + s.z1;
    s.z1 = f.b1 * x - f.a1 * y + s.z2;
    s.z2 = f.b2 * x - f.a2 * y;
    return y;
}

// A state that has decayed below any audible level is set to zero, so a long
// silence never runs the filters on subnormal numbers (slow on x86).
inline void flushTiny(double& z) {
    if (std::fabs(z) < 1e-30) z = 0;
}
inline void flushTiny(BiquadState& s) { flushTiny(s.z1), flushTiny(s.z2); }
inline void flushTiny(BiquadPairState& s) {
    for (int lane = 0; lane < 2; ++lane) {
        if (std::fabs(s.z1[lane]) < 1e-30) s.z1[lane] = 0;
        if (std::fabs(s.z2[lane]) < 1e-30) s.z2[lane] = 0;
    }
}

enum class BiquadKind { lowPass, highPass, allPass };

// Q 0.7071 (Butterworth) by bilinear transform with the corner prewarped.
// frequencyHz must lie below half the rate.
inline Biquad designBiquad(BiquadKind kind, double frequencyHz, double rateHz) {
    const double k = std::tan(3.14159265358979323846 * frequencyHz / rateHz);
    const double q = 0.70710678118654752440;
    const double norm = 1 / (1 + k / q + k * k);
    Biquad f;
    f.a1 = 2 * (k * k - 1) * norm;
    f.a2 = (1 - k / q + k * k) * norm;
    switch (kind) {
        case BiquadKind::lowPass:
            f.b0 = k * k * norm, f.b1 = 2 * f.b0, f.b2 = f.b0;
            break;
        case BiquadKind::highPass:
            f.b0 = norm, f.b1 = -2 * norm, f.b2 = norm;
            break;
        case BiquadKind::allPass:
            f.b0 = f.a2, f.b1 = f.a1, f.b2 = 1;
            break;
    }
    return f;
}

}  // namespace corv
