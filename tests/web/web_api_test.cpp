// The browser editor's module through its C functions, natively: a drag and
// the controls give the block the dialog's editor session gives for the same
// pointer points; a commit leaves the session open; the render in execute calls
// keeps the bytes of one long call and carries its history across new settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/clip_format.h"
#include "core/settings_block.h"
#include "editor/controls.h"
#include "editor/editor_session.h"
#include "editor/field_pointer.h"
#include "engine/limit_law.h"
#include "editor/web/wasm/corv_api.h"
#include "render/block_setup.h"
#include "render/render_buffer.h"
#include "tests/support/seeded_random.h"

using namespace corv;

namespace {

using Bytes = std::vector<uint8_t>;
using test::Random;

struct Drag {
    std::vector<PixelPoint> points;  // the press, then the moves
};

Drag randomDrag(Random& r) {
    Drag d;
    const int32_t n = 1 + r.below(r.chance(20) ? 2000 : 300);
    int32_t x = r.below(320) - 5, y = r.below(320) - 5;
    for (int32_t i = 0; i < n; ++i) {
        d.points.push_back({int16_t(x), int16_t(y)});
        x += r.below(21) - 10;
        y += r.below(21) - 10;
    }
    return d;
}

struct Controls {
    int32_t level[kLevelCount];
    bool gang, bypass;
    int32_t limitPercent, startMs, endMs, encoder, input;
};

Controls randomControls(Random& r) {
    Controls c{};
    for (int32_t& l : c.level) l = r.chance(50) ? 172 : r.below(1001);
    c.gang = r.chance(30);
    c.bypass = r.chance(10);
    c.limitPercent = r.chance(50) ? 0 : r.below(101);
    c.startMs = r.chance(50) ? 0 : r.below(3000);
    c.endMs = r.chance(50) ? 0 : r.below(3000);
    c.encoder = r.below(2);
    c.input = r.below(3);
    return c;
}

Bytes apiBlock(const Controls& c, const Drag& d, const ClipFormat& clip) {
    CorvEditor* e = corv_editor_new(clip.clipLengthBytes, clip.formatFlags, clip.sampleRateHz);
    corv_editor_set_gang(e, c.gang);
    for (int32_t level = 0; level < kLevelCount; ++level) corv_editor_set_level(e, level, c.level[level]);
    corv_editor_set_bypass(e, c.bypass);
    corv_editor_set_limit_percent(e, c.limitPercent);
    corv_editor_set_delays(e, c.startMs, c.endMs);
    corv_editor_set_encoder(e, c.encoder);
    corv_editor_set_input(e, c.input);
    if (corv_editor_press(e, d.points[0].x, d.points[0].y))
        for (size_t i = 1; i < d.points.size(); ++i) corv_editor_move(e, d.points[i].x, d.points[i].y);
    corv_editor_release(e);
    const uint8_t* b = corv_editor_commit(e);
    Bytes out(b, b + kSettingsBlockBytes);
    corv_editor_free(e);
    return out;
}

// The same through the editor's own session, as the dialog drives it.
Bytes sessionBlock(const Controls& c, const Drag& d, const ClipFormat& clip) {
    Bytes b = newSettingsBlock(clip.formatFlags);
    Bytes points(kPointBufferBytes, 0);
    EditorState s;
    EditorSession session(s);
    session.open(b.data(), points.data());
    applyCommand(s, IDC_GANG, c.gang);
    for (int32_t level = 0; level < kLevelCount; ++level) moveLevelSlider(s, level, kScrollThumbPosition, c.level[level]);
    applyCommand(s, IDC_BYPASS, c.bypass);
    moveLimit(s, kScrollThumbPosition, limitPositionForPercent(c.limitPercent));
    s.encoderMode = int16_t(c.encoder);
    applyCommand(s, kInputLeftId + c.input, false);
    if (pressField(s, d.points[0].x, d.points[0].y).begun)
        for (size_t i = 1; i < d.points.size(); ++i) moveOnField(s, d.points[i].x, d.points[i].y);
    releaseField(s);
    session.commit(b.data(), c.startMs, c.endMs, clip);
    return b;
}

TEST(WebApi, DragAndControlsGiveTheSessionsBlock) {
    constexpr int32_t kRates[] = {11025, 22050, 44100, 48000, 32000, 96000};
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        Random r(seed);
        const int16_t flags = int16_t(kFormatStereo | (r.chance(70) ? kFormat16Bit : 0));
        const int32_t frames = r.chance(10) ? r.below(2000) : 2000 + r.below(400000);
        const ClipFormat clip{frames * frameBytes(flags), flags, kRates[r.below(6)]};
        const Controls c = randomControls(r);
        const Drag d = randomDrag(r);
        ASSERT_EQ(apiBlock(c, d, clip), sessionBlock(c, d, clip)) << "replay seed " << seed;
    }
}

TEST(WebApi, CommitLeavesTheSessionOpen) {
    CorvEditor* e = corv_editor_new(400000, kFormatStereo | kFormat16Bit, 44100);
    corv_editor_press(e, 30, 30);
    for (int32_t i = 0; i < 50; ++i) corv_editor_move(e, 30 + i, 30 + i);
    const Bytes first(corv_editor_commit(e), corv_editor_commit(e) + kSettingsBlockBytes);
    const Bytes again(corv_editor_commit(e), corv_editor_commit(e) + kSettingsBlockBytes);
    EXPECT_EQ(first, again);
    EXPECT_EQ(corv_editor_dragging(e), 1);
    for (int32_t i = 0; i < 50; ++i) corv_editor_move(e, 80 - i, 80);
    corv_editor_release(e);
    const uint8_t* b = corv_editor_commit(e);
    EXPECT_EQ(get(b, block::pointCount), 102);
    EXPECT_EQ(corv_editor_path_pixels(e), 102);
    EXPECT_EQ(corv_editor_path_pixel_data(e)[2 * 101], 31);  // the last move's pixel, x 31 of 30..
    corv_editor_free(e);
}

// Keyframes set, committed and opened again come back as they were set, and
// reading them leaves the stored path alone; a drawn path has none.
TEST(WebApi, StoredKeyframesComeBackAfterOpen) {
    const char* keys = "0s 0,0\n1.5s 511,0\n3s 255,255\n3s 100,100\n5s 100,100\n";
    CorvEditor* e = corv_editor_new(6 * 44100 * 4, kFormatStereo | kFormat16Bit, 44100);
    ASSERT_STREQ(corv_editor_set_keyframes(e, keys), "");
    const Bytes saved(corv_editor_commit(e), corv_editor_commit(e) + kSettingsBlockBytes);
    CorvEditor* reopened = corv_editor_new(6 * 44100 * 4, kFormatStereo | kFormat16Bit, 44100);
    ASSERT_STREQ(corv_editor_open(reopened, saved.data(), int32_t(saved.size())), "");
    EXPECT_STREQ(corv_editor_stored_keyframes(reopened), keys);
    EXPECT_EQ(corv_editor_stored_keyframes_exact(reopened), 1);
    EXPECT_EQ(corv_editor_has_keyframes(reopened), 0);
    EXPECT_EQ(Bytes(corv_editor_commit(reopened), corv_editor_commit(reopened) + kSettingsBlockBytes), saved);

    corv_editor_press(e, 30, 30);
    for (int32_t i = 0; i < 50; ++i) corv_editor_move(e, 30 + i, 30 + i);
    corv_editor_release(e);
    corv_editor_commit(e);
    EXPECT_STREQ(corv_editor_stored_keyframes(e), "");
    corv_editor_free(reopened);
    corv_editor_free(e);
}

TEST(WebApi, OpenRefusesWhatTheToolRefusesAndKeepsTheBlock) {
    CorvEditor* e = corv_editor_new(400000, kFormatStereo | kFormat16Bit, 44100);
    corv_editor_set_level(e, 0, 300);
    Bytes b = newSettingsBlock(kFormatStereo | kFormat16Bit);
    EXPECT_STREQ(corv_editor_open(e, b.data(), 100), "not a settings block (a block is 16384 bytes, this file has 100)");
    set(b.data(), block::layoutVersion, int16_t(7));
    EXPECT_STREQ(corv_editor_open(e, b.data(), kSettingsBlockBytes),
                 "not a settings block (its layout version is 7, a block has 10 or 11)");
    EXPECT_EQ(corv_editor_level(e, 0), 300);
    set(b.data(), block::layoutVersion, kLayoutVersion);
    set(b.data(), block::slider[0], int16_t(500));
    EXPECT_STREQ(corv_editor_open(e, b.data(), kSettingsBlockBytes), "");
    EXPECT_EQ(corv_editor_level(e, 0), 500);
    corv_editor_free(e);
}

// The clip's audio: every byte from the seed.
Bytes randomAudio(Random& r, size_t bytes) {
    Bytes a(bytes);
    for (uint8_t& v : a) v = uint8_t(r.next() >> 13);
    return a;
}

TEST(WebApi, RenderCallsKeepTheBytesOfOneCallAndTheHistoryAcrossNewSettings) {
    Random r(5);
    const int16_t flags = kFormatStereo | kFormat16Bit;
    const int32_t frames = 30000;
    const Bytes audio = randomAudio(r, size_t(frames) * 4);
    const Controls c = randomControls(r);
    Controls full = c;
    full.bypass = false;
    full.encoder = 0;
    const Bytes block = apiBlock(full, randomDrag(r), ClipFormat{frames * 4, flags, 44100});

    // One execute call over the whole clip.
    Bytes whole = audio, wholeBlock = block;
    renderBuffer(bufferCall(wholeBlock.data(), whole.data(), whole.data(), 0, frames * 4, {frames * 4, flags, 44100}));

    // 128-frame calls, the settings sent again every other call.
    CorvRender* render = corv_render_new(audio.data(), frames, flags, 44100, block.data(), 512, 0);
    Bytes out;
    for (int32_t n, calls = 0; (n = corv_render_next(render)) > 0; ++calls) {
        out.insert(out.end(), corv_render_output(render), corv_render_output(render) + 4 * n);
        EXPECT_EQ(corv_render_lt(render)[0], float(loadI16(corv_render_output(render))) / 32768.0f);
        if (calls % 2) corv_render_set_block(render, block.data());
    }
    EXPECT_EQ(out, whole);
    EXPECT_EQ(Bytes(corv_render_block(render), corv_render_block(render) + kSettingsBlockBytes), wholeBlock);
    corv_render_free(render);

    // The clip given call by call (as the preview feeds it), from a seek
    // into the middle and back to the start: the same bytes.
    for (const int32_t bufferBytes : {512, 4 * 1000, 16384}) {
        CorvRender* fed = corv_render_new_fed(frames, flags, 44100, block.data(), bufferBytes, frames / 3);
        corv_render_next(fed);  // what a seek leaves behind is history the reset drops
        corv_render_reset(fed, block.data(), 0);
        Bytes fedOut;
        for (int32_t n; true;) {
            const int32_t at = corv_render_frame(fed);
            const int32_t take = std::min(bufferBytes / 4, frames - at);
            if (take > 0) std::memcpy(corv_render_input(fed), audio.data() + 4 * size_t(at), 4 * size_t(take));
            if ((n = corv_render_next(fed)) <= 0) break;
            ASSERT_EQ(n, take);
            fedOut.insert(fedOut.end(), corv_render_output(fed), corv_render_output(fed) + 4 * n);
        }
        EXPECT_EQ(fedOut, whole) << bufferBytes;
        corv_render_free(fed);
    }
}

// A clip on the float frames (24-bit stereo) opened from its head and given
// frame by frame from the file renders the bytes of the clip read whole.
TEST(WebApi, AFloatFrameClipGivenCallByCallRendersAsReadWhole) {
    Random r(9);
    const int32_t frames = 20000, rate = 48000;
    Bytes wav;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { wav.push_back(uint8_t(v)); wav.push_back(uint8_t(v >> 8)); };
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    u32(36 + uint32_t(frames) * 6);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16), u16(1), u16(2), u32(uint32_t(rate)), u32(uint32_t(rate) * 6), u16(6), u16(24);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    u32(uint32_t(frames) * 6);
    const size_t dataAt = wav.size();
    for (int32_t i = 0; i < frames * 6; ++i) wav.push_back(uint8_t(r.below(256)));
    CorvClip* whole = corv_clip_open(wav.data(), int32_t(wav.size()));
    CorvClip* head = corv_clip_open_head(wav.data(), 64, double(wav.size()));
    ASSERT_EQ(corv_clip_float_frames(whole), 1);
    ASSERT_EQ(corv_clip_float_frames(head), 1);
    ASSERT_EQ(corv_clip_frame_bytes(head), 6);
    const Bytes block = newSettingsBlock(kFormatStereo | kFormat16Bit);
    CorvRender* held = corv_render_new_clip(whole, block.data(), 512, 777);
    CorvRender* fed = corv_render_new_clip_fed(head, block.data(), 512, 777);
    ASSERT_TRUE(held && fed);
    for (int32_t n; true;) {
        const int32_t at = corv_render_frame(fed);
        const int32_t take = std::min(128, frames - at);
        if (take > 0) std::memcpy(corv_render_input(fed), wav.data() + dataAt + 6 * size_t(at), 6 * size_t(take));
        n = corv_render_next(fed);
        ASSERT_EQ(n, corv_render_next(held));
        if (n <= 0) break;
        ASSERT_EQ(Bytes(corv_render_output(fed), corv_render_output(fed) + 6 * n),
                  Bytes(corv_render_output(held), corv_render_output(held) + 6 * n)) << "at frame " << at;
    }
    corv_render_free(held);
    corv_render_free(fed);
    corv_clip_free(whole);
    corv_clip_free(head);
}

}  // namespace
