#pragma once
// Four frames' input signals in one SSE2 register, for the SIMD stages. Every
// input signal is an integer over 32768 (16-bit), 65536 (the mean of both
// 16-bit channels) or 128 (8-bit), exact in float, so the integer conversion
// and one scaling give readInputSample's bits.
//
// For the AVX2 file (the 2-lane kernel reads its inputs in vector extensions);
// the anonymous namespace keeps its copy compiled for that file's instruction
// set.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace corv {
namespace {

// Reads only the first `available` frames (1..4); the rest count as zero bytes.
inline __m128 inputSignals(const uint8_t* frames, int32_t available, bool sixteenBit, int16_t inputChannel) {
    alignas(16) uint8_t spare[16] = {};
    if (available < 4) {
        std::memcpy(spare, frames, size_t(available) * (sixteenBit ? 4 : 2));
        frames = spare;
    }
    __m128i lo, hi;  // left, right, left, right of frames 0, 1 and of frames 2, 3, as int32
    if (sixteenBit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames));
        lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    } else {
        const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frames)),
                                                _mm_setzero_si128());
        lo = _mm_unpacklo_epi16(words, _mm_setzero_si128());
        hi = _mm_unpackhi_epi16(words, _mm_setzero_si128());
    }
    const __m128i left = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i right = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(3, 1, 3, 1)));
    if (!sixteenBit)  // the right byte plays no part in 8-bit audio
        return _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(left, _mm_set1_epi32(128))), _mm_set1_ps(0x1p-7f));
    if (inputChannel == 0) return _mm_mul_ps(_mm_cvtepi32_ps(left), _mm_set1_ps(0x1p-15f));
    if (inputChannel == 1) return _mm_mul_ps(_mm_cvtepi32_ps(right), _mm_set1_ps(0x1p-15f));
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(left, right)), _mm_set1_ps(0x1p-16f));
}

// Four frames' float signals, of which only the first `available` (1..4) are read.
inline __m128 loadSignals(const float* x, int32_t available) {
    if (available >= 4) return _mm_loadu_ps(x);
    alignas(16) float spare[4] = {};
    std::memcpy(spare, x, size_t(available) * sizeof(float));
    return _mm_load_ps(spare);
}

}  // namespace
}  // namespace corv
