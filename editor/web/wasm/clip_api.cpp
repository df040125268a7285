// The clip half of the module's editor (corv_api.h): a WAV file read by the
// tool's reader, refused in the tool's words, and handed to the page as the
// host's frames (8 or 16-bit stereo) that the render and the waveform use.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/host_record.h"
#include "editor/web/wasm/corv_api.h"
#include "editor/web/wasm/module_text.h"
#include "editor/web/wasm/web_clip.h"
#include "pipeline/stream_clip.h"
#include "wav/sample_frames.h"
#include "wav/wav_file.h"

using namespace corv;


namespace {

// The first bytes of a file of `fileLength`: reads past them come back short
// and are noted, so a header that runs on past the prefix asks for the whole.
class PrefixSource : public ByteSource {
public:
    PrefixSource(const uint8_t* data, size_t have, uint64_t fileLength)
        : data_(data), have_(have), length_(fileLength) {}
    size_t read(uint8_t* p, size_t n) override {
        const uint64_t end = at_ + n;
        if (end > have_ && at_ < length_) beyond_ = true;
        const size_t take = at_ >= have_ ? 0 : size_t(std::min<uint64_t>(n, have_ - at_));
        if (take) std::memcpy(p, data_ + at_, take);
        at_ += take;
        return take;
    }
    int64_t size() const override { return int64_t(length_); }
    bool seek(uint64_t at) override {
        if (at > length_) return false;
        at_ = at;
        return true;
    }
    uint64_t position() const { return at_; }
    bool beyond() const { return beyond_; }

private:
    const uint8_t* data_;
    size_t have_;
    uint64_t length_;
    uint64_t at_ = 0;
    bool beyond_ = false;
};

bool isDirect(const WavFormat& f) {
    return f.kind == WavSampleType::pcm && f.channels == 2 && (f.bitsPerSample == 8 || f.bitsPerSample == 16);
}

// The header of a file (or of its first `have` bytes): the refusal, or where
// the audio lies and what the host's clip of it is.
void readHeader(const uint8_t* bytes, size_t have, uint64_t fileLength, CorvClip& c, WavHeader& header) {
    PrefixSource source(bytes, have, fileLength);
    std::string problem = readWavHeader(source, header);
    if (source.beyond()) {
        c.needsWhole = true;
        return;
    }
    if (problem.empty()) problem = clipRefusal(header.format);
    if (problem.empty()) {
        const uint64_t available = fileLength - source.position();
        const uint64_t dataBytes = header.lengthKnown && header.dataBytes < available ? header.dataBytes : available;
        const uint64_t frames = dataBytes / header.format.blockAlignBytes();
        // The host record counts a clip's bytes in 32 bits.
        const uint64_t hostFrameBytes = header.format.bitsPerSample == 8 ? 2 : 4;
        if (frames * hostFrameBytes > uint64_t(INT32_MAX)) {
            problem = "longer than a host clip holds (2147483647 bytes of host audio)";
        } else {
            c.frameCount = int32_t(frames);
            c.rateHz = int32_t(header.format.sampleRateHz);
            c.lengthBytes = int32_t(frames * hostFrameBytes);
            c.dataOffset = int32_t(source.position());
            c.direct = isDirect(header.format);
            c.formatFlags = kFormatStereo | (header.format.bitsPerSample == 8 ? 0 : kFormat16Bit);
        }
    }
    c.problem = problem;
}

// The host's clip of `in`: 8 and 16-bit as they are (a mono clip as the
// stereo clip of the same frames, as render encodes it); 24-bit and float
// clips, which the tool renders on float frames, as 16-bit frames for the
// preview and the layout (a float-frame clip's frames count as 16-bit stereo).
void toHostFrames(const WavFormat& in, const uint8_t* audio, size_t frames, CorvClip& c) {
    const bool eightBit = in.kind == WavSampleType::pcm && in.bitsPerSample == 8;
    const size_t sample = eightBit ? 1 : 2;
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

// How `corvantine render` takes the clip: what the DLL's buffers cannot carry
// (24-bit, float) and stereo clips at 60 to 200 kHz, which the tool encodes
// with the high-rate sets, go through the float frames, which keep the clip's
// own samples.
// The road the tool's render takes (a mono clip widened to its stereo twin, as
// the page plays it): the float frames or the host's.
bool throughFloatFrames(const WavFormat& f) {
    bool floatFrames = false;
    routeToStream(std::string(), f, PhaseNetwork::classic, nullptr, f.channels == 1, floatFrames);
    return floatFrames;
}

// The file's format and the road `render` takes for it, without its samples.
void keepFormat(const WavFormat& f, CorvClip& c) {
    c.format = f;
    c.bits = f.kind == WavSampleType::floating ? 32 : f.bitsPerSample;
    c.floatFrames = throughFloatFrames(f);
    c.kind = f.kind == WavSampleType::floating ? SampleKind::float32
             : f.bitsPerSample == 24          ? SampleKind::pcm24
             : f.bitsPerSample == 8           ? SampleKind::pcm8
                                              : SampleKind::pcm16;
}

void keepRoute(const WavFormat& f, const uint8_t* audio, CorvClip& c) {
    keepFormat(f, c);
    if (c.floatFrames) c.samples.assign(audio, audio + size_t(c.frameCount) * f.blockAlignBytes());
}

}  // namespace

extern "C" {

CORV_EXPORT int32_t corv_clip_float_frames(CorvClip* c) { return c->floatFrames ? 1 : 0; }
CORV_EXPORT int32_t corv_clip_bits(CorvClip* c) { return c->bits; }
CORV_EXPORT int32_t corv_clip_channels(CorvClip* c) { return c->format.channels; }
CORV_EXPORT int32_t corv_clip_frame_bytes(CorvClip* c) { return int32_t(c->format.blockAlignBytes()); }

CORV_EXPORT CorvClip* corv_clip_open(const uint8_t* bytes, int32_t length) {
    CorvClip* c = new CorvClip;
    WavHeader header;
    const size_t have = length > 0 ? size_t(length) : 0;
    readHeader(bytes, have, have, *c, header);
    if (c->problem.empty() && c->frameCount > 0) {
        toHostFrames(header.format, bytes + c->dataOffset, size_t(c->frameCount), *c);
        keepRoute(header.format, bytes + c->dataOffset, *c);
    }
    return c;
}

CORV_EXPORT CorvClip* corv_clip_open_head(const uint8_t* head, int32_t headLength, double fileLength) {
    CorvClip* c = new CorvClip;
    WavHeader header;
    readHeader(head, headLength > 0 ? size_t(headLength) : 0, fileLength > 0 ? uint64_t(fileLength) : 0, *c, header);
    // A clip the tool renders on the float frames (a stereo clip at a high
    // rate among them) is read whole, so the preview takes the same road.
    if (c->direct && throughFloatFrames(header.format)) c->direct = false;
    if (c->problem.empty() && !c->needsWhole) keepFormat(header.format, *c);  // its samples not read
    return c;
}

CORV_EXPORT int32_t corv_clip_needs_whole(CorvClip* c) { return c->needsWhole ? 1 : 0; }

CORV_EXPORT int32_t corv_clip_direct(CorvClip* c) { return c->direct ? 1 : 0; }

CORV_EXPORT int32_t corv_clip_data_offset(CorvClip* c) { return c->dataOffset; }

CORV_EXPORT void corv_clip_free(CorvClip* c) { delete c; }

CORV_EXPORT const char* corv_clip_problem(CorvClip* c) { return c->problem.c_str(); }

CORV_EXPORT int32_t corv_clip_frames(CorvClip* c) { return c->frameCount; }

CORV_EXPORT int32_t corv_clip_format_flags(CorvClip* c) { return c->formatFlags; }

CORV_EXPORT int32_t corv_clip_rate(CorvClip* c) { return c->rateHz; }

CORV_EXPORT int32_t corv_clip_length_bytes(CorvClip* c) { return c->lengthBytes; }

CORV_EXPORT const uint8_t* corv_clip_audio(CorvClip* c) { return c->frames.empty() ? nullptr : c->frames.data(); }

}  // extern "C"
