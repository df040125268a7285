#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/speaker_layouts.h"
#include "engine/matrix_decoder.h"
#include "engine/quadrature_network.h"
#include "tests/support/output_hash.h"

using namespace corv;

namespace {

constexpr double kRate = 48000;

// Deterministic white noise, +-1 uniform.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state) / 2147483648.0);
    }
};

struct Decoded {
    std::vector<std::vector<float>> out;
    SteeringTally tally;
    double levelDb(int32_t channel, size_t from = 0) const {
        double e = 0;
        for (size_t i = from; i < out[size_t(channel)].size(); ++i) e += double(out[size_t(channel)][i]) * out[size_t(channel)][i];
        return 10 * std::log10(e / double(out[size_t(channel)].size() - from) + 1e-30);
    }
};

Decoded decode(const std::vector<float>& lt, const std::vector<float>& rt, const DecoderSettings& settings,
               size_t callFrames = 1024) {
    MatrixDecoder d(kRate, settings);
    Decoded r;
    r.out.assign(size_t(d.channels()), std::vector<float>(lt.size()));
    for (size_t done = 0; done < lt.size(); done += callFrames) {
        const size_t n = std::min(callFrames, lt.size() - done);
        float* out[kMaxDecoderOutputs];
        for (int32_t k = 0; k < d.channels(); ++k) out[k] = r.out[size_t(k)].data() + done;
        d.process(lt.data() + done, rt.data() + done, out, n);
    }
    r.tally = d.tally();
    return r;
}

// One noise source at a direction of the matrix: Lt and Rt its gains times it.
// The noise is low-passed (one pole at about 2 kHz), so little of it lies
// above the surrounds' 7 kHz band limit, as in programme material.
void source(double gainLt, double gainRt, size_t frames, std::vector<float>& lt, std::vector<float>& rt,
            uint32_t seed = 7, double level = 0.3) {
    Noise n(seed);
    lt.resize(frames), rt.resize(frames);
    double x = 0;
    for (size_t i = 0; i < frames; ++i) {
        x += 0.25 * (level * 2 * n.next() - x);
        lt[i] = float(gainLt * x), rt[i] = float(gainRt * x);
    }
}

constexpr double kH = 0.70710678118654752;

}  // namespace

// The decoder takes every layout the table says it decodes, its outputs in
// the layout's channel order, and makes 5.1 of speakers it has no places for.
TEST(MatrixDecoder, TakesTheLayoutsItDecodes) {
    for (const NamedLayout& named : kLayouts) {
        EXPECT_EQ(decoderTakes(named.speakers), (named.uses & kDecoded) != 0) << named.name;
        const MatrixDecoder d(kRate, DecoderSettings{named.speakers});
        const SpeakerLayout& want = named.uses & kDecoded ? named.speakers : layoutCalled("5.1").speakers;
        EXPECT_EQ(d.speakers(), want) << named.name;
        EXPECT_EQ(d.channels(), want.channels) << named.name;
    }
    EXPECT_FALSE(decoderTakes(speakersOf("FL FR FC LFE BC SL SR")));
}

// A single source at each direction comes out of its own speaker (or pair), the
// others far under it; a halfway source splits evenly between its two.
TEST(MatrixDecoder, SingleSourcesComeOutOfTheirOwnSpeakers) {
    struct Case { const char* what; SpeakerLayout layout; double lt, rt; std::vector<int32_t> own; };
    const Case kCases[] = {
        {"left", layoutCalled("4.0").speakers, 1, 0, {0}},
        {"right", layoutCalled("4.0").speakers, 0, 1, {1}},
        {"centre", layoutCalled("4.0").speakers, kH, kH, {2}},
        {"surround", layoutCalled("4.0").speakers, -kH, kH, {3}},
        {"left|centre", layoutCalled("4.0").speakers, kH + 0.5, 0.5, {0, 2}},
        {"left 5.1", layoutCalled("5.1").speakers, 1, 0, {0}},
        {"centre 5.1", layoutCalled("5.1").speakers, kH, kH, {2}},
        {"surround 5.1", layoutCalled("5.1").speakers, -kH, kH, {4, 5}},
        {"surround 7.1", layoutCalled("7.1").speakers, -kH, kH, {4, 5}},
    };
    for (const Case& c : kCases) {
        std::vector<float> lt, rt;
        source(c.lt, c.rt, 48000, lt, rt);
        DecoderSettings s;
        s.speakers = c.layout;
        const Decoded d = decode(lt, rt, s);
        const size_t settle = 4800;
        double ownMin = 1e9, ownMax = -1e9, other = -1e9;
        for (int32_t k = 0; k < int32_t(d.out.size()); ++k) {
            const double db = d.levelDb(k, settle);
            if (std::find(c.own.begin(), c.own.end(), k) != c.own.end()) ownMin = std::min(ownMin, db), ownMax = std::max(ownMax, db);
            else other = std::max(other, db);
        }
        EXPECT_GT(ownMin - other, 40) << c.what;
        EXPECT_LT(ownMax - ownMin, 1.0) << c.what;
    }
}

// A source halfway between a front speaker and the surround, encoded with the
// surround a quarter cycle behind the fronts (the wideband network's two
// chains): the in-phase moments alone read C|S as ambience; it comes out of its
// two speakers, each near the other, the rest far under them.
TEST(MatrixDecoder, HalfwayToTheSurroundComesOutOfBothNeighbours) {
    struct Case { const char* what; SpeakerLayout layout; double left, right, centre, surround; std::vector<int32_t> own; };
    const Case kCases[] = {
        {"C|S", layoutCalled("4.0").speakers, 0, 0, kH, kH, {2, 3}},
        {"L|S", layoutCalled("4.0").speakers, kH, 0, 0, kH, {0, 3}},
        {"R|S", layoutCalled("4.0").speakers, 0, kH, 0, kH, {1, 3}},
        {"L|S 5.1", layoutCalled("5.1").speakers, kH, 0, 0, kH, {0, 4}},
        {"C|S 5.1", layoutCalled("5.1").speakers, 0, 0, kH, kH, {2, 4, 5}},
    };
    const QuadratureNetwork net = designQuadratureNetwork(int32_t(kRate));
    for (const Case& c : kCases) {
        std::vector<float> x, unused, lt(48000), rt(48000);
        source(1, 0, lt.size(), x, unused, 41);
        AllPassChainState leftState, rightState, surroundState;
        for (size_t i = 0; i < x.size(); ++i) {
            float l, r, s;
            runChains(net, {leftState, rightState, surroundState}, float((c.left + kH * c.centre) * x[i]),
                      float((c.right + kH * c.centre) * x[i]), float(c.surround * x[i]), l, r, s);
            lt[i] = l - kH * s, rt[i] = r + kH * s;
        }
        DecoderSettings settings;
        settings.speakers = c.layout;
        settings.surroundDelayMs = 0;
        const Decoded d = decode(lt, rt, settings);
        const size_t settle = 9600;
        double other = -1e9;
        for (int32_t k = 0; k < int32_t(d.out.size()); ++k) {
            const double db = d.levelDb(k, settle);
            if (std::find(c.own.begin(), c.own.end(), k) == c.own.end()) other = std::max(other, db);
        }
        // The rear pair of 5.1 counts as one speaker: its powers summed.
        auto ownLevel = [&](size_t at) {
            if (!(c.layout == layoutCalled("4.0").speakers) && d.out.size() > 4 && c.own[at] >= 4) {
                double e = 0;
                for (int32_t k : c.own) if (k >= 4) e += std::pow(10.0, d.levelDb(k, settle) / 10);
                return 10 * std::log10(e);
            }
            return d.levelDb(c.own[at], settle);
        };
        const double front = ownLevel(0), rear = ownLevel(1);
        const double own = std::min(front, rear);
        // The surround's 7 kHz band limit takes the noise's share above it (about 1 dB).
        EXPECT_LT(std::fabs(front - rear), 1.5) << c.what;
        EXPECT_GT(own - other, 20) << c.what;
    }
}

// Decorrelated noise in Lt and Rt reaches every speaker at nearly one level,
// and the steering stays unsteered.
TEST(MatrixDecoder, AmbienceKeepsItsPowerSpread) {
    std::vector<float> lt, rt, unused;
    source(1, 0, 96000, lt, unused, 11);
    source(0, 1, 96000, unused, rt, 12);
    for (const SpeakerLayout& layout : {layoutCalled("4.0").speakers, layoutCalled("5.1").speakers, layoutCalled("7.1").speakers}) {
        DecoderSettings s;
        s.speakers = layout;
        const Decoded d = decode(lt, rt, s);
        double lo = 1e9, hi = -1e9;
        for (int32_t k = 0; k < int32_t(d.out.size()); ++k) {
            if (layout.channels >= 6 && k == 3) continue;  // the LFE is silent
            lo = std::min(lo, d.levelDb(k, 9600)), hi = std::max(hi, d.levelDb(k, 9600));
        }
        EXPECT_LT(hi - lo, 3.0) << layoutOfSpeakers(layout)->name;
        MatrixDecoder probe(kRate, s);
        float* out[kMaxDecoderOutputs];
        std::vector<std::vector<float>> buf(size_t(probe.channels()), std::vector<float>(lt.size()));
        for (int32_t k = 0; k < probe.channels(); ++k) out[k] = buf[size_t(k)].data();
        probe.process(lt.data(), rt.data(), out, lt.size());
        EXPECT_GT(probe.tally().unsteered, 0.9 * probe.tally().total()) << layoutOfSpeakers(layout)->name;
    }
}

// Whatever arrives, the outputs stay finite and inside the stated bound; a
// full-scale square steers to about +3 dB at most.
TEST(MatrixDecoder, BadInputGivesBoundedOutput) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* what; float (*lt)(size_t); float (*rt)(size_t); float peak; };
    const Case kCases[] = {
        {"silence", [](size_t) { return 0.0f; }, [](size_t) { return 0.0f; }, 0.0f},
        {"dc", [](size_t) { return 1.0f; }, [](size_t) { return 1.0f; }, 1.5f},
        // A centre at 1.41, and the band split's phase turns a square's edges into peaks.
        {"square, in phase", [](size_t i) { return (i / 50) % 2 ? 1.0f : -1.0f; }, [](size_t i) { return (i / 50) % 2 ? 1.0f : -1.0f; }, kDecoderOutputBound},
        {"square, antiphase", [](size_t i) { return (i / 7) % 2 ? 1.0f : -1.0f; }, [](size_t i) { return (i / 7) % 2 ? -1.0f : 1.0f; }, kDecoderOutputBound},
        {"nan and inf", [](size_t i) { return i % 3 ? std::numeric_limits<float>::quiet_NaN() : 0.5f; },
         [](size_t i) { return i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity(); }, 1.0f},
        {"huge", [](size_t i) { return i % 2 ? 3e38f : -3e38f; }, [](size_t) { return 1e30f; }, kDecoderOutputBound},
    };
    (void)inf, (void)nan;
    for (const Case& c : kCases) {
        std::vector<float> lt(20000), rt(20000);
        for (size_t i = 0; i < lt.size(); ++i) lt[i] = c.lt(i), rt[i] = c.rt(i);
        for (bool active : {true, false}) {
            DecoderSettings s;
            s.speakers = layoutCalled("7.1").speakers;
            s.active = active;
            const Decoded d = decode(lt, rt, s);
            float peak = 0;
            for (const auto& ch : d.out)
                for (float v : ch) {
                    ASSERT_TRUE(std::isfinite(v)) << c.what;
                    peak = std::max(peak, std::fabs(v));
                }
            EXPECT_LE(peak, active ? c.peak : kDecoderOutputBound) << c.what << (active ? " active" : " passive");
        }
    }
}

// The same stream in other call sizes, or decoded in place, gives the same bits.
TEST(MatrixDecoder, CallSizesAndInPlaceGiveTheSameBits) {
    std::vector<float> lt, rt, a, b;
    source(1, 0.2, 20000, lt, rt, 3);
    source(-0.5, 0.6, 20000, a, b, 4);
    for (size_t i = 0; i < lt.size(); ++i) lt[i] += i > 9000 ? a[i] : 0, rt[i] += i > 9000 ? b[i] : 0;
    DecoderSettings s;
    s.speakers = layoutCalled("4.0").speakers;
    const Decoded whole = decode(lt, rt, s, lt.size());
    for (size_t call : {size_t(1), size_t(31), size_t(1000)}) {
        const Decoded parts = decode(lt, rt, s, call);
        for (size_t k = 0; k < whole.out.size(); ++k)
            EXPECT_EQ(0, std::memcmp(whole.out[k].data(), parts.out[k].data(), sizeof(float) * lt.size())) << call;
        // The steps' moments too (the tally is their energy, summed in double):
        // a step cut by a call sums its frames in the same order.
        EXPECT_EQ(0, std::memcmp(&whole.tally, &parts.tally, sizeof whole.tally)) << call;
    }
    // In place: outputs 0 and 1 are the input buffers.
    std::vector<float> c(lt.size()), d(lt.size()), l2 = lt, r2 = rt;
    float* out[] = {l2.data(), r2.data(), c.data(), d.data()};
    MatrixDecoder dec(kRate, s);
    dec.process(l2.data(), r2.data(), out, lt.size());
    EXPECT_EQ(0, std::memcmp(whole.out[0].data(), l2.data(), sizeof(float) * lt.size()));
    EXPECT_EQ(0, std::memcmp(whole.out[3].data(), d.data(), sizeof(float) * lt.size()));
}

// The passive matrix, and the surround delay in frames at the rate.
TEST(MatrixDecoder, PassiveMatrixAndSurroundDelay) {
    DecoderSettings s;
    s.speakers = layoutCalled("5.1").speakers;
    s.active = false;
    s.surroundDelayMs = 10;
    MatrixDecoder d(kRate, s);
    EXPECT_EQ(d.surroundDelayFrames(), 480);
    std::vector<float> lt(1000, 0.0f), rt(1000, 0.0f);
    lt[0] = 0.5f, rt[0] = 0.25f;
    std::vector<std::vector<float>> buf(6, std::vector<float>(1000));
    float* out[6];
    for (int k = 0; k < 6; ++k) out[k] = buf[size_t(k)].data();
    d.process(lt.data(), rt.data(), out, 1000);
    EXPECT_EQ(buf[0][0], 0.5f);
    EXPECT_EQ(buf[1][0], 0.25f);
    EXPECT_EQ(buf[2][0], 0.375f);
    EXPECT_EQ(buf[3][0], 0.0f);
    EXPECT_EQ(buf[4][0], 0.0f);
    EXPECT_FLOAT_EQ(buf[4][480], float(-0.125 / std::sqrt(2.0)));
    EXPECT_EQ(buf[4][480], buf[5][480]);
    d.setSurroundDelayMs(99);  // held to the largest
    EXPECT_EQ(d.surroundDelayFrames(), 960);

    // Active: a rear source's first sound in the surrounds comes 15 ms late.
    s.active = true;
    s.surroundDelayMs = kDefaultSurroundDelayMs;
    std::vector<float> l(2000, 0.0f), r(2000, 0.0f);
    for (size_t i = 100; i < 2000; ++i) l[i] = -0.3f, r[i] = 0.3f;
    const Decoded rear = decode(l, r, s);
    size_t first = 0;
    while (first < 2000 && std::fabs(rear.out[4][first]) < 1e-6f) ++first;
    EXPECT_EQ(first, 100 + 720u);
    // The steering's attack: 2 ms after the onset the fronts hear nothing of it.
    for (size_t i = 200; i < 2000; ++i) ASSERT_LT(std::fabs(rear.out[0][i]) + std::fabs(rear.out[2][i]), 1e-4f) << i;
}

// Two decorrelated sources at once, a front left one and one 10 dB weaker at
// the rear, each parted out of the decode by the sum and difference of two runs
// (the second with the rear source inverted, which the steering sees alike).
TEST(MatrixDecoder, TwoSourcesAtOnceComeOutWhereTheyBelong) {
    std::vector<float> al, ar, bl, br;
    source(1, 0, 96000, al, ar, 21);
    source(-kH, kH, 96000, bl, br, 22, 0.3 * std::pow(10.0, -10 / 20.0));
    DecoderSettings s;
    s.speakers = layoutCalled("4.0").speakers;
    std::vector<float> pl(al.size()), pr(al.size()), ml(al.size()), mr(al.size());
    for (size_t i = 0; i < al.size(); ++i) pl[i] = al[i] + bl[i], pr[i] = ar[i] + br[i], ml[i] = al[i] - bl[i], mr[i] = ar[i] - br[i];
    const Decoded plus = decode(pl, pr, s), minus = decode(ml, mr, s);
    Decoded a, b;
    for (size_t k = 0; k < 4; ++k) {
        a.out.emplace_back(al.size()), b.out.emplace_back(al.size());
        for (size_t i = 0; i < al.size(); ++i)
            a.out[k][i] = (plus.out[k][i] + minus.out[k][i]) / 2, b.out[k][i] = (plus.out[k][i] - minus.out[k][i]) / 2;
    }
    const size_t settle = 9600;
    for (int32_t k : {1, 2, 3}) EXPECT_GT(a.levelDb(0, settle) - a.levelDb(k, settle), 20) << "A into output " << k;
    for (int32_t k : {0, 1, 2}) EXPECT_GT(b.levelDb(3, settle) - b.levelDb(k, settle), 10) << "B into output " << k;
}

// A source that jumps from the left to the right is followed within 20 ms.
TEST(MatrixDecoder, FollowsAJumpWithin20Ms) {
    std::vector<float> lt, rt;
    source(1, 0, 48000, lt, rt, 31);
    for (size_t i = 24000; i < lt.size(); ++i) std::swap(lt[i], rt[i]);
    DecoderSettings s;
    s.speakers = layoutCalled("4.0").speakers;
    const Decoded d = decode(lt, rt, s);
    auto levelDb = [&](int32_t k, size_t from, size_t n) {
        double e = 0;
        for (size_t i = from; i < from + n; ++i) e += double(d.out[size_t(k)][i]) * d.out[size_t(k)][i];
        return 10 * std::log10(e / double(n) + 1e-30);
    };
    // From 20 ms after the jump on, every millisecond: the left 30 dB under the right.
    for (size_t at = 24000 + 960; at + 48 <= 48000; at += 48)
        ASSERT_GT(levelDb(1, at, 48) - levelDb(0, at, 48), 30) << (at - 24000) / 48.0 << " ms after the jump";
}

// The decoder's output pinned bit for bit: a seeded programme through every
// layout, active (at several band counts and rates) and passive, in seeded
// call sizes. The decoder's designs and steering use the C maths library,
// whose last bit is not promised from one library to another; the native,
// Windows and WebAssembly builds give these same bits, so the pin holds all
// three (a failure in one build alone, after a toolchain update, is its
// library's, not the decoder's).
TEST(MatrixDecoder, SeededProgrammeKeepsItsBits) {
    struct Case {
        const char* name;
        SpeakerLayout layout;
        bool active;
        int32_t bands;
        double rateHz, delayMs;
        uint64_t hash;
    };
    const Case kCases[] = {
        {"4.0 active", layoutCalled("4.0").speakers, true, 4, 48000, 15, 0x2a11a2414dafc6bf},
        {"5.0 active", layoutCalled("5.0").speakers, true, 4, 48000, 15, 0x992edfc83f695934},
        {"5.1 active", layoutCalled("5.1").speakers, true, 4, 48000, 15, 0x26173e0658bca134},
        {"7.1 active", layoutCalled("7.1").speakers, true, 4, 48000, 15, 0x6527a43ebfb6a2ac},
        {"5.1 one band", layoutCalled("5.1").speakers, true, 1, 48000, 15, 0xd884edc93d5ef488},
        {"5.1 six bands 44.1 kHz", layoutCalled("5.1").speakers, true, 6, 44100, 20, 0xe64b59e89bfd4969},
        {"7.1 96 kHz no delay", layoutCalled("7.1").speakers, true, 3, 96000, 0, 0x45e06ae95d003833},
        {"4.0 8 kHz", layoutCalled("4.0").speakers, true, 4, 8000, 15, 0xdb792b53b74a59ee},
        {"4.0 passive", layoutCalled("4.0").speakers, false, 4, 48000, 15, 0x869448559965d84e},
        {"5.1 passive", layoutCalled("5.1").speakers, false, 4, 48000, 10, 0xf737287f184ffb09},
        {"7.1 passive", layoutCalled("7.1").speakers, false, 4, 48000, 15, 0xeb4ff1cfe6462151},
    };
    constexpr uint64_t kSeed = 25;
    constexpr size_t kFrames = 72000;
    const test::Programme p = test::seededProgramme(kSeed, kFrames);
    for (const Case& c : kCases) {
        DecoderSettings s;
        s.speakers = c.layout, s.active = c.active, s.bandCount = c.bands, s.surroundDelayMs = c.delayMs;
        MatrixDecoder d(c.rateHz, s);
        const std::vector<std::vector<float>> out = test::decodeInSeededCalls(d, p, kSeed);
        test::OutputHash h;
        for (const std::vector<float>& channel : out) h.add(channel.data(), channel.size());
        EXPECT_EQ(h.value, c.hash) << c.name << " (seed " << kSeed << "): 0x" << std::hex << h.value;
    }
}
