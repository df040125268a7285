#include "pipeline/stream_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/clip_format.h"
#include "engine/coefficient_sets.h"
#include "engine/high_rate_sets.h"
#include "wav/wav_mix.h"

namespace corv {

Problem routeToStream(const std::string& inPath, const WavFormat& format, PhaseNetwork network, const char* dllOption,
                      bool widened, bool& floatFrames) {
    SampleKind kind;
    const std::string problem = mixFormatProblem(format, kind);
    if (!problem.empty()) return Problem::input(inPath + ": " + problem);
    const bool dllFormat = kind == SampleKind::pcm8 || kind == SampleKind::pcm16;
    if (dllOption && !dllFormat)
        return Problem::input(inPath + ": " + dllOption + ": the plug-in DLL takes 8 or 16-bit PCM only, this clip is " +
                              sampleKindName(kind));
    if (dllOption && network == PhaseNetwork::wideband)
        return Problem::usage(std::string(dllOption) + " cannot render --network wideband: the DLL has only the classic network");
    // From 60 to 200 kHz the tool encodes a stereo clip, and a mono one widened
    // to its stereo twin, with the high-rate sets; the DLL (and so --plugin and
    // --host-sets) keeps filtering those rates with the 44k set.
    HighRateSet high;
    const bool encoded = format.channels == 2 || widened;
    const bool highRate = !dllOption && encoded && highRateSetFor(int32_t(format.sampleRateHz), high);
    floatFrames = !dllFormat || network == PhaseNetwork::wideband || highRate;
    return {};
}

std::string streamRateRefusal(int32_t rateHz) {
    return "no coefficient set for " + std::to_string(rateHz) + " Hz (this takes " + kStreamRatesText +
           "; only the 8 and 16-bit render takes every rate, as the DLL)";
}

std::string hostRateNote(int32_t rateHz) {
    HighRateSet high;
    if (rateClassOf(rateHz) != RateClass::none || highRateSetFor(rateHz, high)) return "";
    return "no coefficient set is made for " + std::to_string(rateHz) +
           " Hz: filtered with the 44.1 kHz set, as the DLL filters it (24-bit and float clips, fold and the "
           "plug-ins refuse this rate)";
}

std::string describeFrames(const WavFormat& format, uint64_t frames) {
    SampleKind kind = SampleKind::pcm16;
    sampleKindOf(format, kind);
    char text[160];
    std::snprintf(text, sizeof text, "%.3f s of %s %s at %u Hz", double(frames) / format.sampleRateHz,
                  sampleKindName(kind), format.channels == 2 ? "stereo" : "mono", format.sampleRateHz);
    return text;
}

// The walk cuts the clip as a 16-bit stereo clip of the same frames.
FloatFrameRender::FloatFrameRender(const std::string& inPath, const WavFormat& format, const uint8_t* block,
                                   int32_t bufferBytes, PhaseNetwork network)
    : kind_(checkedSampleKind(format)),
      channels_(format.channels),
      rate_(int32_t(format.sampleRateHz)),
      width_(size_t(sampleBytes(kind_))),
      walk_(block, rate_, int16_t(kFormatStereo | kFormat16Bit), bufferBytes),
      in_(kFramesPerCall * size_t(channels_)),
      left_(kFramesPerCall),
      right_(kFramesPerCall),
      lt_(kFramesPerCall),
      rt_(kFramesPerCall),
      pair_(2 * kFramesPerCall),
      xs_(kFramesPerCall),
      ys_(kFramesPerCall) {
    if (!openStream(encoder_, rate_)) {
        problem_ = inPath + ": " + streamRateRefusal(rate_);
        return;
    }
    StreamSettings& s = settings_;
    s.inputChannel = kind_ == SampleKind::pcm8 ? 0 : get(block, block::inputChannel);  // as the DLL reads 8-bit
    s.simple = get(block, block::encoderMode) == 1;
    s.bypass = get(block, block::bypass) != 0;
    s.surroundLimit = 255;  // the walk has applied the block's limit already
    for (int32_t k = 0; k < kLevelCount; ++k) s.gain[k] = get(block, block::gain[k]);
    s.network = network;
}

WavFormat FloatFrameRender::outputFormat() const {
    WavFormat f;
    f.kind = kind_ == SampleKind::float32 ? WavSampleType::floating : WavSampleType::pcm;
    f.channels = 2;
    f.bitsPerSample = uint16_t(8 * width_);
    f.sampleRateHz = uint32_t(rate_);
    // Wide samples go out in an extensible header, which names the pair FL FR.
    if (kind_ == SampleKind::pcm24 || kind_ == SampleKind::float32) f.channelMask = 0x3;
    return f;
}

// n frames of the clip as stereo samples in its own format: a mono clip's one
// channel twice.
void FloatFrameRender::copyAsStereo(const uint8_t* source, uint32_t n, uint8_t* dest) const {
    if (channels_ == 2) {
        std::memcpy(dest, source, size_t(n) * 2 * width_);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(dest + i * 2 * width_, source + i * width_, width_);
        std::memcpy(dest + i * 2 * width_ + width_, source + i * width_, width_);
    }
}

void FloatFrameRender::skip(int64_t count) {
    while (count > 0) {
        const int32_t n = int32_t(count < int64_t(kFramesPerCall) ? count : int64_t(kFramesPerCall));
        walk_.next(n, xs_.data(), ys_.data());
        count -= n;
    }
}

void FloatFrameRender::render(const uint8_t* source, uint32_t n, uint8_t* dest) {
    const size_t channels = size_t(channels_);
    samplesToFloats(kind_, source, size_t(n) * channels, in_.data());
    for (uint32_t i = 0; i < n; ++i) {
        left_[i] = in_[i * channels];
        right_[i] = in_[i * channels + (channels == 2 ? 1 : 0)];
    }
    walk_.next(int32_t(n), xs_.data(), ys_.data());
    if (settings_.bypass) {
        // Bypassed, the clip's own samples pass through unchanged, as the DLL
        // copies its buffer: no trip through the float frames and back.
        copyAsStereo(source, n, dest);
        return;
    }
    // One stream call per run of frames at the same position.
    for (uint32_t first = 0; first < n;) {
        uint32_t last = first + 1;
        while (last < n && xs_[last] == xs_[first] && ys_[last] == ys_[first]) ++last;
        settings_.x = xs_[first];
        settings_.y = ys_[first];
        renderStream(encoder_, settings_, left_.data() + first, right_.data() + first, lt_.data() + first,
                     rt_.data() + first, last - first, RenderPath::fast, kernel_);
        first = last;
    }
    for (uint32_t i = 0; i < n; ++i) {
        pair_[2 * i] = lt_[i], pair_[2 * i + 1] = rt_[i];
        peak_ = std::max(peak_, std::max(std::fabs(lt_[i]), std::fabs(rt_[i])));
    }
    clipped_ += floatsToSamples(kind_, pair_.data(), 2 * size_t(n), dest);
}

}  // namespace corv
