#pragma once
// A WAV input opened up to its audio ("-" is standard input), for the commands
// that stream it: the header read, the audio following on `source`.
#include <cstdio>
#include <memory>
#include <string>

#include "wav/sample_frames.h"
#include "wav/wav_file.h"

namespace corv {

struct WavInput {
    std::FILE* file = nullptr;
    std::unique_ptr<FileSource> source;  // at the first byte of the audio
    WavHeader header;

    WavInput() = default;
    WavInput(const WavInput&) = delete;
    WavInput& operator=(const WavInput&) = delete;
    ~WavInput();
};

// Opens `path` and reads its header. Returns "" or, for a file that cannot be
// opened or is no WAV, one line naming it.
std::string openWavInput(const std::string& path, WavInput& input);

// The input of analyze and decode: the two channels Lt and Rt of an encode, in
// any sample format the float frames take.
struct EncodeInput : WavInput {
    SampleKind kind = SampleKind::pcm16;
    int32_t rateHz = 0;

    size_t pairFrameBytes() const { return 2 * size_t(sampleBytes(kind)); }  // Lt and Rt
};

// `why` ends the line that refuses a clip of another channel count
// ("analyze reads the two channels ..."). Returns "" or that line.
std::string openEncodeInput(const std::string& path, const std::string& why, EncodeInput& input);

}  // namespace corv
