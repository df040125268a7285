#pragma once
// The active matrix decoder: an Lt/Rt pair back out to the speakers of a
// layout, block by block, steered by engine/steering.h in each band of
// engine/band_split.h, so sources in different registers are steered apart.
//
// Per band, the pair's second moments (Lt^2, Rt^2, Lt*Rt, and Lt*Rt a quarter
// cycle apart, through the band's own 90-degree network) are gathered over
// 64-frame steps and smoothed twice: a fast average (attack; a few
// milliseconds, longer in the low bands where a few milliseconds hold too few
// cycles to tell a direction from chance) and a slow one (release, 80 ms or
// more). The fast one leads while it sees one clear direction (an onset, a
// jump), the slow one otherwise, so steady ambience does not pump. Each step sets the band's matrix, and the
// matrix moves to it linearly over the next step's frames.
//
// Outputs: the surround speakers (behind the listener) are band-limited to the
// encoder's surround band (fourth-order low pass at 7 kHz) and delayed by the
// precedence delay (15 ms unless set, 0 .. 20 ms), so the fronts are heard
// first. The LFE of 5.1 and 7.1 is silent: every band already reaches the
// mains, and a low-passed copy would count twice. A full-scale pair can steer
// to +3 dB (Lt = Rt = 1 is a centre at 1.41); every output is held to
// +-kDecoderOutputBound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/speaker_layouts.h"
#include "engine/band_split.h"
#include "engine/biquad.h"
#include "engine/quadrature_network.h"
#include "engine/steering.h"

namespace corv {

// The speakers the decoder steers to: the three fronts, an LFE or none, and
// the back centre (4.0), the back pair (5.0, 5.1) or the side and back pairs
// (7.1); outputs in the layout's channel order.
bool decoderTakes(const SpeakerLayout& speakers);
// The speakers a decoder asked for these decodes to: them, or 5.1 when it
// does not take them.
SpeakerLayout decodedSpeakers(const SpeakerLayout& asked);

// A layout's speakers on the steering circle, which outputs stand behind the
// listener (band-limited and delayed) and which take a matrix share (all but
// the LFE): what both decoder cores steer to.
struct DecoderSpeakers {
    SpeakerCircle circle;
    bool isSurround[kMaxDecoderOutputs] = {};
    bool onCircle[kMaxDecoderOutputs] = {};
};
DecoderSpeakers decoderSpeakers(const SpeakerLayout& layout);

// One run of a surround output through its precedence delay, both cores':
// the ring of `capacity` frames from slot `write` on is written before it is
// read, so a delay of 0 passes the frame through. `in` may be `out`. In
// pieces of at most capacity - delayFrames frames, each copied into the ring
// whole and then out of it: no slot a piece reads from before the piece is
// one the piece writes, so every frame comes out as it would a frame at a time.
inline void delayRun(float* ring, int32_t capacity, int32_t write, int32_t delayFrames, const float* in, float* out,
                     int32_t frames) {
    const auto copy = [](float* to, const float* from, int32_t count) {
        if (count > 0) std::memmove(to, from, sizeof(float) * size_t(count));
    };
    while (frames > 0) {
        const int32_t piece = std::min(frames, capacity - delayFrames);
        const int32_t before = std::min(piece, capacity - write);
        copy(ring + write, in, before), copy(ring, in + before, piece - before);
        int32_t read = write - delayFrames;
        if (read < 0) read += capacity;
        const int32_t ahead = std::min(piece, capacity - read);
        copy(out, ring + read, ahead), copy(out + ahead, ring, piece - ahead);
        write = (write + piece) % capacity;
        in += piece, out += piece, frames -= piece;
    }
}

constexpr double kDefaultSurroundDelayMs = 15;
constexpr double kMaxSurroundDelayMs = 20;
constexpr int32_t kDefaultDecoderBands = 4;
constexpr double kSurroundBandHz = 7000;  // the encoder's surround band ends here
// Input samples enter as admitSample (engine/numeric_constants.h) takes them:
// non-finite ones as 0, finite ones held to +-2^20, so no input poisons the
// filters.
// Outputs never pass +-2.0 (+6 dB over full scale): a full-scale pair steers to
// at most +3 dB, and the band filters' overshoot stays inside the rest.
constexpr float kDecoderOutputBound = 2.0f;
// The highest rate the decoder is made for: its surround delay is allocated
// for it (a rate above it gets at most this rate's delay in frames).
constexpr double kMaxDecoderRateHz = 768000;
// Frames per steering step.
constexpr int32_t kSteeringStepFrames = 64;

struct DecoderSettings {
    SpeakerLayout speakers = layoutCalled("5.1").speakers;  // one decoderTakes, else 5.1
    bool active = true;  // false: the passive matrix (L = Lt, R = Rt, C = (Lt + Rt) / 2, S = (Rt - Lt) / 2)
    double surroundDelayMs = kDefaultSurroundDelayMs;  // clamped to 0 .. kMaxSurroundDelayMs
    int32_t bandCount = kDefaultDecoderBands;          // 1 steers the whole band at once
};

// Where the steering sent the pair's energy: per output channel, the energy
// steered there (each step's and band's energy times its steered share), and
// the rest, spread passively.
// The radius of the steering point (its coherence: 0 unsteered .. 1 one
// direction, the quadrature axis counted) is kept as an energy-weighted
// histogram, so false steering of ambience shows.
constexpr int32_t kRadiusBins = 20;

struct SteeringTally {
    double steered[kMaxDecoderOutputs] = {};
    double unsteered = 0;
    double radius[kRadiusBins] = {};  // energy per radius bin, bin k: k/20 .. (k+1)/20
    double total() const;
    double meanRadius() const;
    // The radius under which `share` (0..1) of the energy lies (a bin's upper edge).
    double radiusQuantile(double share) const;
};

class MatrixDecoder {
public:
    // Allocates the surround delay for kMaxSurroundDelayMs at this rate (Hz, > 0);
    // nothing is allocated afterwards.
    MatrixDecoder(double rateHz, const DecoderSettings& settings);

    const SpeakerLayout& speakers() const { return speakers_; }
    int32_t channels() const { return speakers_.channels; }
    double rateHz() const { return rateHz_; }
    int32_t bandCount() const { return split_.bandCount; }
    int32_t surroundDelayFrames() const { return delayFrames_; }

    // Takes effect at the next frame; the history stays.
    void setActive(bool active);
    void setSurroundDelayMs(double ms);
    // Clears the filters, the steering, the delay and the tally.
    void reset();

    // frames of Lt and Rt into channels() planar outputs. Outputs may be the
    // input buffers (hosts that work in place): each run of frames is read before
    // it is written. Splitting a stream into other call sizes gives the same bits.
    void process(const float* lt, const float* rt, float* const* out, size_t frames);

    const SteeringTally& tally() const { return tally_; }

private:
    static constexpr int32_t kMoments = 4;  // Lt^2, Rt^2, Lt*Rt, Lt*Rt in quadrature
    struct Band {
        double fast[kMoments] = {}, slow[kMoments] = {}, sum[kMoments] = {};
        double fastCoef = 1, slowCoef = 1;  // per step
        float from[kMaxDecoderOutputs][2] = {}, to[kMaxDecoderOutputs][2] = {};
    };
    // Each band's quarter-cycle look: Lt through one chain of first-order
    // all-pass sections, Rt through the other, 90 degrees apart over the band,
    // four bands to a vector (a lane each). Always kQuadratureSections: a
    // section of coefficient 0 in both chains is a one-frame delay of both,
    // which leaves their product's mean as it was. In single precision: the
    // product only steers, and a percent of it would not move the steering.
    typedef float Lanes4 __attribute__((vector_size(16)));
    static constexpr int32_t kQuadratureSections = 3;
    static constexpr int32_t kBandGroups = (kMaxDecoderBands + 3) / 4;
    struct QuadratureChains {
        Lanes4 frontCoef[kQuadratureSections] = {}, surroundCoef[kQuadratureSections] = {};
        Lanes4 front[kQuadratureSections] = {}, surround[kQuadratureSections] = {};  // the states
        // The chains' products over the step so far, summed frame by frame
        // whatever the calls, so any call size gives the same bits.
        Lanes4 sum = {};
    };
    QuadratureChains quadrature_[kBandGroups];

    // A run's bands, whole groups of four rows (the quadrature look's vectors).
    struct BandRows {
        float lt[kBandGroups * 4][kSteeringStepFrames], rt[kBandGroups * 4][kSteeringStepFrames];
    };
    void runChunk(const float* lt, const float* rt, float* const* out, int32_t frames);
    void splitIntoBands(const float* lt, const float* rt, int32_t frames, BandRows& rows);
    void lookInQuadrature(const BandRows& rows, int32_t frames);
    void steerBands(const BandRows& rows, int32_t frames, float (*mixed)[kSteeringStepFrames]);
    void passiveMatrix(const float* lt, const float* rt, int32_t frames, float (*mixed)[kSteeringStepFrames]) const;
    void limitAndDelaySurrounds(float (*mixed)[kSteeringStepFrames], int32_t frames);
    void endStep();
    void setPassiveMatrices();

    SpeakerLayout speakers_;
    double rateHz_;
    bool active_ = true;
    BandSplit split_;
    BandSplitState splitState_;  // both channels, one per lane
    Band bands_[kMaxDecoderBands];
    SpeakerCircle circle_;
    int32_t stepFrame_ = 0, stepsSinceFlush_ = 0;

    bool isSurround_[kMaxDecoderOutputs] = {};
    bool onCircle_[kMaxDecoderOutputs] = {};  // false: the LFE, silent
    bool limitSurround_ = false;
    Biquad surroundLowPass_;
    BiquadState surroundState_[kMaxDecoderOutputs][2];

    // One ring per surround output, each of delayCapacity_ frames.
    std::vector<float> delayRing_;
    int32_t delayCapacity_ = 1, delayFrames_ = 0, delayWrite_ = 0;

    SteeringTally tally_;
};

}  // namespace corv
