// The random cases the browser holds the WebAssembly module to: each a clip
// (its audio from a seed), the editor's controls and a pointer drag through the
// module's functions, OK, and a render in execute calls, with the hashes of the
// block OK wrote, of the rendered bytes and of the block after the render, as
// the native build of the same functions gives them. The browser runs each
// case through the same calls (tests/web/cases.mjs) and compares.
//
// Usage: web_cases COUNT > cases.json
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clip_format.h"
#include "core/settings_block.h"
#include "editor/web/wasm/corv_api.h"
#include "tests/support/seeded_random.h"

namespace {

using corv::test::Random;

// Two 32-bit hashes side by side, written alike in cases.mjs: FNV-1a, and a
// multiply-xor hash of the same bytes.
std::string hashOf(const uint8_t* p, size_t n) {
    uint32_t a = 2166136261u, b = 0x9747b28cu;
    for (size_t i = 0; i < n; ++i) {
        a = (a ^ p[i]) * 16777619u;
        b = (b ^ p[i]) * 0x5bd1e995u;
        b ^= b >> 15;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", a, b);
    return text;
}

// The clip's bytes from a seed (xorshift32, one step per byte); style 1 keeps
// 16-bit samples quiet (their high byte 0 or 0xFF).
std::vector<uint8_t> audioOf(uint32_t seed, int32_t style, size_t bytes) {
    std::vector<uint8_t> a(bytes);
    uint32_t x = seed;
    for (size_t i = 0; i < bytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        a[i] = style == 1 && (i & 1) ? ((x >> 8) & 1 ? 0xFF : 0x00) : uint8_t(x);
    }
    return a;
}

struct Case {
    int32_t rate, flags, frames, bufferBytes, startFrame;
    uint32_t audioSeed;
    int32_t audioStyle;
    int32_t levels[6];
    int32_t gang, bypass, limit, startMs, endMs, encoder, input;
    std::vector<int32_t> drag;  // x0, y0, x1, y1, ...: the press, then the moves
};

Case randomCase(Random& r) {
    constexpr int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 96000, 7919, 37800, 15000};
    Case c{};
    c.rate = kRates[r.below(12)];
    c.flags = corv::kFormatStereo | (r.chance(65) ? corv::kFormat16Bit : 0);
    c.frames = r.chance(8) ? r.below(60) : 500 + r.below(r.chance(20) ? 60000 : 20000);
    const int32_t frameSize = corv::frameBytes(int16_t(c.flags));
    switch (r.below(4)) {
        case 0: c.bufferBytes = 128 * frameSize; break;  // the preview's quanta
        case 1: c.bufferBytes = 1 + r.below(20000); break;
        default: c.bufferBytes = 16384; break;
    }
    c.startFrame = r.chance(15) && c.frames > 0 ? r.below(c.frames) : 0;
    c.audioSeed = r.next() | 1u;
    c.audioStyle = r.below(3) == 0 ? 1 : 0;
    for (int32_t& l : c.levels) l = r.chance(50) ? 172 : r.below(1001);
    c.gang = r.chance(20);
    c.bypass = r.chance(8);
    c.limit = r.chance(60) ? 0 : r.below(101);
    c.startMs = r.chance(60) ? 0 : r.below(1500);
    c.endMs = r.chance(60) ? 0 : r.below(1500);
    c.encoder = r.chance(35) ? 1 : 0;
    c.input = r.below(3);
    if (!r.chance(10)) {
        const int32_t n = 1 + r.below(r.chance(15) ? 3000 : 400);
        int32_t x = r.below(320) - 8, y = r.below(320) - 8;
        for (int32_t i = 0; i < n; ++i) {
            c.drag.push_back(x);
            c.drag.push_back(y);
            x += r.below(25) - 12;
            y += r.below(25) - 12;
        }
    }
    return c;
}

void printCase(const Case& c, bool last) {
    CorvEditor* e = corv_editor_new(c.frames * corv::frameBytes(int16_t(c.flags)), c.flags, c.rate);
    corv_editor_set_gang(e, c.gang);
    for (int32_t level = 0; level < 6; ++level) corv_editor_set_level(e, level, c.levels[level]);
    corv_editor_set_bypass(e, c.bypass);
    corv_editor_set_limit_percent(e, c.limit);
    corv_editor_set_delays(e, c.startMs, c.endMs);
    corv_editor_set_encoder(e, c.encoder);
    corv_editor_set_input(e, c.input);
    if (!c.drag.empty() && corv_editor_press(e, c.drag[0], c.drag[1]))
        for (size_t i = 2; i < c.drag.size(); i += 2) corv_editor_move(e, c.drag[i], c.drag[i + 1]);
    corv_editor_release(e);
    const uint8_t* block = corv_editor_commit(e);
    const std::string blockHash = hashOf(block, corv::kSettingsBlockBytes);

    const size_t frameSize = size_t(corv::frameBytes(int16_t(c.flags)));
    const std::vector<uint8_t> audio = audioOf(c.audioSeed, c.audioStyle, size_t(c.frames) * frameSize);
    CorvRender* render = corv_render_new(audio.data(), c.frames, c.flags, c.rate, block, c.bufferBytes, c.startFrame);
    std::vector<uint8_t> out;
    for (int32_t n; (n = corv_render_next(render)) > 0;)
        out.insert(out.end(), corv_render_output(render), corv_render_output(render) + size_t(n) * frameSize);
    const std::string outputHash = hashOf(out.data(), out.size());
    const std::string afterHash = hashOf(corv_render_block(render), corv::kSettingsBlockBytes);
    corv_render_free(render);
    corv_editor_free(e);

    std::printf("{\"rate\":%d,\"flags\":%d,\"frames\":%d,\"bufferBytes\":%d,\"startFrame\":%d,\"audioSeed\":%u,"
                "\"audioStyle\":%d,\"levels\":[%d,%d,%d,%d,%d,%d],\"gang\":%d,\"bypass\":%d,\"limit\":%d,"
                "\"startMs\":%d,\"endMs\":%d,\"encoder\":%d,\"input\":%d,\"drag\":[",
                c.rate, c.flags, c.frames, c.bufferBytes, c.startFrame, c.audioSeed, c.audioStyle, c.levels[0],
                c.levels[1], c.levels[2], c.levels[3], c.levels[4], c.levels[5], c.gang, c.bypass, c.limit, c.startMs,
                c.endMs, c.encoder, c.input);
    for (size_t i = 0; i < c.drag.size(); ++i) std::printf(i ? ",%d" : "%d", c.drag[i]);
    std::printf("],\"block\":\"%s\",\"output\":\"%s\",\"after\":\"%s\"}%s\n", blockHash.c_str(), outputHash.c_str(),
                afterHash.c_str(), last ? "" : ",");
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 240;
    std::printf("[\n");
    for (int i = 0; i < count; ++i) {
        Random r(uint64_t(i) + 1);
        printCase(randomCase(r), i + 1 == count);
    }
    std::printf("]\n");
    return 0;
}
