#include "engine/quadrature_network.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "engine/numeric_constants.h"

namespace corv {

namespace {

// Jacobi's sn and cn of (u, modulus k) and the complete integral K(k), by the
// arithmetic-geometric mean and the descending Landen transformation
// (Abramowitz and Stegun 16.4 and 17.6).
struct Elliptic {
    double sn, cn;
};

constexpr int32_t kAgmSteps = 16;

double completeIntegral(double k) {
    double a = 1.0, b = std::sqrt(1.0 - k * k);
    for (int32_t i = 0; i < kAgmSteps && std::fabs(a - b) > 1e-16 * a; ++i) {
        const double next = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = next;
    }
    return kPi / (2.0 * a);
}

Elliptic jacobi(double u, double k) {
    double a[kAgmSteps + 1], c[kAgmSteps + 1];
    a[0] = 1.0;
    double b = std::sqrt(1.0 - k * k);
    c[0] = k;
    int32_t n = 0;
    while (n < kAgmSteps && std::fabs(c[n]) > 1e-16) {
        a[n + 1] = 0.5 * (a[n] + b);
        c[n + 1] = 0.5 * (a[n] - b);
        b = std::sqrt(a[n] * b);
        ++n;
    }
    double phi = std::ldexp(a[n] * u, n);
    for (int32_t i = n; i > 0; --i) phi = 0.5 * (phi + std::asin(c[i] / a[i] * std::sin(phi)));
    return {std::sin(phi), std::cos(phi)};
}

// Darlington's and Orchard's equiripple solution of the 90-degree problem in
// the analog domain: for a band from w1 to w2 and n first-order sections in
// all, with k' = w1 / w2 and modulus k = sqrt(1 - k'^2), the section poles are
//     p_r = sqrt(w1 w2) * sqrt(k') * sc((2r - 1) K(k) / (2n), k),  r = 1..n,
// a set symmetric about sqrt(w1 w2) on a log scale; sorted, they go alternately
// to the two chains. Here w is the prewarped frequency tan(pi f / rate), so the
// bilinear transform s = (1 - z^-1) / (1 + z^-1) carries the design to the
// rate exactly: the analog section (p - s) / (p + s) becomes
// (c + z^-1) / (1 + c z^-1) with c = (p - 1) / (p + 1).
QuadratureNetwork designWithSections(int32_t perChain, double lowHz, double highHz, double rateHz) {
    const double w1 = std::tan(kPi * lowHz / rateHz);
    const double w2 = std::tan(kPi * highHz / rateHz);
    const double kPrime = w1 / w2;
    const double k = std::sqrt(1.0 - kPrime * kPrime);
    const double bigK = completeIntegral(k);
    const int32_t n = 2 * perChain;
    double poles[2 * kMaxNetworkSections];
    for (int32_t r = 1; r <= n; ++r) {
        const Elliptic e = jacobi((2 * r - 1) * bigK / (2.0 * n), k);
        poles[r - 1] = std::sqrt(w1 * w2) * std::sqrt(kPrime) * e.sn / e.cn;
    }
    std::sort(poles, poles + n);
    QuadratureNetwork net;
    net.lowHz = lowHz;
    net.highHz = highHz;
    net.front.sectionCount = perChain;
    net.surround.sectionCount = perChain;
    // The chain with the lowest pole lags most: it carries the surround.
    for (int32_t i = 0; i < perChain; ++i) {
        const double pSurround = poles[2 * i], pFront = poles[2 * i + 1];
        net.surround.coef[i] = (pSurround - 1.0) / (pSurround + 1.0);
        net.front.coef[i] = (pFront - 1.0) / (pFront + 1.0);
    }
    return net;
}

// Largest departure from 90 degrees, in degrees, over the design band.
double rippleDegrees(const QuadratureNetwork& net, double rateHz) {
    constexpr int32_t kPoints = 400;
    double worst = 0.0;
    for (int32_t i = 0; i <= kPoints; ++i) {
        const double f = net.lowHz * std::pow(net.highHz / net.lowHz, double(i) / kPoints);
        const double lag = chainPhase(net.front, f, rateHz) - chainPhase(net.surround, f, rateHz);
        worst = std::max(worst, std::fabs(lag * 180.0 / kPi - 90.0));
    }
    return worst;
}

}  // namespace

double chainPhase(const AllPassChain& chain, double frequencyHz, double rateHz) {
    const std::complex<double> zInv = std::polar(1.0, -2.0 * kPi * frequencyHz / rateHz);
    double phase = 0.0;
    for (int32_t k = 0; k < chain.sectionCount; ++k) {
        const double c = chain.coef[k];
        // Unwrapped: each section falls from 0 to -pi over 0..rate/2, so its
        // own argument never wraps.
        phase += std::arg((c + zInv) / (1.0 + c * zInv));
    }
    return phase;
}

QuadratureNetwork designQuadratureNetwork(double lowHz, double highHz, double rateHz, double ripple,
                                          int32_t maxSections) {
    QuadratureNetwork net;
    for (int32_t perChain = 1; perChain <= std::clamp(maxSections, 1, kMaxNetworkSections); ++perChain) {
        net = designWithSections(perChain, lowHz, highHz, rateHz);
        if (rippleDegrees(net, rateHz) <= ripple) break;
    }
    return net;
}

QuadratureNetwork designQuadratureNetwork(int32_t rateHz) {
    const double rate = rateHz;
    return designQuadratureNetwork(kNetworkLowHz, std::min(kNetworkHighHz, designTopHz(rate)), rate, kNetworkRippleDegrees,
                                   kMaxNetworkSections);
}

}  // namespace corv
