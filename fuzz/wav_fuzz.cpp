// Arbitrary bytes as a WAV file: the reader either refuses them with a reason
// or gives a clip that the plug-in can process, and a clip it accepts comes
// back unchanged through the writer and the reader again. The mix reader (any
// channel count, 24-bit and float too) likewise: its frames lie inside the
// file, and a clip with a layout folds and converts without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/fold_down.h"
#include "wav/speaker_layouts.h"
#include "wav/sample_frames.h"
#include "wav/wav_file.h"
#include "wav/wav_mix.h"

namespace {

void checkMixReader(const std::vector<uint8_t>& file) {
    using namespace corv;
    MixClip clip;
    if (!parseMixWav(file, clip).empty()) return;
    const uint8_t* end = file.data() + file.size();
    if (clip.channels < 1 || clip.data < file.data() || clip.frames * clip.mixFrameBytes() > size_t(end - clip.data))
        std::abort();
    const NamedLayout* layout = clip.hasMask ? layoutOfMask(clip.mask) : defaultLayout(clip.channels);
    const size_t frames = clip.frames < 64 ? clip.frames : 64;
    std::vector<float> in(frames * size_t(clip.channels));
    samplesToFloats(clip.kind, clip.data, in.size(), in.data());
    if (layout && layout->channels() == clip.channels && frames > 0) {  // no channel pointers into an empty buffer
        const FoldPlan plan = makeFoldPlan(layout->speakers, true, -3.0);
        std::vector<const float*> channels;
        for (int32_t c = 0; c < clip.channels; ++c) channels.push_back(in.data() + c);
        std::vector<float> l(frames), m(frames), r(frames), s(frames);
        foldFrames(plan, channels.data(), size_t(clip.channels), uint32_t(frames), l.data(), m.data(), r.data(), s.data());
    }
    // Any floats, NaN and infinities too, become samples of every width.
    std::vector<uint8_t> out(in.size() * 4);
    for (SampleKind k : {SampleKind::pcm8, SampleKind::pcm16, SampleKind::pcm24, SampleKind::float32})
        floatsToSamples(k, in.data(), in.size(), out.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corv;
    const std::vector<uint8_t> file(data, data + size);
    checkMixReader(file);
    WavClip clip;
    if (!parseWav(file, clip).empty()) return 0;

    const bool supported = (clip.channels == 1 || clip.channels == 2) &&
                           (clip.bitsPerSample == 8 || clip.bitsPerSample == 16);
    if (!supported || clip.data.size() > size) std::abort();

    WavClip again;
    if (!parseWav(encodeWav(clip), again).empty()) std::abort();
    if (again.channels != clip.channels || again.bitsPerSample != clip.bitsPerSample ||
        again.sampleRateHz != clip.sampleRateHz || again.data != clip.data)
        std::abort();
    return 0;
}
