#pragma once
// Vectors of lanes in GCC and Clang vector extensions, for the kernel code
// written once for every instruction set (the 2-lane kernel that is SSE2 and
// simd128; the input reading and range check the AVX2 stages share): the
// compiler gives each lane IEEE arithmetic of its type, so code here does the
// scalar reference's operations lane by lane. Included by files compiled for
// different instruction sets (the AVX2 file too): the anonymous namespace
// keeps one copy of each function per file, compiled for that file's set.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/fast_encoder.h"

namespace corv::lanes {

typedef double D2 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));
typedef float F4 __attribute__((vector_size(16)));
typedef float F2 __attribute__((vector_size(8)));
typedef int64_t L2 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef int32_t I2 __attribute__((vector_size(8)));
typedef int16_t S4 __attribute__((vector_size(8)));
typedef uint16_t U16x4 __attribute__((vector_size(8)));
typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef uint8_t U4 __attribute__((vector_size(4)));

namespace {

inline D2 load2(const double* p) {
    D2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store2(double* p, D2 v) { std::memcpy(p, &v, sizeof v); }
inline F4 load4(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }
inline D2 splat2(double x) { return D2{x, x}; }
inline F4 splat4(float x) { return F4{x, x, x, x}; }
// Each lane's square root, correctly rounded (as std::sqrt of each): the
// compilers' own builtins for the instruction, no instruction-set header.
inline F4 sqrt4(F4 v) {
#if defined(__SSE__)
    return __builtin_ia32_sqrtps(v);
#elif defined(__wasm_simd128__)
    return __builtin_wasm_sqrt_f32x4(v);
#else
    return F4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}
// Two floats in double (exactly): the first two lanes of v.
// GCC has the instruction's builtin (its vector conversion of two lanes goes a
// lane at a time); clang has no such builtin and makes the instruction of its
// vector conversion. The conversion is exact, so the bits are the same.
inline D2 widen2(F4 v) {
#if defined(__SSE2__) && !defined(__clang__)
    return __builtin_ia32_cvtps2pd(v);
#else
    using F2 = float __attribute__((vector_size(8)));
    return __builtin_convertvector(F2(__builtin_shufflevector(v, v, 0, 1)), D2);
#endif
}
// Lane by lane: a where the mask is all ones, b where it is 0.
inline F4 select4(I4 mask, F4 a, F4 b) { return F4((I4(a) & mask) | (I4(b) & ~mask)); }
// Four rows of four lanes turned into four columns.
inline void transpose4(F4& a, F4& b, F4& c, F4& d) {
    const F4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const F4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5), b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5), d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Lanes (all ones) whose value is neither 0 nor of a magnitude in the quick
// kernels' range; a NaN is outside it.
inline I4 unfit(F4 v) {
    const F4 a = F4(I4(v) & 0x7FFFFFFF);
    const I4 inRange = (a >= float(fir::kQuickLow)) & (a <= float(fir::kQuickHigh));
    return ~(inRange | (a == 0.0f));
}

// Four frames' input signals, as readInputSample reads them: every one an
// integer over 32768 (16-bit), 65536 (the mean of both 16-bit channels) or 128
// (8-bit), exact in float. Reads only the first `available` frames (1..4).
inline F4 inputSignals(const uint8_t* frames, int32_t available, bool sixteenBit, int16_t inputChannel) {
    const size_t frameBytes = sixteenBit ? 4 : 2;
    uint8_t spare[16] = {};
    if (available < 4) {
        std::memcpy(spare, frames, size_t(available) * frameBytes);
        frames = spare;
    }
    if (!sixteenBit) {  // the right byte plays no part in 8-bit audio
        U16x4 w;  // a frame's two bytes, the left one low
        std::memcpy(&w, frames, sizeof w);
        const I4 left = __builtin_convertvector(w & 0xFF, I4);
        return __builtin_convertvector(left - 128, F4) * 0x1p-7f;
    }
    U32x4 w;  // a frame's two samples, the left one in the low half
    std::memcpy(&w, frames, sizeof w);
    const I4 left = I4(w << 16) >> 16, right = I4(w) >> 16;
    if (inputChannel == 0) return __builtin_convertvector(left, F4) * 0x1p-15f;
    if (inputChannel == 1) return __builtin_convertvector(right, F4) * 0x1p-15f;
    return __builtin_convertvector(left + right, F4) * 0x1p-16f;
}

// Four frames' float signals, of which only the first `available` (1..4) are read.
inline F4 loadSignals(const float* x, int32_t available) {
    if (available >= 4) return load4(x);
    float spare[4] = {};
    std::memcpy(spare, x, size_t(available) * sizeof(float));
    return load4(spare);
}

}  // namespace

}  // namespace corv::lanes
