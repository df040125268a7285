#pragma once
// The loudness of a programme as ITU-R BS.1770 and EBU R128 define it:
// integrated loudness (LUFS), loudness range (LU) and true peak (dBTP), from
// Debian's libebur128, fed the samples exactly as they are written. Each
// channel is weighed by where its speaker stands (the WAVE channel mask):
// fronts and centre 1.0, the LFE left out, surrounds between 60 and 120
// degrees 1.41 (+1.5 dB), backs behind that 1.0.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "wav/sample_frames.h"

namespace corv {

struct Loudness {
    double integratedLufs = 0;  // -infinity for silence (nothing above the gate)
    double rangeLu = 0;
    double truePeakDbtp = 0;    // -infinity for digital silence
    double samplePeakDbfs = 0;
};

// The meter's weight class of each channel, in the file's order: `mask` is
// the WAVE channel mask (0: taken by the count, 2 = a stereo pair, 6 = 5.1
// FL FR FC LFE BL BR, 8 = 7.1 FL FR FC LFE BL BR SL SR).
enum class LoudnessChannel : uint8_t { unused, left, right, centre, leftSurround, rightSurround, leftBack,
                                       rightBack, back };
std::vector<LoudnessChannel> loudnessChannels(uint32_t channels, uint32_t mask);

class LoudnessMeter {
public:
    // false from ok() when libebur128 refuses the rate or the channel count.
    LoudnessMeter(uint32_t channels, uint32_t rateHz, uint32_t mask);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;
    bool ok() const { return state_ != nullptr; }

    // `frames` interleaved frames of `kind` samples, as written to a file.
    void addSamples(SampleKind kind, const uint8_t* bytes, size_t frames);
    void addFloats(const float* interleaved, size_t frames);
    Loudness result() const;

private:
    struct State;  // libebur128's, kept out of this header
    std::unique_ptr<State> state_;
    uint32_t channels_;
    std::vector<float> scratch_;
};

}  // namespace corv
