#pragma once
// The boundary between the host's integer samples and the encoders' signal,
// where full scale is +-1.0. The conversions here are the only place where
// 8-bit and 16-bit frames differ. They are inline so that the reference and the
// fast kernels run the very same rule in their frame loops.
#include <cstdint>

#include "core/byte_image.h"

namespace corv {

// Truncates toward zero, then clamps to lo..hi; NaN gives 0. Defined for every
// double, infinities and huge values included, so no conversion is undefined.
inline int32_t truncateToRange(double value, int32_t lo, int32_t hi) {
    if (value != value) return 0;  // NaN
    // For integer bounds, truncation lands at or beyond a bound exactly when the
    // value does, so clamping first and truncating after gives the same result.
    if (value >= double(hi)) return hi;
    if (value <= double(lo)) return lo;
    return int32_t(value);  // now strictly inside the range: a defined conversion
}

// The frame's input signal. 16-bit frames (two little-endian int16, left first)
// honour the channel choice: 0 left, 1 right, any other value the mean of both.
// 8-bit frames (two unsigned bytes offset by 128) always give the left channel.
inline float readInputSample(const uint8_t* frame, bool sixteenBit, int16_t inputChannel) {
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

// The output's full scale and sample range of each width: the value the signal
// is multiplied by, and the range the product is clipped to after truncation.
struct OutputScale {
    double fullScale;
    int32_t lo, hi;
};
constexpr OutputScale kOutput16Bit{32767.0, -32768, 32767};
constexpr OutputScale kOutput8Bit{128.0, -128, 127};  // then stored + 128

// Stores Lt into the left and Rt into the right sample of the frame: value times
// 32767 (16-bit) or 128 (8-bit, then + 128), truncated toward zero. Values beyond
// full scale clip to the sample range instead of wrapping around. Both values
// are converted before either sample is overwritten. `clipped` counts the
// samples that clipped (see below).
//
// Samples that clip (their truncation falls outside the range; an exact full
// scale does not) are added to the caller's count for its summary: the count
// only moves on the clamp's own rare branches, so a sample inside the range
// meets the same three comparisons as truncateToRange and the bytes stay as
// they are. The count belongs to the render that passes it: nothing here is
// shared between renders or threads.
inline bool clipsBeyond(double scaled, const OutputScale& o) {
    return scaled >= double(o.hi) + 1.0 || scaled <= double(o.lo) - 1.0;
}

inline int32_t truncateToOutput(double scaled, const OutputScale& o, uint64_t& clipped) {
    if (scaled != scaled) return 0;  // NaN
    if (scaled >= double(o.hi)) {
        clipped += clipsBeyond(scaled, o);
        return o.hi;
    }
    if (scaled <= double(o.lo)) {
        clipped += clipsBeyond(scaled, o);
        return o.lo;
    }
    return int32_t(scaled);
}

inline void writeOutputFrame(uint8_t* frame, bool sixteenBit, double lt, double rt, uint64_t& clipped) {
    if (sixteenBit) {
        constexpr OutputScale o = kOutput16Bit;
        const int32_t left = truncateToOutput(lt * o.fullScale, o, clipped);
        const int32_t right = truncateToOutput(rt * o.fullScale, o, clipped);
        storeI16(frame, int16_t(left));
        storeI16(frame + 2, int16_t(right));
    } else {
        constexpr OutputScale o = kOutput8Bit;
        const int32_t left = truncateToOutput(lt * o.fullScale, o, clipped);
        const int32_t right = truncateToOutput(rt * o.fullScale, o, clipped);
        frame[0] = uint8_t(left + 128);
        frame[1] = uint8_t(right + 128);
    }
}

}  // namespace corv
