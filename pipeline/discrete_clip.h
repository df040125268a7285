#pragma once
// `corvantine render --layout 4.0|5.0|5.1|7.1`: the clip as a mono source moved
// along the block's path straight onto the speakers of a discrete layout
// (render/discrete_stream.h), streamed through the same reader, ring and
// writer as the Lt/Rt render. Each frame takes the position the Lt/Rt render
// gives it (the same walk, execute calls of the same size, the block's surround
// limit with the full encoder), the L, C, R and S levels as the front and
// surround levels; Lt, Rt, the encoder and the phase network have no part.
// The output keeps the input's sample format (wav/sample_frames.h's rules) in
// WAVE channel order with the layout's EXTENSIBLE mask.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/discrete_law.h"
#include "render/discrete_stream.h"
#include "render/path_walk.h"
#include "wav/sample_frames.h"
#include "wav/wav_file.h"

namespace corv {

class DiscreteFrameRender {
public:
    static constexpr uint32_t kFramesPerCall = 4096;

    // walkFlags: the clip format the Lt/Rt render walks the path for (its
    // execute calls' frames); bufferBytes as given to render. The LFE send is
    // s.lfe / s.lfeSendDb; the rest of s comes from the block.
    DiscreteFrameRender(const WavFormat& format, const uint8_t* block, int16_t walkFlags, int32_t bufferBytes,
                        const DiscreteLayout& layout, const DiscreteStreamSettings& send);
    // Empty, or why the clip cannot be rendered ("the LFE send needs ...").
    const std::string& problem() const { return problem_; }

    void render(const uint8_t* source, uint32_t count, uint8_t* dest);

    int32_t inputFrameBytes() const { return int32_t(size_t(channels_) * width_); }
    int32_t outputFrameBytes() const { return int32_t(size_t(layout_.channels) * width_); }
    WavFormat outputFormat() const;
    const uint8_t* block() const { return walk_.block(); }
    // Samples beyond full scale (clipped in the integer formats, kept in float).
    uint64_t overloads() const { return overloads_; }
    bool bypassed() const { return settings_.bypass; }

private:
    void bypass(const uint8_t* source, uint32_t count, uint8_t* dest) const;

    const DiscreteLayout& layout_;
    SampleKind kind_;
    int32_t channels_;
    size_t width_;
    int32_t rate_;
    DiscreteStreamSettings settings_;
    DiscreteStream stream_;
    ClipPathWalk walk_;
    std::string problem_;
    std::vector<float> in_, left_, right_, out_;
    std::vector<int16_t> xs_, ys_;
    uint64_t overloads_ = 0;
};

// "2.000 s of 24-bit 5.1 (FL FR FC LFE BL BR) at 48000 Hz" for the summary.
std::string describeDiscrete(const WavFormat& format, const DiscreteLayout& layout, uint64_t frames);

}  // namespace corv
