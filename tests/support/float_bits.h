#pragma once
// A float's bits and a float from bits, for tests that compare floats by their
// bits: -0 is not +0 there, and a NaN equals only the same NaN. Through memcpy,
// as the WebAssembly build's C++ library has no std::bit_cast.
#include <cstdint>
#include <cstring>

namespace corv::test {

inline uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
inline float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace corv::test
