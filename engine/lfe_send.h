#pragma once
// The LFE send of the discrete layouts: the source, scaled by the send level,
// through a 4th-order Butterworth low-pass at 120 Hz (-3 dB there, 24 dB per
// octave above), two second-order sections by the bilinear transform with the
// cutoff prewarped. Off unless asked for; it adds to no power of the pan law
// (the speakers' law stays the pan law's, the LFE is an extra feed).
//
// Every coefficient comes from + - * / and IEEE's square root, and the prewarp
// tangent from its own series (prewarpSmall), so no C library's tan or pow
// decides a bit; the sections (engine/biquad.h) run in double (a float state
// would lose the 120 Hz poles at high rates) and the output is rounded to
// float once.
#include <cstddef>
#include <cstdint>

#include "engine/biquad.h"

namespace corv {

constexpr double kLfeCutoffHz = 120.0;
// The send's range in dB: the LFE is commonly sent anywhere from well down to
// +10 dB (a cinema plays its LFE 10 dB up, so a send there is louder still).
constexpr double kLfeSendMinDb = -40.0, kLfeSendMaxDb = 10.0;
// The lowest rate the filter is designed for: its prewarp series is exact there.
constexpr int32_t kLfeMinRateHz = 4000;

class LfeSend {
public:
    // False (and the send silent) for a rate below kLfeMinRateHz.
    bool open(int32_t rateHz, double sendDb);
    void clear();
    // A new send level, the filter's history kept (a host moves the control).
    void setSendDb(double sendDb);
    // count frames of the source x into out[i * step]: float(lowpass(x * gain)).
    void run(const float* x, uint32_t count, float* out, size_t step);
    double gain() const { return gain_; }

private:
    Biquad section_[2];
    BiquadState state_[2];
    double gain_ = 0;
};

}  // namespace corv
