#pragma once
// An Lt/Rt pair for the decoder plug-ins' tests: a source moving from the
// front left to the rear over ambience, from a small generator whose seed
// makes each test's own.
#include <cstdint>
#include <vector>

namespace corv::test {

struct MovingPair {
    std::vector<float> lt, rt;
};

inline MovingPair movingPair(uint32_t frames, uint32_t seed) {
    MovingPair p{std::vector<float>(frames), std::vector<float>(frames)};
    uint32_t state = seed;
    auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state) / 2147483648.0);
    };
    for (uint32_t i = 0; i < frames; ++i) {
        const float x = 0.4f * noise(), t = float(i) / frames;
        p.lt[i] = x * (1 - t) - 0.7f * x * t + 0.05f * noise();
        p.rt[i] = 0.7f * x * t + 0.05f * noise();
    }
    return p;
}

}  // namespace corv::test
