#pragma once
// How a clip's audio is laid out in the host's buffers: the format flags the
// host sets and the size of one frame they imply.
#include <cstdint>

namespace corv {

constexpr int16_t kFormatStereo = 0x0100;  // two interleaved channels, left first
constexpr int16_t kFormat16Bit = 0x0200;   // 16-bit signed samples; clear: 8-bit unsigned

inline int32_t frameBytes(int16_t formatFlags) { return (formatFlags & kFormat16Bit) ? 4 : 2; }

// The three record fields that describe the whole clip, as OK's layout and
// every execute call read them.
struct ClipFormat {
    int32_t clipLengthBytes = 0;
    int16_t formatFlags = 0;  // kFormatStereo, kFormat16Bit
    int32_t sampleRateHz = 0;
};

}  // namespace corv
