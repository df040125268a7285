// The clip half of the module's editor (corv_api.h): a WAV file read by the
// tool's reader, refused in the tool's words, and handed to the page as the
// host's frames (8 or 16-bit stereo) that the render and the waveform use.
#include <cstring>
#include <string>
#include <vector>

#include "core/host_record.h"
#include "editor/web/wasm/corv_api.h"
#include "editor/web/wasm/module_text.h"
#include "wav/sample_frames.h"
#include "wav/wav_file.h"

using namespace corv;

struct CorvClip {
    std::string problem;
    std::vector<uint8_t> frames;  // the host's frames: 8 or 16-bit stereo
    int32_t frameCount = 0;
    int32_t formatFlags = 0;
    int32_t rateHz = 0;
};

namespace {

// The host's clip of `in`: 8 and 16-bit as they are (a mono clip as the
// stereo clip of the same frames, as render encodes it); 24-bit and float
// clips, which the tool renders on float frames, as 16-bit frames for the
// preview and the layout (a float-frame clip's frames count as 16-bit stereo).
void toHostFrames(const WavFormat& in, const uint8_t* audio, size_t frames, CorvClip& c) {
    const bool eightBit = in.kind == WavSampleType::pcm && in.bitsPerSample == 8;
    const size_t sample = eightBit ? 1 : 2;
    c.formatFlags = kFormatStereo | (eightBit ? 0 : kFormat16Bit);
    c.frames.resize(frames * 2 * sample);
    const bool direct = in.kind == WavSampleType::pcm && (in.bitsPerSample == 8 || in.bitsPerSample == 16);
    if (direct && in.channels == 2) {
        std::memcpy(c.frames.data(), audio, c.frames.size());
        return;
    }
    if (direct) {  // mono: each sample twice
        for (size_t f = 0; f < frames; ++f)
            for (size_t ch = 0; ch < 2; ++ch) std::memcpy(&c.frames[(2 * f + ch) * sample], audio + f * sample, sample);
        return;
    }
    const SampleKind kind = in.kind == WavSampleType::floating ? SampleKind::float32 : SampleKind::pcm24;
    std::vector<float> v(frames * in.channels);
    samplesToFloats(kind, audio, v.size(), v.data());
    std::vector<float> stereo(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        stereo[2 * f] = v[f * in.channels];
        stereo[2 * f + 1] = v[f * in.channels + (in.channels == 2 ? 1 : 0)];
    }
    floatsToSamples(SampleKind::pcm16, stereo.data(), stereo.size(), c.frames.data());
}

}  // namespace

extern "C" {

CORV_EXPORT CorvClip* corv_clip_open(const uint8_t* bytes, int32_t length) {
    CorvClip* c = new CorvClip;
    MemorySource source(bytes, length > 0 ? size_t(length) : 0);
    WavHeader header;
    std::string problem = readWavHeader(source, header);
    if (problem.empty()) problem = clipRefusal(header.format);
    if (problem.empty()) {
        const uint64_t available = uint64_t(length) - source.position();
        const uint64_t dataBytes = header.lengthKnown && header.dataBytes < available ? header.dataBytes : available;
        const uint64_t frames = dataBytes / header.format.frameBytes();
        // The host record counts a clip's bytes in 32 bits.
        const uint64_t hostFrameBytes = header.format.bitsPerSample == 8 ? 2 : 4;
        if (frames * hostFrameBytes > uint64_t(INT32_MAX)) {
            problem = "longer than a host clip holds (2147483647 bytes of host audio)";
        } else {
            toHostFrames(header.format, bytes + source.position(), size_t(frames), *c);
            c->frameCount = int32_t(frames);
            c->rateHz = int32_t(header.format.sampleRateHz);
        }
    }
    c->problem = problem;
    return c;
}

CORV_EXPORT void corv_clip_free(CorvClip* c) { delete c; }

CORV_EXPORT const char* corv_clip_problem(CorvClip* c) { return c->problem.c_str(); }

CORV_EXPORT int32_t corv_clip_frames(CorvClip* c) { return c->frameCount; }

CORV_EXPORT int32_t corv_clip_format_flags(CorvClip* c) { return c->formatFlags; }

CORV_EXPORT int32_t corv_clip_rate(CorvClip* c) { return c->rateHz; }

CORV_EXPORT int32_t corv_clip_length_bytes(CorvClip* c) { return int32_t(c->frames.size()); }

CORV_EXPORT const uint8_t* corv_clip_audio(CorvClip* c) { return c->frames.data(); }

}  // extern "C"
