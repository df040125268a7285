#pragma once
// The wideband quadrature network: two chains of first-order all-pass sections,
// one after the front filter, one after the surround's band limit, whose phase
// responses differ by 90 degrees (the surround lagging) across the audio band.
// Both chains have unit gain everywhere and neither adds a delay of its own; the
// coefficients are derived for the stream's own sample rate when it opens.
#include <cstdint>

namespace corv {

// Sections per chain at most; the design takes the fewest that meet the ripple.
constexpr int32_t kMaxNetworkSections = 12;

// The band the network holds to 90 degrees and the ripple it is designed to.
constexpr double kNetworkLowHz = 2.0;  // low enough for the infrasonic part of real noise
constexpr double kNetworkHighHz = 20000.0;     // or designTopHz, if lower
constexpr double kNetworkRippleDegrees = 0.25;  // design target, within that band

// One chain: section k is (c[k] + z^-1) / (1 + c[k] z^-1).
struct AllPassChain {
    int32_t sectionCount = 0;
    double coef[kMaxNetworkSections] = {};
};

struct QuadratureNetwork {
    AllPassChain front;     // after the front filter, on each front sum
    AllPassChain surround;  // after the surround band limit: 90 degrees behind
    double lowHz = 0, highHz = 0;  // the design band at this rate
};

// The pair for a rate (Hz, > 0). Pure function of the rate.
QuadratureNetwork designQuadratureNetwork(int32_t rateHz);

// The fewest sections (up to maxSections, at most kMaxNetworkSections) that hold
// lowHz .. highHz (0 < lowHz < highHz < rate / 2) to 90 degrees within
// rippleDegrees, or maxSections if none do: a band's own network, for the
// decoder's look at the pair's quadrature.
QuadratureNetwork designQuadratureNetwork(double lowHz, double highHz, double rateHz, double rippleDegrees,
                                          int32_t maxSections);

// Phase in radians of a chain at a frequency (Hz) for a rate (Hz): 0 at 0 Hz,
// falling. For the design's own checks and for tests.
double chainPhase(const AllPassChain& chain, double frequencyHz, double rateHz);

// One chain's running state: one value per section, kept in double so the
// sections whose poles sit close to z = 1 do not gather rounding noise.
struct AllPassChainState {
    double s[kMaxNetworkSections] = {};
};

// The three chains' states of one stream, for runChains.
struct WidebandStateRef {
    AllPassChainState& left;
    AllPassChainState& right;
    AllPassChainState& surround;
};

// One sample through a chain; the output is rounded to float once, at the end.
inline float runChain(const AllPassChain& chain, AllPassChainState& state, float in) {
    double u = in;
    for (int32_t k = 0; k < chain.sectionCount; ++k) {
        const double c = chain.coef[k];
        const double v = c * u + state.s[k];
        state.s[k] = u - c * v;
        u = v;
    }
    return float(u);
}

// The three chains of one frame (the front chain on both front sums, the
// surround chain), section by section side by side: each chain's numbers are
// runChain's, the three only stop waiting on one another.
inline void runChains(const QuadratureNetwork& net, WidebandStateRef state, float frontLeft, float frontRight,
                      float surround, float& outLeft, float& outRight, float& outSurround) {
    double l = frontLeft, r = frontRight, s = surround;
    for (int32_t k = 0; k < net.front.sectionCount; ++k) {
        const double c = net.front.coef[k], cs = net.surround.coef[k];
        const double vl = c * l + state.left.s[k];
        const double vr = c * r + state.right.s[k];
        const double vs = cs * s + state.surround.s[k];
        state.left.s[k] = l - c * vl;
        state.right.s[k] = r - c * vr;
        state.surround.s[k] = s - cs * vs;
        l = vl, r = vr, s = vs;
    }
    outLeft = float(l), outRight = float(r), outSurround = float(s);
}

}  // namespace corv
