#pragma once
// The numbers the engine's designs and guards share, each once, with its unit
// and why.
#include <cmath>
#include <cstdint>

namespace corv {

constexpr double kPi = 3.14159265358979323846;

// The highest frequency a design places (a crossover, a quarter-cycle
// network's band edge, the surround's band limit), as a share of the rate:
// above it the bilinear transform crowds the response against half the rate.
constexpr double kDesignTopShare = 0.45;
inline double designTopHz(double rateHz) { return kDesignTopShare * rateHz; }

// A filter state this small is silence: a state below it is set to zero, so
// a long silence never runs the filters on subnormal numbers (slow on x86).
// Far under any output's last bit (a 24-bit sample's is 1.2e-7).
constexpr double kTinyState = 1e-30;

// An input sample past +-2^20 (120 dB over full scale) is held there, and a
// non-finite one enters as 0: every channel signal, filter and moment stays
// finite, whatever a file or a host sends.
constexpr float kInputBound = 1048576.0f;
inline float admitSample(float v) {
    const float finite = std::isfinite(v) ? v : 0.0f;
    return finite > kInputBound ? kInputBound : (finite < -kInputBound ? -kInputBound : finite);
}

}  // namespace corv
