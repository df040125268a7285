#include "engine/band_split.h"

namespace corv {

namespace {

// Crossovers per band count: each band holds a comparable share of speech and
// of music's energy, so sources in different registers fall in different bands.
// Four bands put the top crossover where the encoder's surround band ends, so
// the top band holds no surround and the one under it the whole of it.
constexpr double kCrossoversHz[kMaxDecoderBands][kMaxDecoderBands - 1] = {
    {},
    {1000},
    {400, 2500},
    {300, 1200, 7000},
    {250, 800, 2000, 5000},
    {200, 500, 1200, 2800, 6000},
};

}  // namespace

BandSplit designBandSplit(int32_t bandCount, double rateHz) {
    if (bandCount < 1) bandCount = 1;
    if (bandCount > kMaxDecoderBands) bandCount = kMaxDecoderBands;
    BandSplit split;
    split.bandCount = 1;
    for (int32_t c = 0; c < bandCount - 1; ++c) {
        const double hz = kCrossoversHz[bandCount - 1][c];
        if (hz >= designTopHz(rateHz)) break;
        split.crossoverHz[c] = hz;
        split.lowPass[c] = designBiquad(BiquadKind::lowPass, hz, rateHz);
        split.allPass[c] = designBiquad(BiquadKind::allPass, hz, rateHz);
        ++split.bandCount;
    }
    return split;
}

void BandSplitState::flushTiny() {
    for (auto& pair : low)
        for (BiquadPairState& s : pair) corv::flushTiny(s);
    for (auto& pair : high)
        for (BiquadPairState& s : pair) corv::flushTiny(s);
    for (auto& row : comp)
        for (BiquadPairState& s : row) corv::flushTiny(s);
}

}  // namespace corv
