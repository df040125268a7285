#pragma once
// What the full encoder needs for the wideband quadrature network in place of
// the three band all-pass sections: the front sums go through the front filter
// and the front chain, the surround through one band limit (the three band
// filters' taps added) and the surround chain, so the surround reaches Lt and
// Rt 90 degrees behind the front across the band. Both filters are applied as
// linear-phase FIRs (tap k meets the sample k frames back), so neither adds a
// phase of its own and the two paths stay aligned to the sample. The encoder
// itself is engine/strided_encoder.h.
#include <cstdint>

#include "core/settings_block.h"
#include "engine/coefficient_sets.h"
#include "engine/pan_law.h"
#include "engine/quadrature_network.h"

namespace corv {

// What one stream needs at its rate: the chains and the two tables, laid out
// for the ring rule of engine/delay_line.h.
struct WidebandNetwork {
    QuadratureNetwork chains;
    alignas(16) float frontTaps[32] = {};
    alignas(16) float bandTaps[32] = {};
};

WidebandNetwork makeWidebandNetwork(const CoefficientSet& set, int32_t rateHz);

// The chains' history, one per path.
struct WidebandState {
    AllPassChainState frontLeft, frontRight, surround;
};

// The four channel signals with their level gains applied, as float32 values.
struct ChannelFrame {
    float left, center, right, surround;
};

// The pan law's channel signals of input x, as the full encoder forms them.
ChannelFrame panChannels(float x, const PanGains& g, const float gain[kLevelCount]);

}  // namespace corv
