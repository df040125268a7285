#pragma once
// Vectors of lanes in GCC and Clang vector extensions, for the kernels that
// are written once for every instruction set (SSE2, simd128): the compiler
// gives each lane IEEE arithmetic of its type, so a kernel here does the
// scalar reference's operations lane by lane. Included by files compiled for
// different instruction sets (the AVX2 file too): the anonymous namespace
// keeps one copy of each function per file, compiled for that file's set.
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

// Lanes (all ones) whose value is neither 0 nor of a magnitude in the quick
// kernels' range; a NaN is outside it.
inline I4 unfit(F4 v) {
    const F4 a = F4(I4(v) & 0x7FFFFFFF);
    const I4 inRange = (a >= float(fir::kQuickLow)) & (a <= float(fir::kQuickHigh));
    return ~(inRange | (a == 0.0f));
}

}  // namespace

}  // namespace corv::lanes
