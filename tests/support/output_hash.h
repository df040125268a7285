#pragma once
// Long outputs pinned by one number: FNV-1a (64-bit) over the bytes of every
// float written, little-endian, in the order they are added. A refactor that
// moves one bit of one sample changes it. The fixtures that feed it come from
// a seed (seeded_random.h), so a failure names the case and replays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/float_bits.h"
#include "tests/support/seeded_random.h"

namespace corv::test {

struct OutputHash {
    uint64_t value = 0xCBF29CE484222325ull;
    void add(float f) {
        const uint32_t bits = floatBits(f);
        for (int shift = 0; shift < 32; shift += 8) {
            value ^= (bits >> shift) & 0xFFu;
            value *= 0x100000001B3ull;
        }
    }
    void add(const float* f, size_t n) {
        for (size_t i = 0; i < n; ++i) add(f[i]);
    }
};

// A programme for the decoders, made from the seed with + - * only (so it is
// the same on every build): segments of 0.03 to 0.1 s, each one source at a
// direction of the matrix (left, right, centre, surround, between two of
// them, or two independent channels), noise through a one-pole low pass of
// its own colour, at its own level, over a quiet independent background; and
// a few samples a file may hold but a pair should not (NaN, infinities, huge
// values), which the decoders admit as they do any input.
struct Programme {
    std::vector<float> lt, rt;
};

inline Programme seededProgramme(uint64_t seed, size_t frames) {
    // Directions as (Lt, Rt) gains: L, R, C, S, L|C, R|S, L|S.
    constexpr float kH = 0.70710678f;
    constexpr float kDirections[][2] = {{1, 0}, {0, 1}, {kH, kH}, {-kH, kH}, {0.92f, 0.38f}, {-0.38f, 0.92f},
                                        {0.92f, -0.38f}};
    constexpr int32_t kDirectionCount = int32_t(sizeof kDirections / sizeof kDirections[0]);
    Random r(seed);
    Programme p{std::vector<float>(frames), std::vector<float>(frames)};
    float x = 0, y = 0, bl = 0, br = 0;
    for (size_t i = 0; i < frames;) {
        const size_t end = i + 1440 + size_t(r.below(3360));
        const int32_t pick = r.below(kDirectionCount + 1);  // the last: two independent channels
        const float level = r.uniform(0.02f, 0.5f), colour = r.uniform(0.05f, 0.9f);
        for (; i < frames && i < end; ++i) {
            x += colour * (level * r.uniform(-1, 1) - x);
            bl += 0.3f * (0.01f * r.uniform(-1, 1) - bl);
            br += 0.3f * (0.01f * r.uniform(-1, 1) - br);
            float gl, gr;
            if (pick == kDirectionCount) {
                y += colour * (level * r.uniform(-1, 1) - y);
                gl = x, gr = y;
            } else {
                gl = kDirections[pick][0] * x, gr = kDirections[pick][1] * x;
            }
            p.lt[i] = gl + bl, p.rt[i] = gr + br;
        }
    }
    const float kOdd[] = {floatFromBits(0x7FC00000u), floatFromBits(0x7F800000u), floatFromBits(0xFF800000u),
                          3e7f, -5e6f};
    for (size_t k = 0; k < sizeof kOdd / sizeof kOdd[0] && frames > 0; ++k)
        (k % 2 ? p.rt : p.lt)[size_t(r.below(int32_t(frames)))] = kOdd[k];
    return p;
}

// Call sizes a host might use, from the seed: mostly blocks, now and then one
// frame or an odd count, so the hash also holds the claim that any call size
// gives the same bits.
inline std::vector<size_t> seededCallSizes(uint64_t seed, size_t frames) {
    Random r(seed);
    std::vector<size_t> sizes;
    for (size_t done = 0; done < frames;) {
        const int32_t kind = r.below(4);
        size_t n = kind == 0 ? 1 : kind == 1 ? size_t(1 + r.below(700)) : size_t(256) << r.below(3);
        if (n > frames - done) n = frames - done;
        sizes.push_back(n);
        done += n;
    }
    return sizes;
}

// A decoder's planar outputs for the programme, fed in the seeded call sizes
// (any type with channels() and process(lt, rt, outputs, frames)).
template <typename Decoder>
std::vector<std::vector<float>> decodeInSeededCalls(Decoder& d, const Programme& p, uint64_t seed) {
    const size_t frames = p.lt.size();
    std::vector<std::vector<float>> out(size_t(d.channels()), std::vector<float>(frames));
    size_t done = 0;
    for (size_t n : seededCallSizes(seed, frames)) {
        float* o[8];
        for (int32_t k = 0; k < d.channels() && k < 8; ++k) o[k] = out[size_t(k)].data() + done;
        d.process(p.lt.data() + done, p.rt.data() + done, o, n);
        done += n;
    }
    return out;
}

}  // namespace corv::test
