/*
 * Splits a pair of any length into chunks of at most kChunkFrames, decodes each chunk into one row
 * per speaker, and renders those rows to two ears, all in buffers sized once by make().
 */
#include "monitor/headphone_decoder.h"

#include <algorithm>
#include <cstring>

namespace corv {

std::unique_ptr<HeadphoneDecoder> HeadphoneDecoder::make(const SofaFilters& set, double rateHz,
                                                         const DecoderSettings& settings, int32_t blockFrames,
                                                         MonitorTiming timing, DecoderCore core) {
    std::unique_ptr<HeadphoneDecoder> h(new HeadphoneDecoder);
    h->decoder_ = std::make_unique<PairDecoder>(rateHz, settings, core);
    // The mask comes from the decoder just built, so the set needs one response for each heard
    // speaker of that layout; otherwise this gives null.
    h->monitor_ = SpeakerMonitor::make(set, maskOf(h->decoder_->speakers()), blockFrames, timing);
    if (!h->monitor_) return nullptr;
    const auto channels = static_cast<size_t>(h->decoder_->channels());
    h->speakers_.assign(channels * kChunkFrames, 0.0f);
    // The rows point into speakers_, which must not be resized after this.
    for (size_t c = 0; c < channels; ++c) h->speakerRows_.push_back(&h->speakers_[c * kChunkFrames]);
    h->ears_.assign(2 * kChunkFrames, 0.0f);
    return h;
}

void HeadphoneDecoder::process(const float* lt, const float* rt, float* left, float* right, size_t frames) {
    for (size_t done = 0; done < frames;) {
        // A call of 600 frames runs as 256, 256 and 88.
        const auto n = static_cast<uint32_t>(std::min<size_t>(kChunkFrames, frames - done));
        decoder_->process(lt + done, rt + done, speakerRows_.data(), n);
        // The ears go to scratch first: the outputs may be the inputs.
        monitor_->process(speakerRows_.data(), n, ears_.data(), ears_.data() + kChunkFrames);
        std::memcpy(left + done, ears_.data(), n * sizeof(float));
        std::memcpy(right + done, ears_.data() + kChunkFrames, n * sizeof(float));
        done += n;
    }
}

void HeadphoneDecoder::reset() {
    decoder_->reset();
    monitor_->reset();
}

}  // namespace corv
