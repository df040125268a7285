#include "engine/sample_io.h"

#include "shell/byte_image.h"

namespace corv {

int32_t truncateToRange(double value, int32_t lo, int32_t hi) {
    if (value != value) return 0;  // NaN
    // For integer bounds, truncation lands at or beyond a bound exactly when the
    // value does, so clamping first and truncating after gives the same result.
    if (value >= double(hi)) return hi;
    if (value <= double(lo)) return lo;
    return int32_t(value);  // now strictly inside the range: a defined conversion
}

float readInputSample(const uint8_t* frame, bool sixteenBit, int16_t inputChannel) {
    if (sixteenBit) {
        const float left = float(loadI16(frame) / 32768.0);
        const float right = float(loadI16(frame + 2) / 32768.0);
        if (inputChannel == 0) return left;
        if (inputChannel == 1) return right;
        return float((double(left) + right) * 0.5);  // exact: (left + right) / 65536
    }
    // The right byte plays no part in 8-bit audio, whatever the channel choice.
    return float((int32_t(frame[0]) - 128) / 128.0);
}

void writeOutputFrame(uint8_t* frame, bool sixteenBit, double lt, double rt) {
    // Both values are converted before either sample is overwritten.
    if (sixteenBit) {
        const int32_t left = truncateToRange(lt * 32767.0, -32768, 32767);
        const int32_t right = truncateToRange(rt * 32767.0, -32768, 32767);
        storeI16(frame, int16_t(left));
        storeI16(frame + 2, int16_t(right));
    } else {
        const int32_t left = truncateToRange(lt * 128.0, -128, 127);
        const int32_t right = truncateToRange(rt * 128.0, -128, 127);
        frame[0] = uint8_t(left + 128);
        frame[1] = uint8_t(right + 128);
    }
}

}  // namespace corv
