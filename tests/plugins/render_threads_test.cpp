// Two hosts' buffers rendered at once on two threads, as two instances of the
// Windows plug-in in one host render them: each render counts the samples it
// clips for its own caller, and nothing in the engine is shared between them.
// It sits in this program because the thread-sanitizer stage of scripts/test
// builds this one, where a shared count would show as a data race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/settings_block.h"
#include "render/render_buffer.h"

namespace corv {
namespace {

// A loud clip through the full encoder with its levels at four times unity:
// most samples clip. 16-bit or 8-bit frames; returns the samples it clipped.
uint64_t renderLoudClip(bool sixteenBit, const std::atomic<bool>* start) {
    std::vector<uint8_t> block(kSettingsBlockBytes, 0);
    applyDefaults(block.data());
    set(block.data(), block::sampleRate, 44100);
    set(block.data(), block::inputChannel, int16_t(0));
    for (const F32Field& f : block::gain) set(block.data(), f, 4.0f);
    constexpr int32_t kBufferFrames = 2048, kBuffers = 40;
    const int32_t frameSize = sixteenBit ? 4 : 2;
    std::vector<uint8_t> audio(size_t(kBufferFrames) * size_t(frameSize));
    while (start && !start->load()) std::this_thread::yield();
    uint64_t clipped = 0;
    for (int32_t n = 0; n < kBuffers; ++n) {
        for (int32_t i = 0; i < kBufferFrames; ++i) {
            const bool high = (i / 25) % 2;  // an 882 Hz square, 3 dB under full scale
            if (sixteenBit) {
                storeI16(&audio[size_t(i) * 4], int16_t(high ? 23000 : -23000));
            } else {
                audio[size_t(i) * 2] = uint8_t(high ? 218 : 38);
            }
        }
        const int32_t bytes = int32_t(audio.size());
        const int16_t flags = int16_t(kFormatStereo | (sixteenBit ? kFormat16Bit : 0));
        clipped += renderBuffer(
            bufferCall(block.data(), audio.data(), audio.data(), n * bytes, bytes, {kBuffers * bytes, flags, 44100}));
    }
    return clipped;
}

TEST(RenderThreads, TwoRendersClippingAtOnceEachCountTheirOwn) {
    const uint64_t alone[2] = {renderLoudClip(true, nullptr), renderLoudClip(false, nullptr)};
    ASSERT_GT(alone[0], 10000u) << "the clip should overload";
    ASSERT_GT(alone[1], 10000u) << "the clip should overload";
    std::atomic<bool> start{false};
    uint64_t counts[2] = {};
    std::thread a([&] { counts[0] = renderLoudClip(true, &start); });
    std::thread b([&] { counts[1] = renderLoudClip(false, &start); });
    start = true;
    a.join();
    b.join();
    EXPECT_EQ(counts[0], alone[0]) << "16-bit";
    EXPECT_EQ(counts[1], alone[1]) << "8-bit";
}

}  // namespace
}  // namespace corv
