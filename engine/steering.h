#pragma once
// The decoder's steering: where the dominant sound of an Lt/Rt pair lies and
// the output matrix that puts it there.
//
// From the pair's second moments (Lt^2, Rt^2 and Lt*Rt, smoothed, divided by
// their power) come the two steering axes: left/right = (|Lt|^2 - |Rt|^2) / P
// and centre/surround = (|Lt+Rt|^2 - |Lt-Rt|^2) / (2P). Together they are a
// point in the unit disc: its angle is the dominant direction, doubled (left
// 0 degrees, centre 90, right 180, surround 270), and its radius the share of
// the power that one direction holds (1 for a single source, 0 for
// decorrelated ambience). Every speaker of a layout sits on that circle and
// passively decodes its encoding direction (cos, sin of half its angle).
//
// The matrix parts the pair along the dominant direction e: D = e.(Lt, Rt)
// goes to the speaker pair around the steering angle, at the two feeds whose
// encodings sum to e (a single source comes out of its own speakers only, at
// its own level: its pair is louder than it by the two encodings' overlap),
// the orthogonal rest Q to the speakers in proportion to their passive share
// of it. As the radius falls towards the
// ambience level D too is spread passively, and with the radius at 0 the
// matrix is the passive decode scaled to keep the power: decorrelated Lt and
// Rt reach every speaker at the same level.
//
// A source between the fronts and the surround: the encoder carries the
// surround a quarter cycle behind the fronts, so such a source puts part of
// Lt*Rt in quadrature, and the in-phase point alone falls inside the disc (at
// its centre for one halfway between the centre and the surround). With the
// quadrature moment the point lies on a sphere again (coherence 1), and the
// pair parts exactly into its in-phase front part and its quadrature surround
// part: the fronts take the sum Lt + Rt, in which the surround cancels, the
// surrounds the difference across the front part's direction, in which that
// part cancels, each at the power the moments give it. The rear pair of 5.1
// and 7.1 follows the front part's left/right.
//
// Two sources at once: a point inside the chord between the two speakers
// around it is also what two decorrelated sources at those speakers make (the
// point is pa Ua + pb Ub, with ambience 1 - pa - pb). Below radius 0.985 the
// pair is parted by the Wiener estimate of each source and each goes to its
// own speaker; a single source (radius near 1) keeps the matrix above.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/numeric_constants.h"

namespace corv {

// 0 below 0, 1 above 1, and the cubic 3t^2 - 2t^3 between, flat at both ends:
// how the steering eases from one reading into another.
inline double smoothStep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

constexpr int32_t kMaxDecoderOutputs = 8;

// The steering's two averages of a pair's moments, both cores alike (seconds,
// at the least): the fast one follows a source's onset, the slow one holds a
// steady sound's balance.
constexpr double kSteerFastSeconds = 0.003, kSteerSlowSeconds = 0.080;

// The speakers a matrix feeds: the steering angle of each (degrees on the
// doubled circle), in output order. Outputs that take no matrix share (the
// LFE) are left out of the circle.
struct SpeakerCircle {
    int32_t count = 0;
    int32_t output[kMaxDecoderOutputs] = {};     // the output channel of each speaker
    double angleDeg[kMaxDecoderOutputs] = {};    // 0 .. 360
    double encode[kMaxDecoderOutputs][2] = {};   // the passive decode row (unit vector)
    double point[kMaxDecoderOutputs][2] = {};    // the speaker's steering point (cos, sin of its angle)
    int32_t byAngle[kMaxDecoderOutputs] = {};    // speaker indices sorted by angle
    double passiveScale = 1;                     // sqrt(2 / count): keeps ambience power
    double rearSpan = 0;  // how far (degrees) the rear speakers reach either side of 270, at most 45
    // A source between two speakers behind the listener taken at constant
    // power over them (cos, sin of its place along their arc) instead of the
    // inverse of their encodings. The encoder has one surround, so a source
    // there reaches the pair as a surround source does (every fold puts a rear
    // pair into S at 0.707 each): at constant power, the pair carries it at
    // the power 4.0's S does, and a refold gives back the pair. The inverse of
    // the encodings, between rear speakers 90 degrees apart on the circle,
    // plays it 2.3 dB low.
    bool rearAtPower = false;
    // A source whose front part is a small fraction of its surround part (a
    // rear source with the panner's floor of -42 dB in every other channel, or
    // an encode's residue) taken as a rear source: its part across the
    // dominant direction, which is that front part, goes nowhere instead of
    // being spread passively over the fronts (see rearCatchOf).
    bool rearCatch = false;
    // The steering's angles (the direction's, the feeds', the pans') taken
    // from short polynomials, within 1e-9 of the maths library's and a
    // fraction of its cost, for a core that steers many groups a hop.
    bool quickAngles = false;
};

SpeakerCircle makeSpeakerCircle(const int32_t* outputs, const double* anglesDeg, int32_t count);

// What the steering found in one band at one moment.
struct SteeringPoint {
    double leftRight = 0;       // -1 (right) .. 1 (left)
    double centreSurround = 0;  // -1 (surround) .. 1 (centre)
    double radius = 0;          // 0 (ambience) .. 1 (one direction)
    double weight = 0;          // how far the matrix steers, 0 .. 1, from the radius
    double quadrature = 0;      // -1 .. 1: the share of Lt*Rt in quadrature (2 Im(Lt Rt*) / P)
    double coherence = 0;       // 0 .. 1: the radius with the quadrature axis (1 for any single source)
};

// The radius below which the matrix stays passive and above which it steers
// fully. Decorrelated noise measured over the slow smoothing time in one band
// reads up to about 0.3; a single source, even with the panner's -42 dB in the
// other channels, reads above 0.99, and a source with another 10 dB under it
// about 0.9.
constexpr double kPassiveRadius = 0.35, kSteeredRadius = 0.85;

// The second moments (power-normalised or not: only their ratios count);
// ltRtQuadrature is Im(Lt Rt*), the product of Lt and Rt a quarter cycle apart.
// Inline: a caller reading only some of the point skips the rest's roots.
inline SteeringPoint steeringOf(double ltLt, double rtRt, double ltRt, double ltRtQuadrature = 0) {
    SteeringPoint p;
    const double power = ltLt + rtRt;
    if (!(power > kTinyState)) return p;  // silence: passive, pointing nowhere
    p.leftRight = std::clamp((ltLt - rtRt) / power, -1.0, 1.0);
    p.centreSurround = std::clamp(2 * ltRt / power, -1.0, 1.0);
    p.quadrature = std::clamp(2 * ltRtQuadrature / power, -1.0, 1.0);
    const double inPhase = p.leftRight * p.leftRight + p.centreSurround * p.centreSurround;
    p.radius = std::min(1.0, std::sqrt(inPhase));
    p.coherence = std::min(1.0, std::sqrt(inPhase + p.quadrature * p.quadrature));
    p.weight = smoothStep((p.radius - kPassiveRadius) / (kSteeredRadius - kPassiveRadius));
    return p;
}

// The two columns (Lt, Rt) of the matrix, one row per output channel
// (outputs not on the circle get zero rows). `steeredShare`, if given, receives
// per output the share of the power steered there (the rest, up to 1, is
// spread passively).
void steeringMatrix(const SpeakerCircle& circle, const SteeringPoint& p, float (*matrix)[2], int32_t outputCount,
                    double* steeredShare);

// Two decorrelated sources, one at a front speaker and one behind, read from
// the whole moments of a tile (its source and its rest alike): a point inside
// the chord between the front speaker and the rear pole (or 4.0's S) is what
// such a pair gives, and the pair is parted by the Wiener estimate of each as
// steeringMatrix parts two neighbours. Returns how far the point is read so
// (0 .. 1: none for one source, or for a source over ambience, whose weaker
// second share or whose two shares together fall short) and fills the matrix
// (and the steered shares, if given) when it is.
double twoSourcesBehind(const SpeakerCircle& circle, const SteeringPoint& whole, float (*matrix)[2], int32_t outputCount,
                        double* steeredShare);

// The fast and the slow averages of one band's moments (|Lt|^2, |Rt|^2,
// Lt*Rt, Lt*Rt in quadrature) blended into the moments the steering reads,
// each over its power: the fast one leads while it sees one clear direction
// the slow one has not caught up with (an onset, a jump); in steady sound the
// slow one steers, its estimate of a weaker second source far less noisy.
// withQuadrature: the quadrature moment counts in the fast point's coherence
// and in how far it moved (a source between the fronts and the surround).
void blendAverages(const double fast[4], const double slow[4], bool withQuadrature, double moments[4]);

}  // namespace corv
