// The float stream entries: the 16-bit render's signal for x = s / 32768, the
// fast path's bits equal to the reference's on any material, settings and call
// sizes, bad samples that cannot poison the history, and the channel-signal
// entry equal to the panned one where the channels are the pan law's.
#include "render/stream_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "core/byte_image.h"
#include "core/settings_block.h"
#include "engine/fast_encoder.h"
#include "engine/level_gains.h"
#include "engine/pan_law.h"
#include "engine/sample_io.h"
#include "engine/strided_encoder.h"
#include "render/render_buffer.h"
#include "tests/support/seeded_random.h"

namespace corv {
namespace {

using Floats = std::vector<float>;

constexpr FastKernel kKernels[] = {FastKernel::portable, FastKernel::sse2, FastKernel::avx2, FastKernel::simd128};

class StreamRender : public ::testing::Test {};

using test::Random;

bool sameBits(const Floats& a, const Floats& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

int64_t firstDifference(const Floats& a, const Floats& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return int64_t(i);
    return -1;
}

StreamSettings randomSettings(Random& r) {
    StreamSettings s;
    s.x = int16_t(r.below(560) - 20);
    s.y = int16_t(r.below(300) - 20);
    s.inputChannel = int16_t(r.below(3));
    s.simple = r.chance(30);
    s.surroundLimit = int16_t(r.below(300) - 20);
    for (float& g : s.gain) g = r.chance(40) ? 1.0f : levelGain(r.below(kSliderMax + 1));
    return s;
}

// A sample as a host may hand it: mostly audio, sometimes quiet, subnormal,
// beyond full scale, huge, or not a number.
float hostSample(Random& r, int32_t style) {
    if (style == 0) return r.uniform(-1.0f, 1.0f);
    switch (r.below(40)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return r.chance(50) ? INFINITY : -INFINITY;
        case 2: return r.chance(50) ? 3e38f : -3.4e38f;
        case 3: return r.uniform(-1.0f, 1.0f) * 1e-40f;  // subnormal
        case 4: return r.uniform(-8.0f, 8.0f);
        case 5: return 0.0f;
        default: return r.uniform(-1.0f, 1.0f) * (style == 2 ? 1e-3f : 1.0f);
    }
}

// A float input x = s / 32768 gives the 16-bit render's signal: the float
// output after the 16-bit output rule is the 16-bit render's output, except
// where rounding Lt or Rt to float carried it across an integer step.
TEST_F(StreamRender, FloatFramesGiveThe16BitRendersSamples) {
    Random r(5);
    int64_t samples = 0, crossings = 0;
    for (int32_t round = 0; round < 24; ++round) {
        const int32_t rateHz = round % 3 == 0 ? 44100 : (round % 3 == 1 ? 48000 : 22050);
        StreamSettings s = randomSettings(r);
        s.x = int16_t(r.below(512));
        s.y = int16_t(r.below(256));
        s.surroundLimit = int16_t(r.below(256));
        s.simple = round % 2 == 1;
        constexpr int32_t kFrames = 6000;
        std::vector<uint8_t> audio(size_t(kFrames) * 4);
        Floats left(kFrames), right(kFrames), lt(kFrames), rt(kFrames);
        for (int32_t i = 0; i < kFrames; ++i) {
            const int16_t a = int16_t(r.next()), b = int16_t(r.below(2001) - 1000);
            storeI16(&audio[size_t(i) * 4], a);
            storeI16(&audio[size_t(i) * 4 + 2], b);
            left[size_t(i)] = float(a) / 32768.0f;
            right[size_t(i)] = float(b) / 32768.0f;
        }

        std::vector<uint8_t> b(kSettingsBlockBytes, 0);
        applyDefaults(b.data());
        checkLayout(b.data());
        set(b.data(), block::sampleRate, rateHz);
        set(b.data(), block::encoderMode, int16_t(s.simple ? 1 : 0));
        set(b.data(), block::inputChannel, s.inputChannel);
        set(b.data(), block::surroundLimit, s.surroundLimit);
        for (int32_t i = 0; i < kLevelCount; ++i) set(b.data(), block::gain[i], s.gain[i]);
        setPathX(b.data(), 0, s.x);
        setPathY(b.data(), 0, s.y);
        setPathTime(b.data(), 0, 0);  // one entry for the whole clip
        renderBuffer(bufferCall(b.data(), audio.data(), audio.data(), 0, int32_t(audio.size()),
                                {0, int16_t(kFormatStereo | kFormat16Bit), rateHz}));

        StreamEncoder e;
        ASSERT_TRUE(openStream(e, rateHz));
        for (int32_t first = 0; first < kFrames; first += 1000)
            renderStream(e, s, &left[size_t(first)], &right[size_t(first)], &lt[size_t(first)], &rt[size_t(first)],
                         1000);

        for (int32_t i = 0; i < kFrames; ++i) {
            for (int32_t c = 0; c < 2; ++c) {
                const double out = c == 0 ? lt[size_t(i)] : rt[size_t(i)];
                const int32_t fromFloat = truncateToRange(out * 32767.0, -32768, 32767);
                const int32_t rendered = loadI16(&audio[size_t(i) * 4 + size_t(2 * c)]);
                ++samples;
                if (fromFloat == rendered) continue;
                ++crossings;
                // The float lies on the integer step (the one of larger magnitude:
                // the rule truncates toward zero) or within its rounding of it.
                ASSERT_EQ(std::abs(fromFloat - rendered), 1) << "round " << round << " frame " << i;
                const double step = (std::abs(fromFloat) > std::abs(rendered) ? fromFloat : rendered) / 32767.0;
                ASSERT_LE(std::fabs(out - step), std::fabs(out) * 0x1p-23) << "round " << round << " frame " << i;
            }
        }
    }
    EXPECT_LE(crossings, samples / 1000) << crossings << " of " << samples << " samples crossed a step";
}

// The fast path and the reference over one long stream: settings changing
// between calls (the encoder too), calls of 1 to 3000 frames, separate and
// in-place buffers, host samples of every kind.
TEST_F(StreamRender, FastPathGivesTheReferencesBits) {
    for (FastKernel kernel : kKernels) {
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            Random r(seed);
            const int32_t rates[] = {44100, 48000, 11025, 22050, 32000};
            const int32_t rateHz = rates[r.below(5)];
            StreamEncoder reference, fast;
            ASSERT_TRUE(openStream(reference, rateHz));
            ASSERT_TRUE(openStream(fast, rateHz));
            StreamSettings s = randomSettings(r);
            const int32_t style = r.below(3);
            for (int32_t call = 0; call < 60; ++call) {
                if (r.chance(30)) s = randomSettings(r);
                const uint32_t n = r.chance(25) ? 1 : uint32_t(r.chance(50) ? r.below(40) : r.below(3000));
                Floats left(n + 1), right(n + 1);
                for (uint32_t i = 0; i < n; ++i) {
                    left[i] = hostSample(r, style);
                    right[i] = hostSample(r, style);
                }
                Floats refLt(n + 1), refRt(n + 1);
                renderStream(reference, s, left.data(), right.data(), refLt.data(), refRt.data(), n,
                             RenderPath::reference);
                Floats lt, rt;
                if (r.chance(50)) {  // in place: Lt over the left input, Rt over the right
                    lt = left;
                    rt = right;
                    renderStream(fast, s, lt.data(), rt.data(), lt.data(), rt.data(), n, RenderPath::fast, kernel);
                } else {
                    lt.assign(n + 1, 0.0f);
                    rt.assign(n + 1, 0.0f);
                    renderStream(fast, s, left.data(), right.data(), lt.data(), rt.data(), n, RenderPath::fast, kernel);
                }
                lt[n] = rt[n] = refLt[n] = refRt[n] = 0.0f;
                ASSERT_EQ(firstDifference(lt, refLt), -1) << "seed " << seed << " call " << call;
                ASSERT_EQ(firstDifference(rt, refRt), -1) << "seed " << seed << " call " << call;
                ASSERT_EQ(std::memcmp(fast.block, reference.block, sizeof fast.block), 0)
                    << "seed " << seed << " call " << call;
                ASSERT_EQ(fast.framesDone, reference.framesDone);
            }
        }
    }
}

// Non-finite samples enter as 0 and huge finite ones as the bound: the output
// is that of a stream fed those values, always finite, and the history comes
// back to silence after the burst.
TEST_F(StreamRender, BadSamplesCannotPoisonTheHistory) {
    for (bool simple : {false, true}) {
        StreamSettings s;
        s.x = 400;
        s.y = 200;
        s.simple = simple;
        for (float& g : s.gain) g = levelGain(0);  // +3.02 dB everywhere
        constexpr uint32_t kFrames = 12000;
        Floats bad(kFrames, 0.0f), mended(kFrames, 0.0f);
        for (uint32_t i = 0; i < 2000; ++i) {
            bad[i] = mended[i] = 0.5f * std::sin(float(i) * 0.05f);
        }
        const float burst[] = {NAN, INFINITY, -INFINITY, 3e38f, -3.4e38f, 1e30f, 2e6f, -2e6f};
        const float asAdmitted[] = {0, 0, 0, kStreamInputBound, -kStreamInputBound, kStreamInputBound,
                                    kStreamInputBound, -kStreamInputBound};
        for (uint32_t i = 2000; i < 2400; ++i) {
            bad[i] = burst[i % 8];
            mended[i] = asAdmitted[i % 8];
        }
        for (RenderPath path : {RenderPath::reference, RenderPath::fast}) {
            StreamEncoder e, m;
            ASSERT_TRUE(openStream(e, 48000));
            ASSERT_TRUE(openStream(m, 48000));
            Floats lt(kFrames), rt(kFrames), mLt(kFrames), mRt(kFrames);
            renderStream(e, s, bad.data(), bad.data(), lt.data(), rt.data(), kFrames, path);
            renderStream(m, s, mended.data(), mended.data(), mLt.data(), mRt.data(), kFrames, path);
            EXPECT_TRUE(sameBits(lt, mLt) && sameBits(rt, mRt)) << (simple ? "simple" : "full");
            for (uint32_t i = 0; i < kFrames; ++i)
                ASSERT_TRUE(std::isfinite(lt[i]) && std::isfinite(rt[i])) << "frame " << i;
            // Silence after the burst: the filters ring down to nothing.
            for (uint32_t i = kFrames - 1000; i < kFrames; ++i)
                ASSERT_LT(std::fabs(lt[i]) + std::fabs(rt[i]), 1e-6f) << "frame " << i;
            for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(get(e.block, block::allPassState[i])));
        }
    }
}

TEST_F(StreamRender, CountsFramesIn64Bits) {
    StreamEncoder e;
    ASSERT_TRUE(openStream(e, 44100));
    e.framesDone = 0xFFFFFFF0ull;  // past 27 hours at 44.1 kHz
    Floats in(100, 0.25f), lt(100), rt(100);
    renderStream(e, StreamSettings{}, in.data(), in.data(), lt.data(), rt.data(), 100);
    EXPECT_EQ(e.framesDone, 0xFFFFFFF0ull + 100);
    EXPECT_FALSE(openStream(e, 8000));  // no coefficient set for the rate
}

// A mix whose L, C, R, S are exactly the pan law's channel signals of a source
// gives the panned render's bits at 0 dB channel levels (the output levels
// apply to both alike), for both encoders, both paths and several positions;
// also where the encoder with its own history serves the stream (a high rate,
// the wideband network).
TEST_F(StreamRender, ChannelSignalsOfThePanLawGiveThePannedBits) {
    struct Position { int16_t x, y; };
    constexpr Position kPositions[] = {{0, 0}, {255, 0}, {511, 0}, {128, 90}, {400, 200}, {255, 255}, {60, 255}};
    Random r(31);
    constexpr uint32_t kFrames = 5000;
    Floats source(kFrames);
    for (float& v : source) v = r.uniform(-1.0f, 1.0f);
    struct Stream { int32_t rateHz; PhaseNetwork network; };
    constexpr Stream kStreams[] = {{44100, PhaseNetwork::classic}, {22050, PhaseNetwork::classic},
                                   {48000, PhaseNetwork::wideband}, {96000, PhaseNetwork::classic}};
    for (const Stream& stream : kStreams) {
        for (const Position& p : kPositions)
            for (bool simple : {false, true})
                for (RenderPath path : {RenderPath::reference, RenderPath::fast}) {
                    StreamSettings s;
                    s.x = p.x;
                    s.y = p.y;
                    s.simple = simple;
                    s.inputChannel = 0;
                    s.network = stream.network;
                    s.gain[kLevelLt] = levelGain(300);
                    s.gain[kLevelRt] = levelGain(40);
                    const PanGains g = computePanGains(p.x, p.y);
                    Floats L(kFrames), C(kFrames), R(kFrames), S(kFrames);
                    for (uint32_t i = 0; i < kFrames; ++i) {
                        L[i] = float(double(source[i]) * g.left);
                        C[i] = float(double(source[i]) * g.center);
                        R[i] = float(double(source[i]) * g.right);
                        S[i] = float(double(source[i]) * g.surround);
                    }
                    StreamEncoder panned, mix;
                    ASSERT_TRUE(openStream(panned, stream.rateHz));
                    ASSERT_TRUE(openStream(mix, stream.rateHz));
                    Floats lt(kFrames), rt(kFrames), mixLt(kFrames), mixRt(kFrames);
                    for (uint32_t first = 0; first < kFrames; first += 700) {
                        const uint32_t n = kFrames - first < 700 ? kFrames - first : 700;
                        renderStream(panned, s, &source[first], &source[first], &lt[first], &rt[first], n, path);
                        renderStreamChannels(mix, s, &L[first], &C[first], &R[first], &S[first], &mixLt[first],
                                             &mixRt[first], n, path);
                    }
                    EXPECT_TRUE(sameBits(lt, mixLt) && sameBits(rt, mixRt))
                        << stream.rateHz << " Hz " << p.x << "," << p.y << (simple ? " simple" : " full")
                        << (path == RenderPath::fast ? " fast" : " reference");
                    EXPECT_EQ(std::memcmp(panned.block, mix.block, sizeof mix.block), 0);
                }
    }
}

// The channel entry's own paths agree on any mix, levels and call sizes.
TEST_F(StreamRender, ChannelSignalsFastPathGivesTheReferencesBits) {
    for (FastKernel kernel : kKernels) {
        for (uint64_t seed = 100; seed < 106; ++seed) {
            Random r(seed);
            StreamEncoder reference, fast;
            ASSERT_TRUE(openStream(reference, 48000));
            ASSERT_TRUE(openStream(fast, 48000));
            for (int32_t call = 0; call < 40; ++call) {
                const StreamSettings s = randomSettings(r);
                const uint32_t n = r.chance(25) ? 1 : uint32_t(r.below(2500));
                const int32_t style = r.below(3);
                Floats ch[4];
                for (Floats& c : ch) {
                    c.resize(n + 1);
                    for (uint32_t i = 0; i < n; ++i) c[i] = hostSample(r, style);
                }
                Floats lt(n + 1), rt(n + 1), refLt(n + 1), refRt(n + 1);
                renderStreamChannels(reference, s, ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data(),
                                     refLt.data(), refRt.data(), n, RenderPath::reference);
                renderStreamChannels(fast, s, ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data(), lt.data(),
                                     rt.data(), n, RenderPath::fast, kernel);
                ASSERT_TRUE(sameBits(lt, refLt) && sameBits(rt, refRt)) << "seed " << seed << " call " << call;
                ASSERT_EQ(std::memcmp(fast.block, reference.block, sizeof fast.block), 0);
            }
        }
    }
}

}  // namespace
}  // namespace corv

namespace corv {
namespace {

// At the high rates the stream runs the block kernels phase by phase and the
// image filter on runs of frames: both paths, every kernel, give the bits of
// the frame-by-frame encoder with its own history (engine/strided_encoder.h),
// for both encoders and both networks, whatever the positions and call sizes.
TEST_F(StreamRender, HighRatesGiveTheFrameByFrameEncodersBits) {
    struct Case { int32_t rateHz; bool simple; PhaseNetwork network; };
    constexpr Case kCases[] = {{88200, false, PhaseNetwork::classic}, {120000, false, PhaseNetwork::classic},
                               {192000, false, PhaseNetwork::classic}, {96000, true, PhaseNetwork::classic},
                               {176400, true, PhaseNetwork::classic},  {96000, false, PhaseNetwork::wideband},
                               {192000, false, PhaseNetwork::wideband}};
    constexpr float kUnity[kLevelCount] = {1, 1, 1, 1, 1, 1};
    for (const Case& c : kCases) {
        for (int32_t variant = -1; variant < int32_t(std::size(kKernels)); ++variant) {  // -1: the reference
            const RenderPath path = variant < 0 ? RenderPath::reference : RenderPath::fast;
            const FastKernel kernel = variant < 0 ? FastKernel::automatic : kKernels[variant];
            Random r(uint64_t(c.rateHz) + c.simple);
            StreamDesign design;
            ASSERT_TRUE(designStream(c.rateHz, design));
            StreamEncoder stream;
            openStream(stream, design);
            StridedEncoder frames;
            frames.open(*design.coefficients, design.high.stride, design.high.image, &design.wide);
            StreamSettings s;
            s.simple = c.simple;
            s.network = c.network;
            s.inputChannel = 0;
            for (int32_t call = 0; call < 40; ++call) {
                s.x = int16_t(r.below(512));
                s.y = int16_t(r.below(256));
                for (float& g : s.gain) g = r.chance(50) ? 1.0f : levelGain(r.below(kSliderMax + 1));
                const uint32_t n = r.chance(25) ? uint32_t(r.below(5)) : uint32_t(r.below(3000));
                Floats in(n + 1), lt(n + 1), rt(n + 1);
                for (uint32_t i = 0; i < n; ++i) in[i] = hostSample(r, 1);
                renderStream(stream, s, in.data(), in.data(), lt.data(), rt.data(), n, path, kernel);
                const PanGains g = computePanGains(s.x, s.y);
                for (uint32_t i = 0; i < n; ++i) {
                    const float x = admitStreamSample(in[i]);
                    const EncodedPair want = c.simple ? frames.simpleFrame(panChannels(x, g, kUnity))
                                                      : frames.fullFrame(panChannels(x, g, s.gain), s.gain,
                                                                         c.network == PhaseNetwork::wideband);
                    ASSERT_EQ(lt[i], float(want.lt)) << c.rateHz << " Hz, call " << call << ", frame " << i;
                    ASSERT_EQ(rt[i], float(want.rt)) << c.rateHz << " Hz, call " << call << ", frame " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace corv
