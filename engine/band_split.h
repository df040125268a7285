#pragma once
// The decoder's band split: Linkwitz-Riley crossovers (fourth order: two
// Butterworth low-pass sections, and the high pass as their all-pass sum less
// the low pass) in a tree, the lowest band split off first.
// Each lower band also passes the all-pass of every crossover above it, so the
// bands sum to one common all-pass: a decoder that treats every band alike
// gives back the input's magnitude at every frequency.
#include <cstdint>

#include "engine/biquad.h"

namespace corv {

constexpr int32_t kMaxDecoderBands = 6;

struct BandSplit {
    int32_t bandCount = 1;
    double crossoverHz[kMaxDecoderBands - 1] = {};
    Biquad lowPass[kMaxDecoderBands - 1], allPass[kMaxDecoderBands - 1];
};

// The crossovers of a split into bandCount bands (1 .. kMaxDecoderBands; out of
// range is clamped), spread over the speech and music band; a crossover at or
// above designTopHz (0.45 of the rate) is dropped, with its band.
BandSplit designBandSplit(int32_t bandCount, double rateHz);

// The filter history of the pair (Lt and Rt in the two lanes).
struct BandSplitState {
    BiquadPairState low[kMaxDecoderBands - 1][2], high[kMaxDecoderBands - 1][1];
    BiquadPairState comp[kMaxDecoderBands - 1][kMaxDecoderBands - 1];  // [band][crossover above it]
    void flushTiny();
};

// One frame of the pair into its bands (split.bandCount values).
inline void splitFrame(const BandSplit& split, BandSplitState& s, Lanes2 x, Lanes2* band) {
    const int32_t last = split.bandCount - 1;
    Lanes2 rest = x;
    for (int32_t c = 0; c < last; ++c) {
        Lanes2 low = runBiquad(split.lowPass[c], s.low[c][0], rest);
        low = runBiquad(split.lowPass[c], s.low[c][1], low);
        // The high pass as the all-pass less the low pass: the pair sums to the
        // all-pass exactly, for one section instead of two.
        const Lanes2 high = runBiquad(split.allPass[c], s.high[c][0], rest) - low;
        for (int32_t a = c + 1; a < last; ++a) low = runBiquad(split.allPass[a], s.comp[c][a], low);
        band[c] = low;
        rest = high;
    }
    band[last] = rest;
}

}  // namespace corv
