#pragma once
// `corvantine render` for what the plug-in DLL's buffers cannot carry: 24-bit
// and 32-bit float clips, and any clip with the wideband network. The clip
// goes through the float frames of the stream entry along the block's path,
// each frame at the position the DLL's render would give it; the output keeps
// the input's sample format (wav/sample_frames.h states each format's rule).
// 8 and 16-bit clips with the classic network stay on the DLL's path and keep
// its bytes, except stereo clips at 60 to 200 kHz, which the DLL filters with
// the 44k set: the tool gives them the high-rate sets (unless --plugin).
// The frames stream through the same reader, ring and writer as the DLL's
// path (pipeline/stream_pipeline.h), FloatFrameRender being the stage between them.
#include <cstdint>
#include <string>
#include <vector>

#include "core/problem.h"
#include "core/settings_block.h"
#include "render/path_walk.h"
#include "render/stream_render.h"
#include "wav/sample_frames.h"
#include "wav/wav_file.h"

namespace corv {

// What each route takes, in one place:
//   the DLL's route (8 and 16-bit clips, classic network): every rate, as the
//     host; a rate of no class (below 10 kHz, 50-60 kHz, above 200 kHz, the
//     class bounds) is filtered with the 44.1 kHz set, as the DLL filters it;
//   the float frames (24-bit and float clips, the wideband network, stereo at
//     60-200 kHz), fold, decode, analyze and the plug-ins: the rates openStream
//     takes (kStreamRatesText), every other refused with streamRateRefusal().
std::string streamRateRefusal(int32_t rateHz);
// The note for the DLL's route at a rate of no class (empty for a rate with a set).
std::string hostRateNote(int32_t rateHz);

// Sets `floatFrames` when a clip of `format` (mono or stereo, of a supported
// sample format) must go through the float frames. What the DLL cannot render
// while `dllOption` (--plugin or --host-sets; null for none) asks for the DLL's
// bytes is refused, with one line naming the file. `widened`: a mono clip
// encoded as its stereo twin (not passed through), which takes the twin's route.
Problem routeToStream(const std::string& inPath, const WavFormat& format, PhaseNetwork network, const char* dllOption,
                      bool widened, bool& floatFrames);

// The clip along `block`'s path (its settings as they stand, the path rescaled
// to the clip's rate) as the walk of a 16-bit stereo clip of the same frames
// cut in execute calls of bufferBytes / 4 frames. render() takes the frames in
// order, at most kFramesPerCall at a time; the output is stereo in the input's
// sample format. A rate the encoder has no set for leaves problem() saying so,
// and the render is not to be used.
class FloatFrameRender {
public:
    static constexpr uint32_t kFramesPerCall = 4096;

    FloatFrameRender(const std::string& inPath, const WavFormat& format, const uint8_t* block, int32_t bufferBytes,
                     PhaseNetwork network);
    void render(const uint8_t* source, uint32_t count, uint8_t* dest);
    // Passes `count` frames without rendering them: the path walks on, the
    // filter history stays (a render that starts later in the clip).
    void skip(int64_t count);
    // The fast path's FIR kernel from here on (a benchmark pins one; the bytes
    // are the same with every kernel).
    void pinKernel(FastKernel kernel) { kernel_ = kernel; }
    const std::string& problem() const { return problem_; }
    // The output samples clipped so far (in float: beyond full scale, kept), and
    // the largest magnitude written, full scale 1.0.
    uint64_t clippedSamples() const { return clipped_; }
    float peak() const { return peak_; }

    int32_t inputFrameBytes() const { return int32_t(size_t(channels_) * width_); }
    int32_t outputFrameBytes() const { return int32_t(2 * width_); }
    WavFormat outputFormat() const;
    // The path as the render leaves it (the stream keeps its filter history itself).
    const uint8_t* block() const { return walk_.block(); }

private:
    void copyAsStereo(const uint8_t* source, uint32_t count, uint8_t* dest) const;

    std::string problem_;
    SampleKind kind_;
    int32_t channels_;
    int32_t rate_;
    size_t width_;
    StreamEncoder encoder_;
    StreamSettings settings_;
    ClipPathWalk walk_;
    std::vector<float> in_, left_, right_, lt_, rt_, pair_;
    std::vector<int16_t> xs_, ys_;
    uint64_t clipped_ = 0;
    float peak_ = 0;
    FastKernel kernel_ = FastKernel::automatic;
};

// "2.000 s of 24-bit stereo at 48000 Hz" for the summary.
std::string describeFrames(const WavFormat& format, uint64_t frames);

}  // namespace corv
