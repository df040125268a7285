#include "engine/steering.h"

#include <algorithm>
#include <cmath>

namespace corv {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The radius below which the matrix stays passive and above which it steers
// fully. Decorrelated noise measured over the slow smoothing time in one band
// reads up to about 0.3; a single source, even with the panner's -42 dB in the
// other channels, reads above 0.99, and a source with another 10 dB under it
// about 0.9.
constexpr double kPassiveRadius = 0.35, kSteeredRadius = 0.85;

double smoothStep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

SpeakerCircle makeSpeakerCircle(const int32_t* outputs, const double* anglesDeg, int32_t count) {
    SpeakerCircle c;
    c.count = std::clamp(count, 0, kMaxDecoderOutputs);
    for (int32_t k = 0; k < c.count; ++k) {
        c.output[k] = outputs[k];
        c.angleDeg[k] = anglesDeg[k];
        const double half = anglesDeg[k] * kPi / 360;
        c.encode[k][0] = std::cos(half);
        c.encode[k][1] = std::sin(half);
        c.byAngle[k] = k;
    }
    std::sort(c.byAngle, c.byAngle + c.count, [&](int32_t a, int32_t b) { return c.angleDeg[a] < c.angleDeg[b]; });
    c.passiveScale = c.count > 0 ? std::sqrt(2.0 / c.count) : 0;
    return c;
}

SteeringPoint steeringOf(double ltLt, double rtRt, double ltRt) {
    SteeringPoint p;
    const double power = ltLt + rtRt;
    if (!(power > 1e-30)) return p;  // silence: passive, pointing nowhere
    p.leftRight = std::clamp((ltLt - rtRt) / power, -1.0, 1.0);
    p.centreSurround = std::clamp(2 * ltRt / power, -1.0, 1.0);
    p.radius = std::min(1.0, std::hypot(p.leftRight, p.centreSurround));
    p.weight = smoothStep((p.radius - kPassiveRadius) / (kSteeredRadius - kPassiveRadius));
    return p;
}

void steeringMatrix(const SpeakerCircle& circle, const SteeringPoint& p, float (*matrix)[2], int32_t outputCount,
                    int32_t* dominant) {
    for (int32_t o = 0; o < outputCount; ++o) matrix[o][0] = matrix[o][1] = 0;
    if (dominant) *dominant = -1;
    if (circle.count == 0) return;

    // The dominant direction e (half the steering angle) and its normal.
    double angle = std::atan2(p.centreSurround, p.leftRight) * 180 / kPi;
    if (angle < 0) angle += 360;
    const double half = angle * kPi / 360;
    const double e[2] = {std::cos(half), std::sin(half)};
    const double n[2] = {-e[1], e[0]};

    // The steered gains: the two speakers around the angle, panned at constant
    // power over the arc between them. The arc position is eased at both ends, so
    // a source a degree off its speaker (the panner's -42 dB residue moves it
    // about that far) leaves the neighbour more than 50 dB down, while the
    // halfway point still splits evenly.
    double steered[kMaxDecoderOutputs] = {};
    // The arc around the angle; the last speaker's arc wraps to the first.
    const int32_t first = circle.byAngle[0], last = circle.byAngle[circle.count - 1];
    int32_t a = last, b = first;
    double from = circle.angleDeg[last], to = circle.angleDeg[first] + 360, at = angle;
    if (angle < circle.angleDeg[first]) at += 360;
    for (int32_t i = 0; i + 1 < circle.count; ++i) {
        const int32_t s = circle.byAngle[i], u = circle.byAngle[i + 1];
        if (angle >= circle.angleDeg[s] && angle < circle.angleDeg[u])
            a = s, b = u, from = circle.angleDeg[s], to = circle.angleDeg[u], at = angle;
    }
    const double t = to > from ? smoothStep((at - from) / (to - from)) : 0;
    const double gainA = std::cos(t * kPi / 2), gainB = std::sin(t * kPi / 2);
    auto sign = [&](int32_t k) { return circle.encode[k][0] * e[0] + circle.encode[k][1] * e[1] < 0 ? -1.0 : 1.0; };
    steered[a] += gainA * sign(a);
    steered[b] += gainB * sign(b);
    if (dominant && p.weight >= 0.5) *dominant = gainA >= gainB ? a : b;

    // D's column: steered and passive shares mixed by the weight, at the length
    // the two have between them (so weight 0 is exactly the passive decode).
    const double w = p.weight, nu = circle.passiveScale;
    double along[kMaxDecoderOutputs], across[kMaxDecoderOutputs];
    double passiveNorm = 0, mixedNorm = 0;
    for (int32_t k = 0; k < circle.count; ++k) {
        const double pe = nu * (circle.encode[k][0] * e[0] + circle.encode[k][1] * e[1]);
        across[k] = nu * (circle.encode[k][0] * n[0] + circle.encode[k][1] * n[1]);
        along[k] = w * steered[k] + (1 - w) * pe;
        passiveNorm += pe * pe;
        mixedNorm += along[k] * along[k];
    }
    const double length = w + (1 - w) * std::sqrt(passiveNorm);
    const double scale = mixedNorm > 0 ? length / std::sqrt(mixedNorm) : 0;
    for (int32_t k = 0; k < circle.count; ++k) {
        const int32_t o = circle.output[k];
        if (o < 0 || o >= outputCount) continue;
        const double d = along[k] * scale;
        matrix[o][0] = float(d * e[0] + across[k] * n[0]);
        matrix[o][1] = float(d * e[1] + across[k] * n[1]);
    }
}

}  // namespace corv
