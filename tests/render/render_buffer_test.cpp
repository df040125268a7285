#include "render/render_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/coefficient_sets.h"
#include "engine/frame_run.h"
#include "render/block_setup.h"
#include "core/byte_image.h"
#include "core/settings_block.h"
#include "tests/support/path_entries.h"

using namespace corv;

namespace {

constexpr int16_t kStereo16 = kFormatStereo | kFormat16Bit;
constexpr int16_t kStereo8 = kFormatStereo;
constexpr RenderPath kPaths[] = {RenderPath::reference, RenderPath::fast};

const char* nameOf(RenderPath p) { return p == RenderPath::fast ? "fast" : "reference"; }

using Bytes = std::vector<uint8_t>;

// A block as setup leaves a 16-bit stereo clip's, counting frames at rateHz.
Bytes newBlock(int32_t rateHz = 44100) {
    Bytes b = newSettingsBlock(kFormatStereo | kFormat16Bit);
    set(b.data(), block::sampleRate, rateHz);
    return b;
}

void writePath(Bytes& b, std::initializer_list<test::PathEntry> entries) { test::writePath(b.data(), entries); }

// Audio that exercises every sample bit: a fixed pseudo-random sequence.
Bytes noise(int32_t bytes, uint32_t seed) {
    Bytes a(static_cast<size_t>(bytes));
    for (uint8_t& v : a) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    return a;
}

// One execute call, in place in `audio`.
void render(Bytes& b, Bytes& audio, int32_t offsetBytes, int16_t flags, int32_t rateHz, RenderPath path,
            int32_t lengthBytes = -1) {
    renderBuffer(bufferCall(b.data(), audio.data(), audio.data(), offsetBytes,
                            lengthBytes < 0 ? int32_t(audio.size()) : lengthBytes, {0, flags, rateHz}),
                 path);
}

// The oracle: encodes `frames` of the clip with the reference kernel, frame F
// taking the position of entry entryOf(F), limited and clamped as the encoder
// mode asks, and stores the state back as the render frame does.
template <typename EntryOf>
void renderByRule(Bytes& b, uint8_t* frames, int32_t count, int32_t firstFrame, int16_t flags, int32_t rateHz,
                  EntryOf entryOf) {
    const bool simple = get(b.data(), block::encoderMode) == 1;
    std::vector<int16_t> xs(size_t(count) + 1), ys(size_t(count) + 1);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t e = entryOf(firstFrame + i);
        int32_t x = pathX(b.data(), e), y = pathY(b.data(), e);
        if (!simple) y = std::min<int32_t>(y, get(b.data(), block::surroundLimit));
        xs[size_t(i)] = int16_t(std::clamp(x, 0, 511));
        ys[size_t(i)] = int16_t(std::clamp(y, 0, 255));
    }
    FrameRun run;
    run.frames = frames;
    run.count = count;
    run.sixteenBit = (flags & kFormat16Bit) != 0;
    run.inputChannel = get(b.data(), block::inputChannel);
    run.x = xs.data();
    run.y = ys.data();
    EncoderContext ctx;
    ctx.coefficients = &selectCoefficientSet(rateHz);
    ctx.block = b.data();
    ctx.ringIndex = get(b.data(), block::ringIndex);
    for (int i = 0; i < 3; ++i) ctx.allPassState[i] = get(b.data(), block::allPassState[i]);
    for (int i = 0; i < kLevelCount; ++i) ctx.gain[i] = get(b.data(), block::gain[i]);
    if (simple) encodeSimpleRunReference(run, ctx);
    else encodeFullRunReference(run, ctx);
    set(b.data(), block::ringIndex, int16_t(ctx.ringIndex));
    if (!simple)
        for (int i = 0; i < 3; ++i) set(b.data(), block::allPassState[i], ctx.allPassState[i]);
}

// Frame F takes the first entry whose time is F or more; the terminating entry
// (time 0) holds to the end, and the walk goes no further than entry 1100.
int32_t firstEntryDueBy(const Bytes& b, int32_t frame) {
    int32_t e = 0;
    while (e < block::kPathEntryLimit && pathTime(b.data(), e) != 0 && pathTime(b.data(), e) < frame) ++e;
    return e;
}

int16_t sample16(const Bytes& audio, int32_t frame, int32_t channel) { return loadI16(&audio[size_t(4 * frame + 2 * channel)]); }

}  // namespace

// A single left sample of -1.0 through the front filter alone, heard in Lt.
TEST(RenderFrame, FrontImpulseGivesThePublishedLtSequence) {
    constexpr int16_t kLt[] = {684,   684,  -572, 516,  -278, 96,    257,   -536,  965,  -1291, 1732,
                               -2035, 2419, -2631, 2894, -2961, -29574, -2961, 2894, -2631, 2419, -2035,
                               1732,  -1291, 965,  -536, 257,  96,    -278,  516,  -572};
    for (RenderPath path : kPaths) {
        Bytes b = newBlock();
        const float gains[kLevelCount] = {1, 0, 0, 0, 1, 1};
        for (int i = 0; i < kLevelCount; ++i) set(b.data(), block::gain[i], gains[i]);
        Bytes audio(4 * 40, 0);
        storeI16(audio.data(), -32768);
        render(b, audio, 0, kStereo16, 44100, path);
        for (int32_t n = 0; n < 40; ++n) {
            EXPECT_EQ(sample16(audio, n, 0), n < 31 ? kLt[n] : 0) << nameOf(path) << " frame " << n;
            EXPECT_EQ(sample16(audio, n, 1), 0) << nameOf(path) << " frame " << n;
        }
    }
}

TEST(RenderFrame, SurroundImpulseFirstEightFrames) {
    constexpr int16_t kRt[] = {129, 189, 213, -56, 154, 755, 1268, 1266};
    for (RenderPath path : kPaths) {
        Bytes b = newBlock();
        const float gains[kLevelCount] = {0, 0, 0, 1, 1, 1};
        for (int i = 0; i < kLevelCount; ++i) set(b.data(), block::gain[i], gains[i]);
        writePath(b, {{255, 255, 0}});
        Bytes audio(4 * 64, 0);
        storeI16(audio.data(), -32768);
        render(b, audio, 0, kStereo16, 44100, path);
        for (int32_t n = 0; n < 8; ++n) {
            EXPECT_EQ(sample16(audio, n, 1), kRt[n]) << nameOf(path) << " frame " << n;
        }
        for (int32_t n = 0; n < 64; ++n)
            EXPECT_EQ(sample16(audio, n, 0), -sample16(audio, n, 1)) << nameOf(path) << " frame " << n;
    }
}

TEST(RenderFrame, StoredRingIndexFollowsTheFramesProcessed) {
    struct Case { int16_t mode, startRing; int32_t lengthBytes; int16_t expected; };
    constexpr Case kCases[] = {
        {0, 0, 4 * 35, 4},    // full encoder: (0 + 35) mod 31
        {0, 29, 4 * 3, 1},
        {1, 0, 4 * 35, 5},    // simple encoder: (0 + 35) mod 15
        {1, 20, 4 * 1, 0},    // left by the full encoder, used once, then wraps
        {0, 17, 3, 17},       // shorter than one frame: written back unchanged
        {0, 99, 4 * 35, 4},   // outside 0..30: starts from 0
        {1, -5, 4 * 35, 5},
    };
    for (RenderPath path : kPaths)
        for (const Case& c : kCases) {
            Bytes b = newBlock();
            set(b.data(), block::encoderMode, c.mode);
            set(b.data(), block::ringIndex, c.startRing);
            Bytes audio = noise(c.lengthBytes, 7);
            render(b, audio, 0, kStereo16, 44100, path);
            EXPECT_EQ(get(b.data(), block::ringIndex), c.expected)
                << nameOf(path) << " mode " << c.mode << " from " << c.startRing;
        }
}

// An index outside 0..30 renders exactly as one starting from 0.
TEST(RenderFrame, RingIndexOutOfRangeStartsFromZero) {
    for (RenderPath path : kPaths)
        for (int16_t mode : {0, 1}) {
            Bytes fromZero = newBlock(), fromBad = newBlock();
            for (Bytes* b : {&fromZero, &fromBad}) {
                set(b->data(), block::encoderMode, mode);
                writePath(*b, {{100, 200, 0}});
            }
            set(fromBad.data(), block::ringIndex, int16_t(-32768));
            Bytes a = noise(4 * 50, 3), c = a;
            render(fromZero, a, 0, kStereo16, 44100, path);
            render(fromBad, c, 0, kStereo16, 44100, path);
            EXPECT_EQ(a, c) << nameOf(path) << " mode " << mode;
            EXPECT_EQ(fromZero, fromBad) << nameOf(path) << " mode " << mode;
        }
}

// Every frame takes the first entry due at or after its clip frame number, the
// same whether the clip arrives as one buffer or split into buffers of any size.
TEST(RenderFrame, FramesTakeTheirPathEntryWhateverTheBufferSplit) {
    struct Split { const char* name; std::vector<int32_t> frames; };
    const Split kSplits[] = {
        {"one buffer", {700}},
        {"single frames then the rest", {1, 1, 1, 697}},
        {"odd sizes", {7, 13, 99, 101, 1, 3, 255, 221}},
        {"around the entry times", {2, 100, 1, 99, 100, 398}},
        {"runs of 256", {256, 257, 187}},
    };
    struct Format { int16_t flags; int32_t frameBytes; };
    constexpr Format kFormats[] = {{kStereo16, 4}, {kStereo8, 2}};
    constexpr int32_t kFirstFrame = 1000;  // the clip's audio starts 1000 frames in
    for (RenderPath path : kPaths)
        for (const Format& f : kFormats)
            for (int16_t mode : {0, 1})
                for (int pathKind = 0; pathKind < 2; ++pathKind) {
                    Bytes initial = newBlock();
                    set(initial.data(), block::encoderMode, mode);
                    set(initial.data(), block::inputChannel, int16_t(2));
                    set(initial.data(), block::surroundLimit, int16_t(180));
                    if (pathKind == 0) {
                        // Due at frames 1, 101, 201 (shifted by the clip's start), then the end.
                        writePath(initial, {{0, 0, kFirstFrame + 1}, {511, 40, kFirstFrame + 101},
                                            {255, 255, kFirstFrame + 201}, {600, -3, 0}});
                    } else {
                        // Strictly increasing times, some before the clip's first frame.
                        for (int32_t i = 0; i < 60; ++i) {
                            setPathX(initial.data(), i, int16_t(i * 37 % 530 - 9));
                            setPathY(initial.data(), i, int16_t(i * 53 % 270 - 7));
                            setPathTime(initial.data(), i, 900 + i * i * 3 + i);
                        }
                        setPathTime(initial.data(), 60, 0);
                    }
                    const Bytes source = noise(700 * f.frameBytes, 11);

                    Bytes expectedBlock = initial, expectedAudio = source;
                    renderByRule(expectedBlock, expectedAudio.data(), 700, kFirstFrame, f.flags, 44100,
                                 [&](int32_t frame) { return firstEntryDueBy(initial, frame); });

                    for (const Split& s : kSplits) {
                        Bytes b = initial, audio = source;
                        int32_t first = 0;
                        for (int32_t n : s.frames) {
                            Bytes piece(audio.begin() + first * f.frameBytes,
                                        audio.begin() + (first + n) * f.frameBytes);
                            render(b, piece, (kFirstFrame + first) * f.frameBytes, f.flags, 44100, path);
                            std::copy(piece.begin(), piece.end(), audio.begin() + first * f.frameBytes);
                            first += n;
                        }
                        ASSERT_EQ(first, 700);
                        const auto where = [&] {
                            return std::string(nameOf(path)) + " flags " + std::to_string(f.flags) + " mode " +
                                   std::to_string(mode) + " path " + std::to_string(pathKind) + " " + s.name;
                        };
                        EXPECT_EQ(audio, expectedAudio) << where();
                        EXPECT_EQ(b, expectedBlock) << where();
                    }
                }
}

// Entries stop being walked at entry 1100, even on a path with no end.
TEST(RenderFrame, PathWalkStopsAtEntry1100) {
    for (RenderPath path : kPaths) {
        Bytes b = newBlock();
        for (int32_t i = 0; i < 1180; ++i) {
            setPathX(b.data(), i, int16_t(i % 512));
            setPathY(b.data(), i, int16_t(i % 200));
            setPathTime(b.data(), i, 1 + i);
        }
        const Bytes initial = b;
        Bytes audio = noise(4 * 300, 5), expected = audio;
        Bytes expectedBlock = initial;
        renderByRule(expectedBlock, expected.data(), 300, 1050, kStereo16, 44100,
                     [](int32_t frame) { return std::min(frame - 1, 1100); });
        render(b, audio, 4 * 1050, kStereo16, 44100, path);
        EXPECT_EQ(audio, expected) << nameOf(path);
        EXPECT_EQ(b, expectedBlock) << nameOf(path);
    }
}

TEST(RescalePathTimes, ScalesTimesAndDelaysBetweenRateClasses) {
    struct Case {
        int32_t oldRate, newRate;
        int16_t startDelay, endDelay, pointCount;
        std::vector<int32_t> times, expected;  // entries 0.. after the rescale
        int16_t expectedStart, expectedEnd;
    };
    const Case kCases[] = {
        {44100, 22050, 40, -7, 4, {1, 2, 3, 1001, 77, 88}, {1, 1, 1, 500, 0, 88}, 20, -3},
        {22050, 48000, 40, 9, 3, {5, 10, 15, 20}, {10, 20, 30, 0}, 80, 18},
        {11025, 44100, 9000, 1, 2, {0x40000000, 3, 9}, {1, 12, 0}, int16_t(-29536), 4},  // low bits kept
        {44100, 11025, 3, 9, 1, {-8, 9}, {1, 0}, 0, 2},
        {44100, 48000, 40, 9, 3, {5, 10, 15, 20}, {5, 10, 15, 20}, 40, 9},    // same class
        {22050, 15000, 40, 9, 3, {5, 10, 15, 20}, {5, 10, 15, 20}, 40, 9},    // no class
        {30000, 11025, 40, 9, 3, {5, 10, 15, 20}, {5, 10, 15, 20}, 40, 9},
        {22050, 11025, 40, 9, -2, {5, 10}, {0, 10}, 20, 4},                  // none recorded
    };
    for (const Case& c : kCases) {
        Bytes b = newBlock(c.oldRate);
        set(b.data(), block::pathStartDelay, c.startDelay);
        set(b.data(), block::pathEndDelay, c.endDelay);
        set(b.data(), block::pointCount, c.pointCount);
        for (size_t i = 0; i < c.times.size(); ++i) setPathTime(b.data(), int32_t(i), c.times[i]);
        rescalePathTimes(b.data(), c.newRate);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(pathTime(b.data(), int32_t(i)), c.expected[i]) << c.oldRate << "->" << c.newRate << " entry " << i;
        EXPECT_EQ(get(b.data(), block::sampleRate), c.newRate);
        EXPECT_EQ(get(b.data(), block::pathStartDelay), c.expectedStart) << c.oldRate << "->" << c.newRate;
        EXPECT_EQ(get(b.data(), block::pathEndDelay), c.expectedEnd) << c.oldRate << "->" << c.newRate;
    }
}

TEST(RescalePathTimes, PointCountAbove1100IsCut) {
    Bytes b = newBlock(22050);
    set(b.data(), block::pointCount, int16_t(30000));
    for (int32_t i = 0; i < 1190; ++i) setPathTime(b.data(), i, 10 + i);  // as far as the block reaches
    rescalePathTimes(b.data(), 44100);
    EXPECT_EQ(pathTime(b.data(), 1099), 2 * (10 + 1099));
    EXPECT_EQ(pathTime(b.data(), 1100), 0);
    EXPECT_EQ(pathTime(b.data(), 1101), 10 + 1101);  // beyond the path: untouched
}

// The rescaled path is walked from entry 0, one entry per frame at most.
TEST(RenderFrame, RendersAlongTheRescaledPath) {
    for (RenderPath path : kPaths) {
        Bytes b = newBlock(44100);
        writePath(b, {{0, 0, 1}, {100, 30, 2}, {200, 60, 3}, {300, 90, 1001}, {400, 120, 1500}, {511, 250, 0}});
        set(b.data(), block::pointCount, int16_t(4));
        Bytes audio = noise(4 * 600, 9), expected = audio;
        Bytes expectedBlock = b;
        rescalePathTimes(expectedBlock.data(), 22050);
        renderByRule(expectedBlock, expected.data(), 600, 0, kStereo16, 22050, [](int32_t frame) {
            return frame <= 1 ? 0 : frame == 2 ? 1 : frame == 3 ? 2 : frame <= 500 ? 3 : 4;
        });
        render(b, audio, 0, kStereo16, 22050, path);
        EXPECT_EQ(pathTime(b.data(), 3), 500);
        EXPECT_EQ(pathTime(b.data(), 4), 0);
        EXPECT_EQ(get(b.data(), block::sampleRate), 22050);
        EXPECT_EQ(audio, expected) << nameOf(path);
        EXPECT_EQ(b, expectedBlock) << nameOf(path);
    }
}

// Rates on a class bound, or in no class, are filtered with the 44k set.
TEST(RenderFrame, RatesInNoClassUseTheFortyFourKSet) {
    for (int32_t rate : {15000, 30000, 8000, 96000}) {
        Bytes b = newBlock(rate), reference = newBlock(44100);
        writePath(b, {{50, 150, 0}});
        writePath(reference, {{50, 150, 0}});
        Bytes audio = noise(4 * 80, 2), expected = audio;
        render(b, audio, 0, kStereo16, rate, RenderPath::reference);
        render(reference, expected, 0, kStereo16, 44100, RenderPath::reference);
        EXPECT_EQ(audio, expected) << rate;
        EXPECT_EQ(get(b.data(), block::sampleRate), rate);
    }
}

// Bypass and mono buffers pass through: the filter history stays as it was,
// and only the rate change (if any) is recorded in the block.
TEST(RenderFrame, BypassAndMonoLeaveAudioAndStateUntouched) {
    struct Case { const char* name; int16_t bypass; int16_t flags; };
    constexpr Case kCases[] = {{"bypass 16-bit", 1, kStereo16}, {"bypass 8-bit", -3, kStereo8},
                               {"mono 16-bit", 0, kFormat16Bit}, {"mono 8-bit", 0, 0}};
    for (RenderPath path : kPaths)
        for (const Case& c : kCases)
            for (int16_t mode : {0, 1}) {
                Bytes b = noise(kSettingsBlockBytes, 21);  // arbitrary history everywhere
                set(b.data(), block::bypass, c.bypass);
                set(b.data(), block::encoderMode, mode);
                set(b.data(), block::sampleRate, 44100);
                set(b.data(), block::pointCount, int16_t(2));
                const Bytes before = b;
                const Bytes source = noise(4 * 100 + 1, 4);
                Bytes dest(source.size(), 0xAA);
                FilterRecordView call =
                    bufferCall(b.data(), source.data(), dest.data(), 0, int32_t(source.size()), {0, c.flags, 44100});
                renderBuffer(call, path);
                EXPECT_EQ(dest, source) << nameOf(path) << " " << c.name;
                EXPECT_EQ(b, before) << nameOf(path) << " " << c.name;

                call.sampleRate = 22050;  // a rate change is still rescaled
                renderBuffer(call, path);
                Bytes rescaled = before;
                rescalePathTimes(rescaled.data(), 22050);
                EXPECT_EQ(b, rescaled) << nameOf(path) << " " << c.name;
            }
}

// The destination is a copy of the source even when the two overlap, and a
// trailing partial frame keeps the copied bytes.
TEST(RenderFrame, CopiesOverlappingBuffersAndKeepsThePartialFrame) {
    Bytes b = newBlock();
    set(b.data(), block::bypass, int16_t(1));
    Bytes memory = noise(64, 8);
    const Bytes original = memory;
    const FilterRecordView call =
        bufferCall(b.data(), memory.data(), memory.data() + 6, 0, 40, {0, kStereo16, 44100});
    renderBuffer(call);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 40, memory.begin() + 6));

    Bytes processed = newBlock();
    Bytes audio = noise(4 * 10 + 3, 6);
    const Bytes source = audio;
    render(processed, audio, 0, kStereo16, 44100, RenderPath::reference);
    EXPECT_TRUE(std::equal(source.end() - 3, source.end(), audio.end() - 3));
    EXPECT_FALSE(std::equal(source.begin(), source.begin() + 40, audio.begin()));
}

// A missing block, missing buffers or a length of zero or less: copy what can be
// copied safely, process nothing.
TEST(RenderFrame, MissingBlockOrBuffersProcessNothing) {
    const Bytes source = noise(400, 1);
    {
        Bytes dest(400, 0);
        const FilterRecordView call = bufferCall(nullptr, source.data(), dest.data(), 0, 400, {0, kStereo16, 44100});
        renderBuffer(call);
        EXPECT_EQ(dest, source);
    }
    struct Case { const char* name; bool source, dest; int32_t length; };
    constexpr Case kCases[] = {{"no source", false, true, 400}, {"no destination", true, false, 400},
                               {"length 0", true, true, 0}, {"negative length", true, true, -400}};
    for (RenderPath path : kPaths)
        for (const Case& c : kCases) {
            Bytes b = newBlock();
            const Bytes before = b;
            Bytes dest(400, 0x55);
            const FilterRecordView call = bufferCall(b.data(), c.source ? source.data() : nullptr,
                                                     c.dest ? dest.data() : nullptr, 0, c.length, {0, kStereo16, 44100});
            renderBuffer(call, path);
            EXPECT_EQ(dest, Bytes(400, 0x55)) << c.name;
            EXPECT_EQ(b, before) << c.name;
        }
}
