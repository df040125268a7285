#pragma once
// What the fuzz targets (and the tests that replay what they found) read
// their input through: the bytes, then (when they run out) a generator seeded
// by them, so that a short input still drives every kind of call; and a
// sample that is mostly ordinary audio and sometimes one of the values hosts
// get wrong.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace corv::fuzz {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    bool done() const { return at >= size; }
    uint8_t byte() {
        if (at < size) {
            state = (state ^ data[at]) * 0x100000001B3ull;
            return data[at++];
        }
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return uint8_t(state >> 24);
    }
    uint16_t u16() { return uint16_t(byte() | byte() << 8); }
    float f32() {
        const uint32_t bits = uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
};

inline float sample(Input& in) {
    const uint8_t kind = in.byte();
    switch (kind % 16) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return kind & 0x80 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case 2: return std::numeric_limits<float>::denorm_min() * float(in.byte());
        case 3: return kind & 0x80 ? 3e38f : -std::numeric_limits<float>::max();
        case 4: return in.f32();  // any bit pattern
        default: return float(int16_t(in.u16())) / 32768.0f;
    }
}

}  // namespace corv::fuzz
