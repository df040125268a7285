#pragma once
// A clip as the module holds it (corv_api.h's CorvClip): read by the tool's
// WAV reader, with the route the tool's render takes for it.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/web/wasm/corv_api.h"
#include "wav/sample_frames.h"
#include "wav/wav_file.h"

struct CorvClip {
    std::string problem;
    std::vector<uint8_t> frames;  // the host's frames: 8 or 16-bit stereo (empty when direct)
    int32_t frameCount = 0;
    int32_t formatFlags = 0;
    int32_t rateHz = 0;
    int32_t lengthBytes = 0;      // of the host's frames
    int32_t dataOffset = 0;       // where the audio starts in the file
    bool direct = false;          // the file's audio is the host's frames as it is
    bool needsWhole = false;      // the header goes on past the bytes given

    // Read whole (corv_clip_open): the route of the tool's render.
    corv::WavFormat format;
    int32_t bits = 0;             // 8, 16, 24 or 32 (float)
    bool floatFrames = false;     // 24-bit, float, or stereo at 60 to 200 kHz
    corv::SampleKind kind = corv::SampleKind::pcm16;
    std::vector<uint8_t> samples; // the float frames' input: the data chunk's whole frames
};
