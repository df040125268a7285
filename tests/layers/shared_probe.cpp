// A shared object with the render floor linked in, as a plug-in module links
// it: the libraries must be position-independent for this to link at all.
#include <cstdint>
#include <cstring>

#include "core/settings_block.h"
#include "render/render_buffer.h"

// Renders a fixed 16-bit stereo buffer along a new block and returns a hash of
// the bytes, so the loader can compare it with the same render linked in.
extern "C" __attribute__((visibility("default"))) uint32_t corvProbeRender() {
    static uint8_t block[corv::kSettingsBlockBytes];
    std::memset(block, 0, sizeof block);
    corv::applyDefaults(block);
    corv::checkLayout(block);
    uint8_t audio[4096];
    uint32_t seed = 7;
    for (uint8_t& v : audio) v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    corv::renderBuffer(corv::bufferCall(block, audio, audio, 0, sizeof audio,
                                        {sizeof audio, corv::kFormatStereo | corv::kFormat16Bit, 44100}));
    uint32_t hash = 2166136261u;
    for (uint8_t v : audio) hash = (hash ^ v) * 16777619u;
    return hash;
}
