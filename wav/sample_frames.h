#pragma once
// WAV samples to the encoder's float frames and back, for every sample format
// the tool reads and writes. Full scale is 1.0 on the float side. Inputs are
// scaled by a power of two, so every integer sample is a float exactly (the
// 16-bit sample s enters as s / 32768, as in the plug-in); outputs are
// multiplied by the largest positive sample, truncated toward zero and
// clipped to the sample range (NaN gives 0):
//   8-bit:  trunc(v x 128) clipped to -128..127, stored + 128
//   16-bit: trunc(v x 32767) clipped to -32768..32767
//   24-bit: trunc(v x 8388607) clipped to -8388608..8388607
//   32-bit float: v as it is, beyond full scale too
#include <cstddef>
#include <cstdint>

namespace corv {

enum class SampleKind { pcm8, pcm16, pcm24, float32 };

constexpr int32_t sampleBytes(SampleKind k) {
    return k == SampleKind::pcm8 ? 1 : k == SampleKind::pcm16 ? 2 : k == SampleKind::pcm24 ? 3 : 4;
}
const char* sampleKindName(SampleKind k);  // "8-bit", "16-bit", "24-bit", "32-bit float"

// count samples of `kind` at `in` (little-endian) into floats.
void samplesToFloats(SampleKind kind, const uint8_t* in, size_t count, float* out);

// count floats into samples of `kind`; returns how many clipped in an integer
// format (an exact full scale does not) or lay beyond full scale in float (kept).
size_t floatsToSamples(SampleKind kind, const float* in, size_t count, uint8_t* out);

}  // namespace corv
