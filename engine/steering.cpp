#include "engine/steering.h"

#include <algorithm>
#include <cmath>

#include "engine/numeric_constants.h"

namespace corv {

namespace {

// Below this radius a steering point inside a chord is read as two sources;
// the reading eases out over the next kPairRadiusEase.
constexpr double kPairRadius = 0.985, kPairRadiusEase = 0.01;
// How far outside the chord (pa + pb over 1) a point is still read as two
// sources; the reading eases out over the next kPairReachEase.
constexpr double kPairReach = 1.08, kPairReachEase = 0.06;

// Above this coherence (and with a share of the moments in quadrature) the
// pair is read as one source between the fronts and the surround, steered
// fully from kQuadratureSteered on (its rest spread passively below). Its
// parts' gains are held to kMaxPartGain (the sum of a part at 1/16 of the power).
constexpr double kQuadratureCoherence = 0.5;
constexpr double kMaxPartGain = 4;
constexpr double kQuadratureSteered = 0.7;
// The reading eases in over kQuadratureCoherenceEase of coherence above
// kQuadratureCoherence, and as the share of the moments in quadrature
// (|quadrature| / coherence) rises from kQuadratureShare over
// kQuadratureShareEase; a sum (Lt + Rt) of under kMinSumPower of the power
// has no front part to read.
constexpr double kQuadratureCoherenceEase = 0.2;
constexpr double kQuadratureShare = 0.05, kQuadratureShareEase = 0.15;
constexpr double kMinSumPower = 0.02;
constexpr double kHalfRoot2 = 0.70710678118654752440;

// A coherent source whose sum Lt + Rt holds under kRearCatchShare of its power
// (-23 dB) is taken as a rear source, the catch easing out by
// kRearCatchShare + kRearCatchEase (-20 dB): as a source a degree or two off a
// front speaker is taken at the speaker.
constexpr double kRearCatchShare = 0.005, kRearCatchEase = 0.005;

// atan2 from an odd polynomial over the first octant (within 2.4e-10 of it),
// the octant's symmetries giving the rest: a handful of selects and one
// division instead of the library's general evaluation. The polynomials here
// are summed in pairs over u, u^2, u^4, u^8, so few of their steps wait on
// each other.
double quickAtan2(double y, double x) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double big = std::max(ax, ay), small = std::min(ax, ay);
    const double a = big > 0 ? small / big : 0, u = a * a, u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
    const double p0 = (0.999999999553537621 - 0.333333224889115931 * u) + (0.199995581003640348 - 0.142785760248085638 * u) * u2;
    const double p1 = (0.110507712758529099 - 0.0878504328237370569 * u) + (0.0668528151790060623 - 0.0439284107335868867 * u) * u2;
    const double p2 = (0.0219129458657227681 - 0.00703066947055736529 * u) + 0.00105760743808502866 * u2;
    double r = a * (p0 + p1 * u4 + p2 * u8);
    if (ay > ax) r = kPi / 2 - r;
    if (x < 0) r = kPi - r;
    return y < 0 ? -r : r;
}

// cos and sin of an angle in 0 .. pi (a little past is as good), from
// polynomials in the angle's offset from pi / 2 (within 1.4e-10).
void quickCosSin(double angle, double& cosine, double& sine) {
    const double x = angle - kPi / 2, u = x * x, u2 = u * u, u4 = u2 * u2;
    const double s = (0.999999999982919107 - 0.166666666168155660 * u) +
                     (0.00833333097420756434 - 0.000198408611793174807 * u) * u2 +
                     (2.75252698122044533e-06 - 2.38892177719465608e-08 * u) * u4;
    const double c = (0.999999999999247963 - 0.499999999970127517 * u) +
                     (0.0416666664728518831 - 0.00138888841707905319 * u) * u2 +
                     ((2.48010399281197017e-05 - 2.75246704289834073e-07 * u) + 1.99075061552957598e-09 * u2) * u4;
    cosine = -x * s, sine = c;  // cos(pi/2 + x) = -sin x, sin(pi/2 + x) = cos x
}

// The circle's way of turning points into angles and angles into cos, sin.
double angleOf(const SpeakerCircle& circle, double y, double x) {
    return circle.quickAngles ? quickAtan2(y, x) : std::atan2(y, x);
}
inline void cosSinOf(const SpeakerCircle& circle, double angle, double& cosine, double& sine) {
    if (circle.quickAngles) return quickCosSin(angle, cosine, sine);
    cosine = std::cos(angle), sine = std::sin(angle);
}

// How near a speaker (degrees on the steering circle) a source is taken to be
// at the speaker itself.
constexpr double kSpeakerReachDeg = 4;

// The two speakers around a steering angle, panned at constant power over the
// arc between them with the arc position eased at both ends (the surround
// part's pan over the rear pair), and the angle the steering takes its feeds
// at: the same angle, but within kSpeakerReachDeg of a speaker the speaker's
// own, so a source a degree or two off its speaker (the panner's residue in the
// other channels moves it that far) leaves the neighbour silent. The last
// speaker's arc wraps to the first.
struct Arc {
    int32_t a, b;
    double t;             // the angle's place along the arc, 0 (at a) .. 1 (at b)
    double gainA, gainB;  // the speakers' gains, from panOver or feedsFor
    double feedAngle;
};

Arc arcAround(const SpeakerCircle& circle, double angle) {
    const int32_t first = circle.byAngle[0], last = circle.byAngle[circle.count - 1];
    int32_t a = last, b = first;
    double from = circle.angleDeg[last], to = circle.angleDeg[first] + 360, at = angle;
    if (angle < circle.angleDeg[first]) at += 360;
    for (int32_t i = 0; i + 1 < circle.count; ++i) {
        const int32_t s = circle.byAngle[i], u = circle.byAngle[i + 1];
        if (angle >= circle.angleDeg[s] && angle < circle.angleDeg[u])
            a = s, b = u, from = circle.angleDeg[s], to = circle.angleDeg[u], at = angle;
    }
    const double t = to > from ? (at - from) / (to - from) : 0;
    const double reach = std::min(kSpeakerReachDeg, (to - from) / 4);
    const double span = to - from;
    const double feed = span > 2 * reach ? from + std::clamp((at - from - reach) / (span - 2 * reach), 0.0, 1.0) * span
                                         : from;
    return {a, b, t, 0, 0, feed};
}

// The arc's constant-power pan at its eased position.
Arc panOver(const SpeakerCircle& circle, Arc arc) {
    const double t = smoothStep(arc.t);
    cosSinOf(circle, t * kPi / 2, arc.gainA, arc.gainB);
    return arc;
}

// The feeds of an arc's two speakers whose encodings sum to the direction of
// its feed angle, each taken with the polarity that points it along e: the
// inverse of the two encodings. A source panned between the two at constant
// power comes back at its own gains and so at its own level; its pair is
// louder than it by the two encodings' overlap (+2.3 dB halfway between the
// left and the centre), and a decode at the pair's power would be too.
Arc feedsFor(const SpeakerCircle& circle, const Arc& arc) {
    if (circle.rearAtPower && arc.a != arc.b && circle.angleDeg[arc.a] > 180 && circle.angleDeg[arc.b] > 180) {
        Arc pan = arc;
        const double t = std::clamp(arc.t, 0.0, 1.0);
        cosSinOf(circle, t * kPi / 2, pan.gainA, pan.gainB);
        return pan;
    }
    const double half = arc.feedAngle * kPi / 360;
    double e[2];
    cosSinOf(circle, half, e[0], e[1]);
    const double* ea = circle.encode[arc.a];
    const double* eb = circle.encode[arc.b];
    const double sa = ea[0] * e[0] + ea[1] * e[1] < 0 ? -1.0 : 1.0;
    const double sb = eb[0] * e[0] + eb[1] * e[1] < 0 ? -1.0 : 1.0;
    const double det = sa * sb * (ea[0] * eb[1] - ea[1] * eb[0]);
    if (arc.a == arc.b || std::fabs(det) < 1e-9) return {arc.a, arc.a, arc.t, 1, 0, arc.feedAngle};
    const double ga = sb * (e[0] * eb[1] - e[1] * eb[0]) / det;
    const double gb = sa * (ea[0] * e[1] - ea[1] * e[0]) / det;
    return {arc.a, arc.b, arc.t, std::max(0.0, ga), std::max(0.0, gb), arc.feedAngle};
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
        c.point[k][0] = std::cos(2 * half);
        c.point[k][1] = std::sin(2 * half);
        c.byAngle[k] = k;
    }
    std::sort(c.byAngle, c.byAngle + c.count, [&](int32_t a, int32_t b) { return c.angleDeg[a] < c.angleDeg[b]; });
    c.passiveScale = c.count > 0 ? std::sqrt(2.0 / c.count) : 0;
    for (int32_t k = 0; k < c.count; ++k)
        if (c.angleDeg[k] > 180) c.rearSpan = std::max(c.rearSpan, std::min(45.0, std::fabs(c.angleDeg[k] - 270)));
    return c;
}

namespace {

// One reading of the steering point: a matrix row (Lt, Rt) per speaker of the
// circle and the share of the power it steers to each.
struct Reading {
    double row[kMaxDecoderOutputs][2] = {};
    double share[kMaxDecoderOutputs] = {};
};

// The dominant direction of a point: its steering angle (degrees), e (half the
// angle, e[0] >= 0, by the half-angle formulas) and e's normal n.
struct Direction {
    double angle;
    double e[2], n[2];
};

Direction directionOf(const SpeakerCircle& circle, const SteeringPoint& p) {
    Direction d;
    d.angle = angleOf(circle, p.centreSurround, p.leftRight) * 180 / kPi;
    if (d.angle < 0) d.angle += 360;
    const double cosAngle = p.radius > 1e-12 ? std::clamp(p.leftRight / p.radius, -1.0, 1.0) : 1.0;
    d.e[0] = std::sqrt((1 + cosAngle) / 2);
    d.e[1] = std::copysign(std::sqrt((1 - cosAngle) / 2), p.radius > 1e-12 ? p.centreSurround : 0.0);
    d.n[0] = -d.e[1], d.n[1] = d.e[0];
    return d;
}

// One source: the pair is parted along e. D = e.(Lt, Rt) goes to the feeds of
// the arc's two speakers, mixed with its passive share by the weight at the
// length the two have between them (so weight 0 is exactly the passive
// decode); Q = n.(Lt, Rt) is spread passively.
void readOneSource(const SpeakerCircle& circle, const SteeringPoint& p, const Direction& d, const Arc& arc,
                   double rearCaught, Reading& r) {
    auto sign = [&](int32_t k) { return circle.encode[k][0] * d.e[0] + circle.encode[k][1] * d.e[1] < 0 ? -1.0 : 1.0; };
    double steered[kMaxDecoderOutputs] = {};
    steered[arc.a] += arc.gainA * sign(arc.a);
    steered[arc.b] += arc.gainB * sign(arc.b);
    const double w = p.weight, nu = circle.passiveScale;
    double along[kMaxDecoderOutputs], across[kMaxDecoderOutputs];
    double passiveNorm = 0, mixedNorm = 0;
    for (int32_t k = 0; k < circle.count; ++k) {
        const double pe = nu * (circle.encode[k][0] * d.e[0] + circle.encode[k][1] * d.e[1]);
        across[k] = (1 - rearCaught) * nu * (circle.encode[k][0] * d.n[0] + circle.encode[k][1] * d.n[1]);
        along[k] = w * steered[k] + (1 - w) * pe;
        passiveNorm += pe * pe;
        mixedNorm += along[k] * along[k];
    }
    const double feedLength = std::sqrt(arc.gainA * arc.gainA + arc.gainB * arc.gainB);
    const double length = w * feedLength + (1 - w) * std::sqrt(passiveNorm);
    const double scale = mixedNorm > 0 ? length / std::sqrt(mixedNorm) : 0;
    for (int32_t k = 0; k < circle.count; ++k) {
        const double along2 = along[k] * scale;
        r.row[k][0] = along2 * d.e[0] + across[k] * d.n[0];
        r.row[k][1] = along2 * d.e[1] + across[k] * d.n[1];
    }
    // The steered power p.radius * weight over the two speakers.
    r.share[arc.a] += p.radius * w * arc.gainA * arc.gainA;
    r.share[arc.b] += p.radius * w * arc.gainB * arc.gainB;
}

// Two sources at once. A steering point inside the chord between the arc's two
// speakers is also what two decorrelated sources at those speakers give
// (powers pa, pb: the point is pa Ua + pb Ub, Ua the speaker's point on the
// circle) with ambience of power 1 - pa - pb. Then the pair is parted by the
// Wiener estimate of each source from the moments, s = diag(pa, pb) E' C^-1
// (Lt, Rt), each to its own speaker, and the rest spread passively. Returns how
// far the point is read so (0 .. 1): a single source (radius near 1: one
// speaker, or a point between two, which lies outside the chord) is not.
// One of the two sources' places: its point on the circle, its encoding
// direction, and the speakers (one, or the rear pair for the rear pole) its
// estimate feeds, at constant power.
struct Place {
    const double* point;
    const double* encode;
    int32_t speakers = 1;
    int32_t speaker[2] = {};
    double gain[2] = {1, 1};
};

Place placeOf(const SpeakerCircle& circle, int32_t k) {
    Place p{circle.point[k], circle.encode[k]};
    p.speaker[0] = k;
    return p;
}

double readTwoSources(const SpeakerCircle& circle, const SteeringPoint& p, const Place& A, const Place& B, Reading& r,
                      double ambienceScale = 1) {
    const double* Ua = A.point;
    const double* Ub = B.point;
    const double det = Ua[0] * Ub[1] - Ua[1] * Ub[0];  // sin of the arc
    double pa = 0, pb = 0;
    if (det > 1e-6) {
        pa = (p.leftRight * Ub[1] - p.centreSurround * Ub[0]) / det;
        pb = (p.centreSurround * Ua[0] - p.leftRight * Ua[1]) / det;
    }
    double sum = pa + pb;
    // The moments of two steady sources wander about their chord (their cross
    // products only average out), so a point a little outside it is still read
    // as the two, drawn back onto the chord.
    const double pair = pa >= 0 && pb >= 0 ? (1 - smoothStep((p.radius - kPairRadius) / kPairRadiusEase)) *
                                                 (1 - smoothStep((sum - kPairReach) / kPairReachEase))
                                           : 0;
    if (pair == 0) return 0;
    if (sum > 1) pa /= sum, pb /= sum, sum = 1;
    // C: the moments over their power, a little ambience added so it inverts.
    const double amb = ambienceScale * std::max(0.0, (1 - sum) / 2) + 1e-4;
    const double* ea = A.encode;
    const double* eb = B.encode;
    const double ca = pa * ea[0] * ea[0] + pb * eb[0] * eb[0] + amb;
    const double cb = pa * ea[1] * ea[1] + pb * eb[1] * eb[1] + amb;
    const double cc = pa * ea[0] * ea[1] + pb * eb[0] * eb[1];
    const double cdet = ca * cb - cc * cc;
    const double inv[2][2] = {{cb / cdet, -cc / cdet}, {-cc / cdet, ca / cdet}};
    // W = diag(pa, pb) E' C^-1, E's columns the two places' encoding directions.
    double wt[2][2];
    const Place* ab[2] = {&A, &B};
    const double power[2] = {pa, pb};
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t col = 0; col < 2; ++col)
            wt[row][col] = power[row] * (ab[row]->encode[0] * inv[0][col] + ab[row]->encode[1] * inv[1][col]);
    // The rest, (I - E W), spread passively.
    double rest[2][2];
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t col = 0; col < 2; ++col)
            rest[row][col] = (row == col ? 1 : 0) - ea[row] * wt[0][col] - eb[row] * wt[1][col];
    const double nu = circle.passiveScale;
    for (int32_t k = 0; k < circle.count; ++k)
        for (int32_t col = 0; col < 2; ++col)
            r.row[k][col] = nu * (circle.encode[k][0] * rest[0][col] + circle.encode[k][1] * rest[1][col]);
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t f = 0; f < ab[s]->speakers; ++f)
            for (int32_t col = 0; col < 2; ++col) r.row[ab[s]->speaker[f]][col] += ab[s]->gain[f] * wt[s][col];
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t f = 0; f < ab[s]->speakers; ++f)
            r.share[ab[s]->speaker[f]] = ab[s]->gain[f] * ab[s]->gain[f] * power[s];
    return pair;
}

// A source between the fronts and the surround (see steering.h), in the
// moments over their power: the sum's power sigma^2 = |Lt + Rt|^2 / 2 is the
// front part's along the centre, t its part across (the front part is
// sigma dC + t dS, dC and dS the centre's and the surround's directions),
// q^2 / 4 sigma^2 the surround part's power. Returns how far the point is read
// so (0 .. 1).
double frontAndSurroundRead(const SteeringPoint& p) {
    const double coherence = std::max(p.coherence, 1e-12);
    const double sigma2 = (1 + p.centreSurround / coherence) / 2;
    return sigma2 > kMinSumPower
               ? smoothStep((p.coherence - kQuadratureCoherence) / kQuadratureCoherenceEase) *
                     smoothStep((std::fabs(p.quadrature) / coherence - kQuadratureShare) / kQuadratureShareEase)
               : 0;
}

double readFrontAndSurround(const SpeakerCircle& circle, const SteeringPoint& p, Reading& r) {
    const double read = frontAndSurroundRead(p);
    if (read == 0) return 0;
    const double coherence = std::max(p.coherence, 1e-12);
    const double sigma2 = (1 + p.centreSurround / coherence) / 2;
    // The coherent part's point, on the sphere.
    const double x = p.leftRight / coherence, q = p.quadrature / coherence;
    const double sigma = std::sqrt(sigma2), t = -x / (2 * sigma);
    const double frontPower = sigma2 + t * t, rearPower = q * q / (4 * sigma2);
    const double total = frontPower + rearPower;
    // The front part u in Lt, Rt, and the row that cancels it.
    const double u[2] = {(sigma - t) * kHalfRoot2, (sigma + t) * kHalfRoot2};
    const double uLength = std::sqrt(frontPower);
    const double across[2] = {-u[1] / uLength, u[0] / uLength};
    // The front part's steering angle, kept to the front half.
    double frontAngle = angleOf(circle, sigma2 - t * t, x) * 180 / kPi;
    if (frontAngle < 0) frontAngle = frontAngle < -90 ? 180 : 0;
    // Gains on the sum (Lt + Rt) / sqrt 2 and on the difference across u that
    // give each part its power share: the sum holds sigma of the front part,
    // the difference sigma / |u| of the surround part's |w|.
    const double frontGain = std::min(kMaxPartGain, std::sqrt(frontPower / total) / sigma);
    const double rearGain = std::min(kMaxPartGain, uLength / (sigma * std::sqrt(total)));
    const Arc front = feedsFor(circle, arcAround(circle, frontAngle));
    const double frontLeftRight = x / frontPower;  // the front part's own left/right
    const Arc rear = panOver(circle, arcAround(circle, 270 + circle.rearSpan * std::clamp(frontLeftRight, -1.0, 1.0)));
    // As the coherence falls, the rest is spread passively, as for one direction
    // in the disc.
    const double steer = smoothStep((p.coherence - kPassiveRadius) / (kQuadratureSteered - kPassiveRadius));
    auto add = [&](int32_t k, double gain, const double row[2], double power) {
        r.row[k][0] += steer * gain * row[0];
        r.row[k][1] += steer * gain * row[1];
        r.share[k] += steer * p.coherence * power;
    };
    const double sum[2] = {kHalfRoot2, kHalfRoot2};
    add(front.a, front.gainA * frontGain, sum, front.gainA * front.gainA * frontPower / total);
    add(front.b, front.gainB * frontGain, sum, front.gainB * front.gainB * frontPower / total);
    add(rear.a, rear.gainA * rearGain, across, rear.gainA * rear.gainA * rearPower / total);
    add(rear.b, rear.gainB * rearGain, across, rear.gainB * rear.gainB * rearPower / total);
    for (int32_t k = 0; k < circle.count; ++k)
        for (int32_t col = 0; col < 2; ++col)
            r.row[k][col] += (1 - steer) * circle.passiveScale * circle.encode[k][col];
    return read;
}

// How far the point is taken as a rear source (0 .. 1), from the share of its
// coherent part's power in the sum Lt + Rt (the front part's, when the
// surround is exactly out of phase between Lt and Rt as every encode has it;
// the sum, not the front part of readFrontAndSurround, whose split leans on the
// quarter-cycle lag that a network's phase error bends).
double rearCatchOf(const SpeakerCircle& circle, const SteeringPoint& p) {
    if (!circle.rearCatch || !(p.coherence > 1e-12)) return 0;
    const double sumShare = (1 + p.centreSurround / p.coherence) / 2;
    return 1 - smoothStep((sumShare - kRearCatchShare) / kRearCatchEase);
}

// Every output's row and steered share zero.
void clearMatrix(float (*matrix)[2], int32_t outputCount, double* steeredShare) {
    for (int32_t o = 0; o < outputCount; ++o) {
        matrix[o][0] = matrix[o][1] = 0;
        if (steeredShare) steeredShare[o] = 0;
    }
}

}  // namespace

void steeringMatrix(const SpeakerCircle& circle, const SteeringPoint& p, float (*matrix)[2], int32_t outputCount,
                    double* steeredShare) {
    clearMatrix(matrix, outputCount, steeredShare);
    if (circle.count == 0) return;

    // The readings, each where it holds: a source between the fronts and the
    // surround over the rest, two sources over one.
    Reading quadrature, two, one;
    const double q = readFrontAndSurround(circle, p, quadrature);
    double pair = 0;
    if (q < 1) {
        const Direction d = directionOf(circle, p);
        const Arc arc = arcAround(circle, d.angle);
        pair = readTwoSources(circle, p, placeOf(circle, arc.a), placeOf(circle, arc.b), two);
        if (pair < 1) readOneSource(circle, p, d, feedsFor(circle, arc), rearCatchOf(circle, p), one);
    }
    for (int32_t k = 0; k < circle.count; ++k) {
        const int32_t o = circle.output[k];
        if (o < 0 || o >= outputCount) continue;
        auto blend = [&](const double (&a)[kMaxDecoderOutputs][2], const double (&b)[kMaxDecoderOutputs][2],
                         const double (&c)[kMaxDecoderOutputs][2], int32_t col) {
            return q * a[k][col] + (1 - q) * (pair * b[k][col] + (1 - pair) * c[k][col]);
        };
        matrix[o][0] = float(blend(quadrature.row, two.row, one.row, 0));
        matrix[o][1] = float(blend(quadrature.row, two.row, one.row, 1));
        if (steeredShare)
            steeredShare[o] = q * quadrature.share[k] + (1 - q) * (pair * two.share[k] + (1 - pair) * one.share[k]);
    }
}

namespace {

// Two sources read from a tile's whole moments: the weaker's share from which
// the reading holds (eased in over the next as much), and the share of the
// two together (the rest, ambience) from which it holds.
constexpr double kWholeWeaker = 0.015, kWholeWeakerEase = 0.01;
constexpr double kWholePair = 0.7, kWholePairEase = 0.2;

}  // namespace

double twoSourcesBehind(const SpeakerCircle& circle, const SteeringPoint& whole, float (*matrix)[2], int32_t outputCount,
                        double* steeredShare) {
    clearMatrix(matrix, outputCount, steeredShare);
    // Two places with the rear among them lie behind the left/right axis, and
    // a point near the circle is one source.
    if (circle.count == 0 || !(whole.radius > 0) || !(whole.centreSurround < 0) ||
        whole.radius >= kPairRadius + kPairRadiusEase)
        return 0;
    const double q = frontAndSurroundRead(whole);
    if (q >= 1) return 0;
    // The front speaker on the point's side (left 0, right 180 degrees) and the
    // rear: the speaker straight behind, or the rear pole.
    const bool left = whole.leftRight >= 0;
    int32_t frontK = -1, rearK = -1;
    for (int32_t k = 0; k < circle.count; ++k) {
        if (circle.angleDeg[k] == (left ? 0 : 180)) frontK = k;
        if (circle.angleDeg[k] == 270) rearK = k;
    }
    if (frontK < 0 || (rearK < 0 && !(circle.rearSpan > 0))) return 0;
    const bool rearA = left;  // round the circle the rear comes before the left and after the right
    Place front = placeOf(circle, frontK), rear = placeOf(circle, rearK < 0 ? frontK : rearK);
    // Every encoder has one surround: a rear source lies at the rear pole,
    // which a rear pair plays at constant power.
    static const double kPole[2] = {0, -1}, kPoleEncode[2] = {-kHalfRoot2, kHalfRoot2};
    if (circle.rearSpan > 0) {
        const Arc pole = arcAround(circle, 270);
        rear = Place{kPole, kPoleEncode, 2, {pole.a, pole.b}, {kHalfRoot2, kHalfRoot2}};
    }
    Reading two;
    // In the arc's order (round the circle), as the chord's sides are read.
    const double pair = rearA ? readTwoSources(circle, whole, rear, front, two, 0) : readTwoSources(circle, whole, front, rear, two, 0);
    if (pair == 0) return 0;
    double pf = 0, pr = 0;
    for (int32_t f = 0; f < front.speakers; ++f) pf += two.share[front.speaker[f]];
    for (int32_t f = 0; f < rear.speakers; ++f) pr += two.share[rear.speaker[f]];
    const double held = pair * (1 - q) * smoothStep((std::min(pf, pr) - kWholeWeaker) / kWholeWeakerEase) *
                        smoothStep((pf + pr - kWholePair) / kWholePairEase);
    for (int32_t k = 0; k < circle.count; ++k) {
        const int32_t o = circle.output[k];
        if (o < 0 || o >= outputCount) continue;
        matrix[o][0] = float(two.row[k][0]), matrix[o][1] = float(two.row[k][1]);
        if (steeredShare) steeredShare[o] = two.share[k];
    }
    return held;
}

namespace {

// How coherent the fast point must be to lead, and over what range it takes
// over; how far (on the unit disc) it must move off the slow one, and over
// what distance.
constexpr double kLeadRadius = 0.6, kLeadRadiusEase = 0.3;
constexpr double kSteadyMove = 0.1, kLeadMove = 0.2;

}  // namespace

void blendAverages(const double fast[4], const double slow[4], bool withQuadrature, double moments[4]) {
    const SteeringPoint f = steeringOf(fast[0], fast[1], fast[2], withQuadrature ? fast[3] : 0.0);
    const SteeringPoint s = steeringOf(slow[0], slow[1], slow[2], withQuadrature ? slow[3] : 0.0);
    const double dx = f.leftRight - s.leftRight, dy = f.centreSurround - s.centreSurround;
    const double dq = f.quadrature - s.quadrature;
    const double moved = std::sqrt(dx * dx + dy * dy + dq * dq);
    const double lead = smoothStep((f.coherence - kLeadRadius) / kLeadRadiusEase) * smoothStep((moved - kSteadyMove) / kLeadMove);
    const double fastPower = fast[0] + fast[1], slowPower = slow[0] + slow[1];
    for (int32_t m = 0; m < 4; ++m)
        moments[m] = (fastPower > 0 ? lead * fast[m] / fastPower : 0) + (slowPower > 0 ? (1 - lead) * slow[m] / slowPower : 0);
}

}  // namespace corv
