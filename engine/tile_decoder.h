#pragma once
// The decoder that steers each time-frequency tile on its own: Lt and Rt in
// short-time spectra, each tile parted into the sound the two channels share
// (one direction, steered to its place by engine/steering.h) and the rest
// (spread passively at its own level), back through the inverse transform.
//
// Transform: frames of n samples (the largest power of two within 23.5 ms:
// 1024 at 44.1 and 48 kHz, 2048 at 88.2 and 96 kHz), a hop of n / 4, the
// periodic Hann window both before the transform and after it (its square
// overlaps to 1.5 at that hop, divided out). 21 to 23 ms hold two periods of
// 100 Hz and give bins 43 to 47 Hz wide, fine enough to part a voice's
// harmonics from music beside it; the quarter hop (5.3 ms at 48 kHz) moves the
// matrix often enough that a jump is followed within 10 ms and a tile's gain
// changes too little between hops to be heard as a step. The output lags the
// input by exactly n frames (latencyFrames()); a host is told so, the tool
// drops them.
//
// Per bin, the pair's moments E|Lt|^2, E|Rt|^2 and E Lt Rt* (in phase and in
// quadrature) are smoothed over about 30 ms and across the bin's two
// neighbours (1/4, 1/2, 1/4). Their 2 x 2 covariance C is read as one source
// plus decorrelated sound of equal power in both channels: the smaller
// eigenvalue is that sound's power s2, the rest (C - s2 I, of rank one) the
// source's. The Wiener estimate parts each tile x into the source's part
// x - a and the rest a = s2 C^-1 x, which sum to the tile. The rest is brought
// back to its level on each speaker (below); the source's part is not: the
// two parts share the tile's one signal along the source's direction, and
// bringing both back to the powers the moments give them would play that
// signal louder than it is (a decode folded again came back 1.1 dB hot on
// stereo music).
//
// The source's parts of a group of bins (a quarter octave, at least one bin)
// are summed into the moments the steering reads, with a fast and a slow
// average as in the four-band decoder (the fast one leads while it sees one
// clear direction the slow one has not caught up with), and the group's matrix
// is engine/steering.h's for them: the same geometry, the same speakers. The
// rest goes to every speaker through its passive row, each speaker's share
// brought to the level decorrelated sound of that power would reach it at
// alone: a background keeps its level and its spread while a source is steered
// over it.
//
// Outputs: the surrounds band-limited to the encoder's surround band (the
// magnitude of a fourth-order low pass at 7 kHz, applied to the bins) and
// delayed by the precedence delay; the LFE silent; every output held to
// +-kDecoderOutputBound. Passive (setActive(false)): the passive matrix of the
// four-band decoder, through the same transform and lag.
//
// Bits: any call size and in place give the same bits. The arithmetic is
// single and double precision in a fixed order; the steering and the
// transform's twiddles use the C maths library (cos, sin, atan2, exp), whose
// last bits are not promised; the native and the Windows builds were measured
// to give the same bits, and the pin holds in both.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/matrix_decoder.h"
#include "engine/real_fft.h"

namespace corv {

// The transform's frame length at a rate (Hz): a power of two, 64 .. 16384.
int32_t tileFrames(double rateHz);

class TileDecoder {
public:
    // Allocates everything for this rate (Hz, > 0); process() allocates nothing.
    TileDecoder(double rateHz, const DecoderSettings& settings);

    const SpeakerLayout& speakers() const { return speakers_; }
    int32_t channels() const { return speakers_.channels; }
    double rateHz() const { return rateHz_; }
    // Every output lags the pair by this many frames (the surrounds by the
    // surround delay more).
    int32_t latencyFrames() const { return n_; }
    int32_t hopFrames() const { return hop_; }
    int32_t surroundDelayFrames() const { return delayFrames_; }

    // Take effect at the next hop; the history stays.
    void setActive(bool active) { active_ = active; }
    void setSurroundDelayMs(double ms);
    // Back to silence, the tally cleared, as after construction.
    void reset();

    // frames of Lt and Rt into channels() planar outputs; the outputs may be the
    // inputs' buffers.
    void process(const float* lt, const float* rt, float* const* out, size_t frames);

    const SteeringTally& tally() const { return tally_; }

private:
    static constexpr int32_t kMoments = 4;  // |Lt|^2, |Rt|^2, Re Lt Rt*, Im Lt Rt*
    struct Group {
        int32_t first = 0, end = 0;  // bins
        double fast[kMoments] = {}, slow[kMoments] = {};
        double restFast = 0, restSlow = 0;  // the rest's power per channel, averaged as the moments
        float row[kMaxDecoderOutputs][2] = {};  // the source's part to each output
        float rest[kMaxDecoderOutputs][2] = {};  // the rest to each output: its passive row at its gain
    };
    void runHop();
    void partTiles();
    void steerGroups();
    void mixOutputs();

    SpeakerLayout speakers_;
    double rateHz_;
    bool active_ = true;
    int32_t n_ = 0, hop_ = 0, bins_ = 0, fill_ = 0;
    int32_t lowBins_ = 1;  // the bins below kLowestGroupHz: one group, not parted
    int32_t lowFirstBins_ = 0;  // of those, the bins below kLowFirstBinsHz
    RealFft fft_;
    DecoderSpeakers places_;
    double binCoef_ = 1, fastCoef_ = 1, slowCoef_ = 1;  // per hop
    double lowFastCoef_ = 1, lowSlowCoef_ = 1;          // the lowest group's
    std::vector<float> window_, synthesis_;      // n: the window, and it over the overlap's gain
    std::vector<float> lt_, rt_;                 // the last n input frames
    std::vector<float> specLt_, specRt_, spec_;  // bins x {re, im} (the first two padded to momentRow_)
    size_t momentRow_ = 0;                       // bins and a padding of four silent ones
    std::vector<float> moments_;                 // kMoments rows of momentRow_, smoothed over time
    std::vector<float> direct_;                  // bins x kMoments: the source's part, this hop
    std::vector<double> lowBinSlow_;             // lowBins_ x 4: each lowest bin's moments, slow average
    std::vector<float> restMoments_;             // bins x 4: the rest's power and its s2^2 C^-1
    std::vector<float> wiener_;                  // bins x 4: the rest's matrix s2 C^-1
    std::vector<float> parts_;                   // 4 rows of bins x {re, im}: the rest a of Lt, of Rt; the source's x - a of each
    std::vector<float> lowPass_;                 // bins x 2: the surrounds' band limit, for re and im
    std::vector<Group> groups_;
    std::vector<float> sum_;    // channels x n: the overlap-add
    std::vector<float> ready_;  // channels x hop: the frames given out over the next hop
    float passive_[kMaxDecoderOutputs][2] = {};
    // A wide image's passive readings: over every speaker at its power; the front pair.
    float around_[kMaxDecoderOutputs][2] = {}, frontPair_[kMaxDecoderOutputs][2] = {};
    bool restOffCentre_[kMaxDecoderOutputs] = {};  // the centre beside a front pair: a wide image's rest eases off it

    std::vector<float> delayRing_;  // one ring per output, delayCapacity_ frames each
    int32_t delayCapacity_ = 1, delayFrames_ = 0, delayWrite_ = 0;

    SteeringTally tally_;
};

}  // namespace corv
