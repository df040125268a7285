/*
 * Renders a clip in its own sample format onto the speakers of a discrete layout. The constructor
 * merges the block's settings with the caller's send and opens the stream. Each render call then
 * walks the path for its frames, turns the samples into floats, lets the stream fill interleaved
 * speaker frames and converts those back; a bypassed clip is copied instead. The walk and the
 * overload count carry on between calls, so frames must arrive in clip order.
 */
#include "pipeline/discrete_clip.h"

#include <cstdio>
#include <cstring>

#include "wav/wav_mix.h"
#include "core/settings_block.h"

namespace corv {

// The layout is held by reference and must outlive this object. The work buffers are sized once
// for kFramesPerCall frames, the most one render call may pass.
DiscreteFrameRender::DiscreteFrameRender(const WavFormat& format, const uint8_t* block, int16_t walkFlags,
                                         int32_t bufferBytes, const DiscreteLayout& layout,
                                         const DiscreteStreamSettings& send)
    : layout_(layout),
      kind_(checkedSampleKind(format)),
      channels_(format.channels),
      width_(size_t(sampleBytes(kind_))),
      rate_(int32_t(format.sampleRateHz)),
      walk_(block, rate_, walkFlags, bufferBytes),
      in_(kFramesPerCall * size_t(channels_)),
      left_(kFramesPerCall),
      right_(kFramesPerCall),
      out_(kFramesPerCall * size_t(layout.channels)),
      xs_(kFramesPerCall),
      ys_(kFramesPerCall) {
    DiscreteStreamSettings& s = settings_;
    // Copied whole first so the LFE send survives; the block's values then overwrite their own
    // fields.
    s = send;
    s.inputChannel = kind_ == SampleKind::pcm8 ? 0 : get(block, block::inputChannel);  // as the DLL reads 8-bit
    s.bypass = get(block, block::bypass) != 0;
    s.levels.left = get(block, block::gain[kLevelL]);
    s.levels.centre = get(block, block::gain[kLevelC]);
    s.levels.right = get(block, block::gain[kLevelR]);
    s.levels.surround = get(block, block::gain[kLevelS]);
    // On failure the object still exists, so problem() has to be checked before rendering.
    if (!stream_.open(layout, rate_, s))
        problem_ = "the LFE send's low-pass needs a rate of " + std::to_string(kLfeMinRateHz) + " Hz or more, the clip is " +
                   std::to_string(rate_) + " Hz";
}

WavFormat DiscreteFrameRender::outputFormat() const {
    WavFormat f;
    f.kind = kind_ == SampleKind::float32 ? WavSampleType::floating : WavSampleType::pcm;
    f.extensible = true;
    f.channels = uint16_t(layout_.channels);
    f.bitsPerSample = uint16_t(8 * width_);
    f.channelMask = maskOf(layout_.speakers);
    f.sampleRateHz = uint32_t(rate_);
    return f;
}

// Bypassed, the clip's own samples go to FL and FR unchanged (a mono clip's
// one channel to both), as the DLL copies its buffer; the other speakers are
// silent.
void DiscreteFrameRender::bypass(const uint8_t* source, uint32_t n, uint8_t* dest) const {
    const size_t frameOut = size_t(layout_.channels) * width_;
    // 8-bit PCM is unsigned with its midpoint at 128; the other kinds are silent when every byte
    // is zero.
    const uint8_t silence = kind_ == SampleKind::pcm8 ? 128 : 0;
    std::memset(dest, silence, n * frameOut);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* in = source + i * size_t(channels_) * width_;
        std::memcpy(dest + i * frameOut, in, width_);
        // For mono 24-bit onto six speakers, frame 2 is read at byte 6 and written at bytes 36 and
        // 39.
        std::memcpy(dest + i * frameOut + width_, channels_ == 2 ? in + width_ : in, width_);
    }
}

void DiscreteFrameRender::render(const uint8_t* source, uint32_t n, uint8_t* dest) {
    // Walked before the bypass test, so the path advances either way.
    walk_.next(int32_t(n), xs_.data(), ys_.data());
    if (settings_.bypass) {
        bypass(source, n, dest);
        return;
    }
    const size_t channels = size_t(channels_);
    // Mono feeds both sides from in_ without a copy.
    const float* left = in_.data();
    const float* right = in_.data();
    if (channels == 1) {
        samplesToFloats(kind_, source, n, in_.data());
    } else {
        samplesToFloats(kind_, source, size_t(n) * channels, in_.data());
        for (uint32_t i = 0; i < n; ++i) left_[i] = in_[i * 2], right_[i] = in_[i * 2 + 1];
        left = left_.data();
        right = right_.data();
    }
    const size_t outChannels = size_t(layout_.channels);
    float* out[kMaxDiscreteChannels];
    // With six channels, speaker 3 of frame 2 lands at 3 + 2 * 6 = 15.
    for (size_t c = 0; c < outChannels; ++c) out[c] = out_.data() + c;
    stream_.render(settings_, left, right, xs_.data(), ys_.data(), n, out, outChannels);
    overloads_ += floatsToSamples(kind_, out_.data(), size_t(n) * outChannels, dest);
}

std::string describeDiscrete(const WavFormat& format, const DiscreteLayout& layout, uint64_t frames) {
    SampleKind kind = SampleKind::pcm16;
    sampleKindOf(format, kind);
    const std::string speakers = speakerNames(layout.speakers);
    const NamedLayout* named = layoutOfSpeakers(layout.speakers);
    char text[200];
    // Text beyond 199 characters is cut off, not overrun.
    std::snprintf(text, sizeof text, "%.3f s of %s %s (%s) at %u Hz", double(frames) / format.sampleRateHz,
                  sampleKindName(kind), named ? named->name : "?", speakers.c_str(), format.sampleRateHz);
    return text;
}

}  // namespace corv
