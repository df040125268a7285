#pragma once
// The WAV side of the float formats: a clip of any channel count in 8, 16 or
// 24-bit PCM or 32-bit float, with its channel mask when the file has one
// (WAVE_FORMAT_EXTENSIBLE), held in memory, and stereo outputs in any of those
// formats, through the tool's one WAV reader and header writer (wav/wav_file.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wav/sample_frames.h"

namespace corv {

struct MixClip {
    SampleKind kind = SampleKind::pcm16;
    int32_t channels = 0;
    int32_t sampleRateHz = 0;
    bool hasMask = false;   // an extensible fmt chunk with a mask other than 0
    uint32_t mask = 0;
    const uint8_t* data = nullptr;  // into the file's bytes: interleaved frames
    size_t frames = 0;

    size_t mixFrameBytes() const { return size_t(channels) * size_t(sampleBytes(kind)); }  // every channel
};

struct WavFormat;

// The sample kind of a WAV format: "" and `kind` set, or why it is not one.
std::string sampleKindOf(const WavFormat& format, SampleKind& kind);
// The sample kind of a format already checked to be one (16-bit otherwise).
SampleKind checkedSampleKind(const WavFormat& format);

// sampleKindOf, and a channel count and a rate the float frames can take.
std::string mixFormatProblem(const WavFormat& format, SampleKind& kind);

// Parses a whole WAV file held in `file` (which must outlive the clip). Returns
// "" or the problem in a few words.
std::string parseMixWav(const std::vector<uint8_t>& file, MixClip& clip);

}  // namespace corv
