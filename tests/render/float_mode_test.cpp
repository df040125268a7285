// Both render entries give the bytes of the default float mode whatever mode
// the calling thread is in (another rounding, flush to zero and denormals as
// zero, as audio hosts set), and hand that mode back.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/x86/target.h"
#include "core/settings_block.h"
#include "render/discrete_stream.h"
#include "render/render_buffer.h"
#include "render/stream_render.h"

#if defined(CORV_X86)
#include <xmmintrin.h>
#endif

namespace corv {
namespace {

using Bytes = std::vector<uint8_t>;

struct ThreadMode {
    const char* name;
    int rounding;
    bool flushToZero;  // and denormals are zero
};
constexpr ThreadMode kDefault{"default", FE_TONEAREST, false};
constexpr ThreadMode kHostModes[] = {{"round down, flush to zero, denormals are zero", FE_DOWNWARD, true},
                                     {"toward zero", FE_TOWARDZERO, false},
                                     {"upward", FE_UPWARD, false}};

// Runs f in the thread mode and checks that the mode comes back unchanged.
template <typename F>
void inMode(const ThreadMode& mode, F f) {
#if defined(CORV_X86)
    const unsigned saved = _mm_getcsr();
    if (mode.flushToZero) _mm_setcsr(saved | 0x8040);
    std::fesetround(mode.rounding);
    const unsigned set = _mm_getcsr();
    f();
    EXPECT_EQ(_mm_getcsr(), set) << mode.name << ": the caller's mode is given back";
    _mm_setcsr(saved);
#else
    // No flush-to-zero control here, and a processor may round one way only
    // (WebAssembly): the render still runs, in the mode the thread could take.
    const int saved = std::fegetround();
    const bool rounds = std::fesetround(mode.rounding) == 0 && std::fegetround() == mode.rounding;
    f();
    if (rounds) EXPECT_EQ(std::fegetround(), mode.rounding) << mode.name << ": the caller's mode is given back";
    std::fesetround(saved);
#endif
}

Bytes renderBlockAndAudio(const ThreadMode& mode, int16_t encoderMode, RenderPath path) {
    Bytes b(kSettingsBlockBytes, 0);
    applyDefaults(b.data());
    checkLayout(b.data());
    set(b.data(), block::sampleRate, 44100);
    set(b.data(), block::encoderMode, encoderMode);
    setPathX(b.data(), 0, 300);
    setPathY(b.data(), 0, 200);
    const float gains[kLevelCount] = {0.9f, 1.1f, 0.8f, 1.3f, 0.95f, 1.05f};
    for (int32_t i = 0; i < kLevelCount; ++i) set(b.data(), block::gain[i], gains[i]);
    Bytes audio(4 * 3000);
    uint32_t seed = 99;
    for (uint8_t& v : audio) v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    inMode(mode, [&] {
        renderBuffer(bufferCall(b.data(), audio.data(), audio.data(), 0, int32_t(audio.size()),
                                {0, int16_t(kFormatStereo | kFormat16Bit), 44100}),
                     path);
    });
    audio.insert(audio.end(), b.begin(), b.end());
    return audio;
}

TEST(FloatMode, RenderBufferGivesTheDefaultModesBytes) {
    for (RenderPath path : {RenderPath::reference, RenderPath::fast})
        for (int16_t encoderMode : {int16_t(0), int16_t(1)}) {
            const Bytes expected = renderBlockAndAudio(kDefault, encoderMode, path);
            for (const ThreadMode& mode : kHostModes)
                EXPECT_EQ(renderBlockAndAudio(mode, encoderMode, path), expected)
                    << mode.name << ", encoder mode " << encoderMode;
        }
}

// Quiet float input with subnormal samples, which flush to zero would drop.
std::vector<float> streamBits(const ThreadMode& mode, bool simple, RenderPath path) {
    StreamEncoder e;
    EXPECT_TRUE(openStream(e, 48000));
    StreamSettings s;
    s.x = 100;
    s.y = 180;
    s.simple = simple;
    constexpr uint32_t kFrames = 2000;
    std::vector<float> left(kFrames), right(kFrames), lt(kFrames), rt(kFrames);
    uint32_t seed = 7;
    for (uint32_t i = 0; i < kFrames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float v = float(int32_t(seed >> 8) - (1 << 23)) * 0x1p-23f;
        left[i] = i % 3 == 0 ? v * 1e-39f : v * 0.5f;
        right[i] = i % 5 == 0 ? 1e-41f : -v * 0.25f;
    }
    inMode(mode, [&] { renderStream(e, s, left.data(), right.data(), lt.data(), rt.data(), kFrames, path); });
    lt.insert(lt.end(), rt.begin(), rt.end());
    return lt;
}

TEST(FloatMode, RenderStreamGivesTheDefaultModesBits) {
    for (RenderPath path : {RenderPath::reference, RenderPath::fast})
        for (bool simple : {false, true}) {
            const std::vector<float> expected = streamBits(kDefault, simple, path);
            for (const ThreadMode& mode : kHostModes) {
                const std::vector<float> got = streamBits(mode, simple, path);
                EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size() * sizeof(float)), 0)
                    << mode.name << (simple ? ", simple" : ", full");
            }
        }
}

// The discrete render: subnormal sources and an LFE send, in every host mode.
std::vector<float> discreteBits(const ThreadMode& mode) {
    DiscreteStreamSettings s;
    s.lfe = true;
    s.lfeSendDb = -3.0;
    DiscreteStream d;
    EXPECT_TRUE(d.open(discreteLayoutOf(layoutCalled("7.1").speakers), 48000, s));
    constexpr uint32_t kFrames = 2000;
    std::vector<float> left(kFrames), right(kFrames), out(kFrames * 8);
    std::vector<int16_t> xs(kFrames), ys(kFrames);
    uint32_t seed = 11;
    for (uint32_t i = 0; i < kFrames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float v = float(int32_t(seed >> 8) - (1 << 23)) * 0x1p-23f;
        left[i] = i % 3 == 0 ? v * 1e-39f : v * 0.5f;
        right[i] = -v * 0.25f;
        xs[i] = int16_t(i % 512);
        ys[i] = int16_t(i / 8 % 256);
    }
    float* outs[8];
    for (int c = 0; c < 8; ++c) outs[c] = out.data() + c;
    inMode(mode, [&] { d.render(s, left.data(), right.data(), xs.data(), ys.data(), kFrames, outs, 8); });
    return out;
}

TEST(FloatMode, RenderDiscreteGivesTheDefaultModesBits) {
    const std::vector<float> expected = discreteBits(kDefault);
    for (const ThreadMode& mode : kHostModes) {
        const std::vector<float> got = discreteBits(mode);
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), expected.size() * sizeof(float)), 0) << mode.name;
    }
}

}  // namespace
}  // namespace corv
