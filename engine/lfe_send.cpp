#include "engine/lfe_send.h"

#include "engine/decibels.h"

namespace corv {

bool LfeSend::open(int32_t rateHz, double sendDb) {
    gain_ = 0;
    clear();
    if (rateHz < kLfeMinRateHz) {
        section_[0] = section_[1] = Biquad{0, 0, 0, 0, 0};  // silent
        return false;
    }
    gain_ = decibelsToGain(sendDb);
    const double k = prewarpSmall(kLfeCutoffHz, rateHz);
    for (int s = 0; s < 2; ++s) section_[s] = designBiquadFromCorner(BiquadKind::lowPass, k, butterworth4InverseQ(s));
    return true;
}

void LfeSend::clear() { state_[0] = state_[1] = BiquadState{}; }

void LfeSend::setSendDb(double sendDb) { gain_ = decibelsToGain(sendDb); }

void LfeSend::run(const float* x, uint32_t count, float* out, size_t step) {
    // The sections' states in locals for the loop, written back after it; each
    // flushed after every step (the send has no block of its own to do it in).
    BiquadState a = state_[0], b = state_[1];
    const double gain = gain_;
    for (uint32_t i = 0; i < count; ++i) {
        const double v = runBiquad(section_[0], a, double(x[i]) * gain);
        flushTiny(a);
        const double w = runBiquad(section_[1], b, v);
        flushTiny(b);
        out[i * step] = float(w);
    }
    state_[0] = a, state_[1] = b;
}

}  // namespace corv
