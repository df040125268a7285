// The fast render path against the reference: the same bytes in every frame
// and the same filter state in the block, for every FIR kernel the fast path
// can run (the SSE2 kernel included on a machine that would pick AVX2).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/x86/target.h"
#include "engine/coefficient_sets.h"
#include "engine/fast_encoder.h"
#include "engine/frame_run.h"
#include "render/render_buffer.h"
#include "core/settings_block.h"
#include "tests/support/float_bits.h"
#include "tests/support/seeded_random.h"

#if defined(CORV_X86)
#include <xmmintrin.h>
#endif

namespace corv {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr FastKernel kKernels[] = {FastKernel::portable, FastKernel::sse2, FastKernel::avx2, FastKernel::simd128};

const char* nameOf(FastKernel k) {
    switch (k) {
        case FastKernel::portable: return "portable";
        case FastKernel::sse2: return "sse2";
        case FastKernel::avx2: return "avx2";
        case FastKernel::simd128: return "simd128";
        case FastKernel::automatic: break;
    }
    return "automatic";
}

// The quick kernel every processor of this build has: the 2-lane one (SSE2 on
// x86, simd128 in WebAssembly).
fir::Kernel baselineQuickKernel() { return fir::quickLanes2; }

class FastPath : public ::testing::Test {};

// One test per kernel. A kernel this processor cannot run (AVX2 without the
// instructions) is reported skipped, not stood in for by another under its name.
class FastKernelTest : public FastPath, public ::testing::WithParamInterface<FastKernel> {
protected:
    void SetUp() override {
        if (activeFastKernel(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor cannot run the " << nameOf(GetParam()) << " kernel";
    }
};

// The kernels that have a quick FIR kernel of their own.
class QuickKernelTest : public FastKernelTest {};

using test::Random;

float anyFloat(Random& r) {
    return test::floatFromBits(r.next() ^ (r.next() << 16));
}

// A level gain: mostly ordinary, sometimes huge, tiny, negative, zero or odd.
float levelGain(Random& r) {
    switch (r.below(10)) {
        case 0: return 0.0f;
        case 1: return -r.uniform(0.0f, 2.0f);
        case 2: return r.uniform(100.0f, 1e6f);
        case 3: return r.chance(50) ? 1e-30f : 3e38f;  // beyond the quick kernels' range
        case 4: return r.uniform(0.0f, 1.0f) * 1e-20f;
        default: return r.uniform(0.0f, 2.0f);
    }
}

// A delay-line slot or all-pass state as a block may hold it.
float stateValue(Random& r) {
    switch (r.below(12)) {
        case 0: return 0.0f;
        case 1: return -0.0f;
        case 2: return 1e-40f;  // subnormal
        case 3: return anyFloat(r);  // NaN and infinities included
        default: return r.uniform(-1.5f, 1.5f);
    }
}

void fillAudio(Random& r, uint8_t* bytes, int32_t count) {
    const int32_t style = r.below(4);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t v = uint8_t(r.next() >> 7);
        if (style == 1) v = (i / 97) % 3 == 0 ? 0 : v;          // stretches of zero bytes
        if (style == 2) v = uint8_t(v & 0x03);                   // very quiet 16-bit audio
        bytes[i] = v;
    }
}

Bytes randomBlock(Random& r, int32_t rateHz) {
    Bytes b(kSettingsBlockBytes, 0);
    applyDefaults(b.data());
    checkLayout(b.data());
    set(b.data(), block::sampleRate, rateHz);
    set(b.data(), block::inputChannel, int16_t(r.below(4)));
    set(b.data(), block::surroundLimit, int16_t(r.below(300) - 20));
    set(b.data(), block::ringIndex, int16_t(r.below(31)));
    for (const F32Field& f : block::allPassState) set(b.data(), f, stateValue(r));
    for (const F32Field& f : block::gain) set(b.data(), f, r.chance(30) ? 1.0f : levelGain(r));
    const bool cleanHistory = r.chance(50);
    for (int32_t at = block::delayLineOffset(0); at < block::delayLineOffset(5); at += 4)
        storeF32(b.data() + at, cleanHistory ? r.uniform(-1.0f, 1.0f) : stateValue(r));
    // A path: strictly increasing times, positions partly outside the field.
    const int32_t points = r.below(40);
    int32_t time = r.below(300);
    for (int32_t i = 0; i < points; ++i) {
        setPathX(b.data(), i, int16_t(r.below(560) - 20));
        setPathY(b.data(), i, int16_t(r.below(300) - 20));
        time += 1 + r.below(r.chance(50) ? 20 : 2000);
        setPathTime(b.data(), i, time);
    }
    setPathX(b.data(), points, int16_t(r.below(512)));
    setPathY(b.data(), points, int16_t(r.below(256)));
    setPathTime(b.data(), points, 0);
    return b;
}

// Filter-state floats may hold NaN of another payload on the other path (NaN in
// the block's history or gains); every other byte must match exactly.
bool isStateFloat(int32_t at) {
    for (const F32Field& f : block::allPassState)
        if (at >= f.offsetBytes && at < f.offsetBytes + 4) return true;
    return at >= block::delayLineOffset(0) && at < block::delayLineOffset(5);
}

::testing::AssertionResult sameBlock(const Bytes& fast, const Bytes& reference) {
    for (int32_t at = 0; at < kSettingsBlockBytes; ++at) {
        if (isStateFloat(at)) {
            const bool same = std::memcmp(&fast[size_t(at)], &reference[size_t(at)], 4) == 0 ||
                              (std::isnan(loadF32(&fast[size_t(at)])) && std::isnan(loadF32(&reference[size_t(at)])));
            if (!same)
                return ::testing::AssertionFailure() << "state float at block offset " << at << ": fast "
                                                     << loadF32(&fast[size_t(at)]) << ", reference "
                                                     << loadF32(&reference[size_t(at)]);
            at += 3;
        } else if (fast[size_t(at)] != reference[size_t(at)]) {
            return ::testing::AssertionFailure() << "block byte " << at;
        }
    }
    return ::testing::AssertionSuccess();
}

int32_t firstDifference(const Bytes& a, const Bytes& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return int32_t(i);
    return -1;
}

struct Clip {
    int32_t rateHz;
    int16_t formatFlags;
};

// One buffer rendered in place through the reference path on one block and,
// with `kernel`, through the fast path on the other; the samples each clipped.
struct ClippedBoth {
    uint64_t reference, fast;
};
ClippedBoth renderBothPaths(FilterRecordView call, FastKernel kernel, Bytes& reference, Bytes& outReference,
                            Bytes& fast, Bytes& outFast) {
    ClippedBoth clipped;
    call.block = reference.data();
    call.source = call.dest = outReference.data();
    clipped.reference = renderBuffer(call, RenderPath::reference);
    call.block = fast.data();
    call.source = call.dest = outFast.data();
    clipped.fast = renderBuffer(call, RenderPath::fast, kernel);
    return clipped;
}

// One clip rendered buffer by buffer through both paths from the same block;
// the encoder mode may change between buffers. Returns the frames rendered and
// adds the samples clipped to `clipped`.
int64_t renderBothWays(uint64_t seed, FastKernel kernel, uint64_t& clipped) {
    Random r(seed);
    constexpr int32_t kRates[] = {11025, 12000, 22050, 16000, 44100, 48000, 32000, 8000, 15000, 30000, 96000};
    const Clip clip{kRates[r.below(11)], int16_t(kFormatStereo | (r.chance(60) ? kFormat16Bit : 0))};
    const int32_t frameSize = frameBytes(clip.formatFlags);
    Bytes reference = randomBlock(r, clip.rateHz);
    Bytes fast = reference;
    int16_t mode = int16_t(r.below(3));
    int32_t offsetBytes = r.below(1000) * frameSize;
    int64_t frames = 0;
    const int32_t buffers = 1 + r.below(6);
    for (int32_t n = 0; n < buffers; ++n) {
        if (r.chance(40)) mode = int16_t(r.below(3));  // 0 and 2 both run the full encoder
        set(reference.data(), block::encoderMode, mode);
        set(fast.data(), block::encoderMode, mode);
        const int32_t lengthFrames = r.chance(20) ? r.below(40) : r.below(3000);
        const int32_t lengthBytes = lengthFrames * frameSize + (r.chance(10) ? 1 : 0);
        Bytes source(static_cast<size_t>(lengthBytes));
        fillAudio(r, source.data(), lengthBytes);
        Bytes outReference = source, outFast = source;

        const FilterRecordView call =
            bufferCall(nullptr, nullptr, nullptr, offsetBytes, lengthBytes, {0, clip.formatFlags, clip.rateHz});
        const ClippedBoth counts = renderBothPaths(call, kernel, reference, outReference, fast, outFast);
        EXPECT_EQ(counts.fast, counts.reference) << "replay seed " << seed << " kernel " << nameOf(kernel)
                                                 << ": samples clipped in buffer " << n;
        clipped += counts.reference;

        const int32_t diff = firstDifference(outFast, outReference);
        EXPECT_EQ(diff, -1) << "replay seed " << seed << " kernel " << nameOf(kernel) << ": buffer " << n
                            << " (mode " << mode << ", rate " << clip.rateHz << ", flags " << clip.formatFlags
                            << ") differs at byte " << diff;
        EXPECT_TRUE(sameBlock(fast, reference))
            << "replay seed " << seed << " kernel " << nameOf(kernel) << ": after buffer " << n;
        if (diff != -1 || !sameBlock(fast, reference)) break;
        offsetBytes += lengthBytes;
        frames += lengthFrames;
    }
    return frames;
}

TEST_P(FastKernelTest, SameBytesAsTheReferenceOnRandomClips) {
    int64_t frames = 0;
    uint64_t clipped = 0;  // counted alike on both paths, buffer by buffer
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        frames += renderBothWays(seed, GetParam(), clipped);
        if (HasFailure()) return;
    }
    EXPECT_GT(frames, 500000);
    EXPECT_GT(clipped, 10000u) << "the random gains overload many buffers";
}

// Runs of frames through the encoder kernels themselves, below the render's
// float-mode guard: random positions, clips and encoder switches, the state
// carried from run to run in the block and the context as the render carries it.
void encodeBothWays(uint64_t seed, FastKernel kernel) {
    Random r(seed);
    constexpr int32_t kRates[] = {11025, 22050, 44100, 48000, 8000};
    const int32_t rateHz = kRates[r.below(5)];
    Bytes reference = randomBlock(r, rateHz);
    Bytes fast = reference;
    EncoderContext refCtx;
    refCtx.coefficients = &selectCoefficientSet(rateHz);
    refCtx.ringIndex = get(reference.data(), block::ringIndex);
    for (int32_t i = 0; i < 3; ++i) refCtx.allPassState[i] = get(reference.data(), block::allPassState[i]);
    for (int32_t i = 0; i < kLevelCount; ++i) refCtx.gain[i] = get(reference.data(), block::gain[i]);
    refCtx.block = reference.data();
    EncoderContext fastCtx = refCtx;
    fastCtx.block = fast.data();
    const bool sixteenBit = r.chance(60);
    for (int32_t n = 0; n < 4; ++n) {
        const bool simple = r.chance(40);
        const int32_t count = r.chance(20) ? r.below(40) : r.below(2000);
        Bytes frames(size_t(count) * (sixteenBit ? 4 : 2));
        fillAudio(r, frames.data(), int32_t(frames.size()));
        std::vector<int16_t> xs(size_t(count) + 1), ys(size_t(count) + 1);
        for (int32_t i = 0; i < count; ++i) {
            const bool hold = i > 0 && r.chance(95);
            xs[size_t(i)] = hold ? xs[size_t(i) - 1] : int16_t(r.below(512));
            ys[size_t(i)] = hold ? ys[size_t(i) - 1] : int16_t(r.below(256));
        }
        Bytes outReference = frames, outFast = frames;
        FrameRun run;
        run.count = count;
        run.sixteenBit = sixteenBit;
        run.inputChannel = int16_t(r.below(3));
        run.x = xs.data();
        run.y = ys.data();
        run.frames = outReference.data();
        (simple ? encodeSimpleRunReference : encodeFullRunReference)(run, refCtx);
        fastCtx.kernel = kernel;
        run.frames = outFast.data();
        (simple ? encodeSimpleRunFast : encodeFullRunFast)(run, fastCtx);
        const int32_t diff = firstDifference(outFast, outReference);
        ASSERT_EQ(diff, -1) << "replay seed " << seed << " kernel " << nameOf(kernel) << ": run " << n
                            << " differs at byte " << diff;
        ASSERT_TRUE(sameBlock(fast, reference)) << "replay seed " << seed << " kernel " << nameOf(kernel);
        ASSERT_EQ(fastCtx.ringIndex, refCtx.ringIndex);
        for (int32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(std::memcmp(&fastCtx.allPassState[i], &refCtx.allPassState[i], 4) == 0 ||
                        (std::isnan(fastCtx.allPassState[i]) && std::isnan(refCtx.allPassState[i])))
                << "replay seed " << seed << " all-pass state " << i;
    }
}

// The render keeps the default float mode, but the kernels follow whatever mode
// they are called in (another rounding, flush to zero), as the reference does:
// there the fast path may not use the quick kernels, whose rounding assumes the
// default mode.
TEST_P(FastKernelTest, MatchesTheReferenceInAnyFloatingPointMode) {
    struct Mode { const char* name; int rounding; bool flushToZero; };
    const Mode modes[] = {{"toward zero", FE_TOWARDZERO, false}, {"upward", FE_UPWARD, false},
                          {"downward", FE_DOWNWARD, false}, {"flush to zero", FE_TONEAREST, true}};
    for (const Mode& mode : modes) {
#if defined(CORV_X86)
        const unsigned savedCsr = _mm_getcsr();
        if (mode.flushToZero) _mm_setcsr(savedCsr | 0x8040);  // flush to zero, denormals are zero
#else
        if (mode.flushToZero) continue;
#endif
        const int savedRounding = std::fegetround();
        std::fesetround(mode.rounding);
        for (uint64_t seed = 1000; seed < 1040 && !HasFailure(); ++seed) encodeBothWays(seed, GetParam());
        std::fesetround(savedRounding);
#if defined(CORV_X86)
        _mm_setcsr(savedCsr);
#endif
        ASSERT_FALSE(HasFailure()) << mode.name;
    }
}

// The same runs in the default mode, where the quick kernels run.
TEST_P(FastKernelTest, MatchesTheReferenceRunByRun) {
    for (uint64_t seed = 2000; seed < 2040 && !HasFailure(); ++seed) encodeBothWays(seed, GetParam());
}

// The quick kernels round each tap sum inside double registers; they must give
// the bits of the float conversion after every tap wherever the fast path lets
// them run. Coarse values (few significant bits) make exact ties common.
TEST_P(QuickKernelTest, RoundsEveryTapSumAsTheFloatConversion) {
    // Only the kernels of this build exist: a quick kernel of another build is skipped.
    fir::Kernel quickKernel = nullptr;
#if defined(CORV_X86)
    if (GetParam() != FastKernel::simd128) quickKernel = GetParam() == FastKernel::avx2 ? fir::quickAvx2 : fir::quickLanes2;
#elif defined(__wasm_simd128__)
    if (GetParam() == FastKernel::simd128) quickKernel = fir::quickLanes2;
#endif
    if (!quickKernel) GTEST_SKIP() << "no such kernel in this build";
    Random r(77);
    constexpr int32_t kMaxCount = 200;
    std::vector<double> hist(30 + kMaxCount + fir::kChunkPad), quick(kMaxCount + fir::kChunkPad), canonical(kMaxCount);
    for (int32_t round = 0; round < 400; ++round) {
        const int32_t older = r.chance(50) ? 30 : 14;
        const int32_t count = 1 + r.below(kMaxCount);
        const bool coarse = r.chance(50);
        double taps[31];
        for (int32_t t = 0; t <= older; ++t) {
            taps[t] = coarse ? std::ldexp(double(r.below(255) - 127), -7 - r.below(7))
                             : double(float(r.uniform(-1.0f, 1.0f)));
            if (std::fabs(taps[t]) < 0x1p-14) taps[t] = 0x1p-14;
        }
        for (double& h : hist) {
            const int32_t e = r.chance(10) ? r.below(180) - 89 : r.below(20) - 10;
            h = coarse ? std::ldexp(double(r.below(2049) - 1024), e - 10)
                       : double(float(std::ldexp(double(r.uniform(-1.0f, 1.0f)), e)));
            if (h != 0 && std::fabs(h) < fir::kQuickLow) h = 0;
            if (r.chance(3)) h = 0;
        }
        quickKernel(hist.data(), taps, older, quick.data(), count, nullptr);
        fir::portable(hist.data(), taps, older, canonical.data(), count, nullptr);
        for (int32_t j = 0; j < count; ++j) {
            // Where the float rule gives -0 the quick kernels give +0; no byte
            // depends on the sign of a zero sum (NegativeZeroTapSumsLeaveTheSameBytes).
            const bool same = std::memcmp(&quick[size_t(j)], &canonical[size_t(j)], sizeof(double)) == 0 ||
                              (quick[size_t(j)] == 0 && canonical[size_t(j)] == 0);
            ASSERT_TRUE(same) << "round " << round << " frame " << j << ": "
                              << quick[size_t(j)] << " vs " << canonical[size_t(j)];
        }
    }
}

// A tap sum of -0 (every product -0: zero samples against taps of the other
// sign) comes out +0 from the quick kernels; no byte of the output or of the
// block may depend on it.
TEST_P(FastKernelTest, NegativeZeroTapSumsLeaveTheSameBytes) {
    const CoefficientSet& set44 = selectCoefficientSet(44100);
    const float* lineTaps[5] = {set44.lowTaps, set44.midTaps, set44.highTaps, set44.frontTaps, set44.frontTaps};
    Bytes initial(kSettingsBlockBytes, 0);
    applyDefaults(initial.data());
    checkLayout(initial.data());
    set(initial.data(), block::sampleRate, 44100);
    for (const F32Field& f : block::gain) set(initial.data(), f, -1.0f);  // silence gives -0 signals
    for (const F32Field& f : block::allPassState) set(initial.data(), f, -0.0f);
    // From ring index 0, slot k (and k + 31) meets tap k: give each the zero
    // whose product with its tap is -0.
    for (int32_t l = 0; l < 5; ++l)
        for (int32_t slot = 1; slot < 62; ++slot) {
            const int32_t tap = slot > 31 ? slot - 31 : slot % 31;
            storeF32(initial.data() + block::delayLineOffset(l) + 4 * slot, std::signbit(lineTaps[l][tap]) ? 0.0f : -0.0f);
        }

    // The case is real: the low band's first tap sum is -0 by the rule, +0 quick.
    double hist[30 + 1 + fir::kChunkPad] = {}, taps[31], canonical[1], quick[1 + fir::kChunkPad];
    for (int32_t m = 0; m < 30; ++m) hist[m] = loadF32(initial.data() + block::delayLineOffset(0) + 4 * (1 + m));
    hist[30] = -0.0;
    for (int32_t k = 0; k < 31; ++k) taps[k] = set44.lowTaps[k];
    fir::portable(hist, taps, 30, canonical, 1, nullptr);
    baselineQuickKernel()(hist, taps, 30, quick, 1, nullptr);
    ASSERT_TRUE(canonical[0] == 0 && std::signbit(canonical[0]));
    ASSERT_TRUE(quick[0] == 0 && !std::signbit(quick[0]));

    const FastKernel kernel = GetParam();
    for (int16_t mode : {int16_t(0), int16_t(1)}) {
        Bytes reference = initial;
        set(reference.data(), block::encoderMode, mode);
        Bytes fast = reference;
        Bytes outReference(4 * 40, 0), outFast(4 * 40, 0);  // forty silent 16-bit frames
        const FilterRecordView call = bufferCall(nullptr, nullptr, nullptr, 0, int32_t(outReference.size()),
                                                 {0, int16_t(kFormatStereo | kFormat16Bit), 44100});
        renderBothPaths(call, kernel, reference, outReference, fast, outFast);
        EXPECT_EQ(outFast, outReference) << nameOf(kernel) << " mode " << mode;
        EXPECT_TRUE(sameBlock(fast, reference)) << nameOf(kernel) << " mode " << mode;
    }
}

// A long clip pinned by a hash of every output byte and the final block, so that
// a change to both paths at once does not go unnoticed. Mode 0 runs the full
// encoder, mode 1 the simple one.
uint64_t longClipHash(RenderPath path, int16_t mode, FastKernel kernel = FastKernel::automatic) {
    auto hashOf = [](uint64_t h, const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;  // FNV-1a
        return h;
    };
    Random r(2024 + uint64_t(mode));
    Bytes b(kSettingsBlockBytes, 0);
    applyDefaults(b.data());
    checkLayout(b.data());
    set(b.data(), block::sampleRate, 44100);
    set(b.data(), block::encoderMode, mode);
    set(b.data(), block::inputChannel, int16_t(2));
    const float gains[kLevelCount] = {0.9f, 1.1f, 0.8f, 1.3f, 0.95f, 1.05f};
    for (int32_t i = 0; i < kLevelCount; ++i) set(b.data(), block::gain[i], gains[i]);
    for (int32_t i = 0; i < 200; ++i) {  // zigzags across the field, a point every 1000 frames
        setPathX(b.data(), i, int16_t(i * 37 % 512));
        setPathY(b.data(), i, int16_t(i * 13 % 256));
        setPathTime(b.data(), i, 1000 * (i + 1));
    }
    uint64_t h = 0xCBF29CE484222325ull;
    constexpr int32_t kFrames = 200000, kBufferFrames = 4410;
    Bytes audio(size_t(kBufferFrames) * 4);
    for (int32_t first = 0; first < kFrames; first += kBufferFrames) {
        for (int32_t i = 0; i < kBufferFrames; ++i) {
            // Two triangle waves and some noise, in integers only (no
            // library maths, whose last bits differ between platforms).
            const int32_t n = first + i;
            const int32_t tri = n % 100 < 50 ? n % 100 : 100 - n % 100;   // 441 Hz
            const int32_t tri2 = n % 36 < 18 ? n % 36 : 36 - n % 36;      // 1225 Hz
            const int16_t left = int16_t(tri * 480 - 12000 + r.below(2001) - 1000);
            const int16_t right = int16_t(tri2 * 1000 - 9000);
            storeI16(&audio[size_t(i) * 4], left);
            storeI16(&audio[size_t(i) * 4 + 2], right);
        }
        renderBuffer(bufferCall(b.data(), audio.data(), audio.data(), first * 4, int32_t(audio.size()),
                                {0, int16_t(kFormatStereo | kFormat16Bit), 44100}),
                     path, kernel);
        h = hashOf(h, audio.data(), audio.size());
    }
    return hashOf(h, b.data(), b.size());
}

constexpr uint64_t kLongClipHash[2] = {0x21F699208F63CE20ull, 0x9BAD81BA10B18A1Aull};

TEST_F(FastPath, LongClipKeepsItsHashOnTheReference) {
    for (int16_t mode : {int16_t(0), int16_t(1)})
        EXPECT_EQ(longClipHash(RenderPath::reference, mode), kLongClipHash[mode]) << "mode " << mode;
}

TEST_P(FastKernelTest, LongClipKeepsItsHash) {
    for (int16_t mode : {int16_t(0), int16_t(1)})
        EXPECT_EQ(longClipHash(RenderPath::fast, mode, GetParam()), kLongClipHash[mode]) << "mode " << mode;
}

std::string kernelName(const ::testing::TestParamInfo<FastKernel>& info) { return nameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(Kernels, FastKernelTest, ::testing::ValuesIn(kKernels), kernelName);
INSTANTIATE_TEST_SUITE_P(Kernels, QuickKernelTest, ::testing::Values(FastKernel::sse2, FastKernel::avx2, FastKernel::simd128),
                         kernelName);

}  // namespace
}  // namespace corv
