#pragma once
// Second-order sections, designed, run and flushed here for every filter of
// the engine: the decoder's band split and surround band limit (Butterworth
// low and high passes; a Linkwitz-Riley crossover is two of them in a row, and
// the second-order all-pass is what a Linkwitz-Riley pair sums to) and the LFE
// send's fourth-order low pass. Transposed direct form II in double: the low
// crossovers sit close to z = 1, where single precision gathers noise. The
// pair form runs Lt and Rt in the two lanes of one vector (GCC and Clang
// vector extensions; SSE2 on x86, simd128 in WebAssembly, plain code
// elsewhere), the same arithmetic per lane.
#include <cmath>

#include "engine/numeric_constants.h"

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

// A state below kTinyState is set to zero (see there). The sections that run
// sample by sample with no step of their own flush after every step; the
// decoder flushes its many states every few steps.
inline void flushTiny(double& z) {
    if (std::fabs(z) < kTinyState) z = 0;
}
inline void flushTiny(BiquadState& s) { flushTiny(s.z1), flushTiny(s.z2); }
inline void flushTiny(BiquadPairState& s) {
    for (int lane = 0; lane < 2; ++lane) {
        if (std::fabs(s.z1[lane]) < kTinyState) s.z1[lane] = 0;
        if (std::fabs(s.z2[lane]) < kTinyState) s.z2[lane] = 0;
    }
}

enum class BiquadKind { lowPass, highPass, allPass };

// 1/Q of a second-order Butterworth section (Q 0.7071), and of the two
// sections of a fourth-order one (2 cos(pi/8) and 2 cos(3 pi/8)).
inline double butterworthInverseQ() { return std::sqrt(2.0); }
inline double butterworth4InverseQ(int section) {
    const double root2 = std::sqrt(2.0);
    return section == 0 ? std::sqrt(2.0 + root2) : std::sqrt(2.0 - root2);
}

// The prewarped corner of the bilinear transform, tan(pi f / rate), from the
// C maths library (frequencyHz below designTopHz). Its last bit may differ
// from one library to another, and with it the filter's output bits.
inline double prewarp(double frequencyHz, double rateHz) { return std::tan(kPi * frequencyHz / rateHz); }

// The same from its own series, for corners up to pi * 120 / 4000 (0.094,
// the LFE send's 120 Hz at its lowest rate): the Taylor series to k^15, whose
// next term is below 1e-17 of the sum there. + - * only, so the same bits in
// every build.
inline double prewarpSmall(double frequencyHz, double rateHz) {
    constexpr double kTerms[] = {1.0,
                                 1.0 / 3.0,
                                 2.0 / 15.0,
                                 17.0 / 315.0,
                                 62.0 / 2835.0,
                                 1382.0 / 155925.0,
                                 21844.0 / 6081075.0,
                                 929569.0 / 638512875.0};
    const double k = kPi * frequencyHz / rateHz;
    const double k2 = k * k;
    double sum = 0.0;
    for (int i = 7; i >= 0; --i) sum = sum * k2 + kTerms[i];
    return sum * k;
}

// A section by the bilinear transform from its prewarped corner k (prewarp or
// prewarpSmall) and its 1/Q. The design itself is + - * / of its arguments:
// whether a filter's bits are the same in every build is decided by the
// corner it is given.
inline Biquad designBiquadFromCorner(BiquadKind kind, double k, double inverseQ) {
    const double norm = 1 / (1 + k * inverseQ + k * k);
    Biquad f;
    f.a1 = 2 * (k * k - 1) * norm;
    f.a2 = (1 - k * inverseQ + k * k) * norm;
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

// The decoder's Butterworth sections (Q 0.7071) at frequencyHz.
inline Biquad designBiquad(BiquadKind kind, double frequencyHz, double rateHz) {
    return designBiquadFromCorner(kind, prewarp(frequencyHz, rateHz), butterworthInverseQ());
}

}  // namespace corv
