#include "wav/wav_mix.h"

#include <cstring>

#include "core/byte_image.h"
#include "wav/wav_file.h"

namespace corv {

std::string sampleKindOf(const WavFormat& f, SampleKind& kind) {
    if (f.kind == WavSampleType::pcm && f.bitsPerSample == 8) kind = SampleKind::pcm8;
    else if (f.kind == WavSampleType::pcm && f.bitsPerSample == 16) kind = SampleKind::pcm16;
    else if (f.kind == WavSampleType::pcm && f.bitsPerSample == 24) kind = SampleKind::pcm24;
    else if (f.kind == WavSampleType::floating && f.bitsPerSample == 32) kind = SampleKind::float32;
    else
        return "unsupported format: " + std::to_string(f.bitsPerSample) + "-bit " +
               (f.kind == WavSampleType::floating ? "float" : "PCM") + " (supported: 8, 16 or 24-bit PCM, 32-bit float)";
    return {};
}

SampleKind checkedSampleKind(const WavFormat& format) {
    SampleKind kind = SampleKind::pcm16;
    sampleKindOf(format, kind);
    return kind;
}

std::string mixFormatProblem(const WavFormat& f, SampleKind& kind) {
    const std::string unsupported = sampleKindOf(f, kind);
    if (!unsupported.empty()) return unsupported;
    if (f.channels == 0) return "the fmt chunk says 0 channels";
    if (f.sampleRateHz == 0 || f.sampleRateHz > uint32_t(INT32_MAX))
        return "sample rate " + std::to_string(f.sampleRateHz) + " Hz is out of range";
    return {};
}

std::string parseMixWav(const std::vector<uint8_t>& file, MixClip& clip) {
    // The tool's one WAV reader, over the bytes in memory.
    MemorySource source(file.data(), file.size());
    WavHeader header;
    const std::string problem = readWavHeader(source, header);
    if (!problem.empty()) return problem;
    const WavFormat& f = header.format;
    const std::string unsupported = mixFormatProblem(f, clip.kind);
    if (!unsupported.empty()) return unsupported;
    clip.channels = f.channels;
    clip.sampleRateHz = int32_t(f.sampleRateHz);
    clip.hasMask = f.extensible && f.channelMask != 0;
    clip.mask = f.channelMask;
    clip.data = file.data() + source.position();
    // A stream of unknown length runs to the end of the bytes; a partial last frame is not audio.
    const size_t available = file.size() - source.position();
    const size_t bytes = header.lengthKnown && header.dataBytes < available ? size_t(header.dataBytes) : available;
    clip.frames = bytes / clip.mixFrameBytes();
    return {};
}

}  // namespace corv
