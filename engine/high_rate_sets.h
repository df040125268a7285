#pragma once
// Filters for rates from 60 to 200 kHz (88.2, 96, 176.4, 192 kHz...): the 44k
// set's taps read every m-th frame, where m is the rate over a rate of the 44k
// class, and one image filter on the outputs.
//
// A FIR whose taps sit m frames apart has, at m times the rate, exactly the
// response the taps have at the base rate, repeated as images around every
// multiple of the base rate; an all-pass section on every m-th frame likewise.
// So below half the base rate every filter keeps the 44k set's magnitude and
// phase, and a linear-phase low-pass at half the base rate (Kaiser-windowed
// sincs, 60 dB down from 0.5465 of the base rate) removes the images. What it
// costs: the image filter's delay, the same on every path, and its ripple.
//
// At stride 2 the low-pass sits at a quarter of the rate, a half-band filter:
// every other tap is zero (made exactly so) and is skipped. At stride 4 it is
// two stages, the same half-band filter with its taps two frames apart
// (cutting at an eighth of the rate, with an image of its pass band around
// half the rate) and a short low-pass that removes that image: about 64 taps
// at work instead of 137. Each stage is 66 dB down, so the two ripples
// together stay within kImagePassRipple.
#include <cstdint>
#include <vector>

#include "engine/coefficient_sets.h"

namespace corv {

constexpr int32_t kMaxTapStride = 4;

// Below this fraction of the base rate (20 kHz at 44.1 kHz, 21.8 kHz at 48 kHz)
// the image filter is flat to within kImagePassRipple.
constexpr double kImagePassEdge = 0.4535;
constexpr double kImagePassRipple = 0.0012;  // linear gain, either way
constexpr double kImageStopDb = 60.0;         // from 0.5465 of the base rate up

// The image filter: one or two FIR stages, each of odd length, symmetric,
// summing to 1; none at all below the high rates.
struct ImageFilter {
    std::vector<double> stage[2];
    bool empty() const { return stage[0].empty(); }
    // Frames of its delay: half of each stage's span.
    int32_t delayFrames() const { return int32_t(stage[0].size() / 2 + stage[1].size() / 2); }
};

struct HighRateSet {
    const CoefficientSet* base = nullptr;  // the 44k set
    int32_t stride = 1;                     // frames between two taps
    double baseRateHz = 0;                  // rate / stride, inside the 44k class
    ImageFilter image;
};

// The set for 60000 < rate < 200000 Hz: stride floor(rate / 50000) + 1, the
// smallest that brings the base rate below 50 kHz (88.2 and 96 kHz: 2; 100 to
// 150 kHz: 3; 176.4 and 192 kHz: 4). False for any other rate.
bool highRateSetFor(int32_t rateHz, HighRateSet& out);

}  // namespace corv
