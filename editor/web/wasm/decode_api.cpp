// The decode half of the module (corv_api.h): what the preview's Listen plays
// beyond the pair itself. The active decode to the default speakers, as
// `corvantine decode` makes it, and those speakers heard on headphones through
// responses read from the distribution's set when the module was built, as
// `corvantine decode --headphones` hears them. Everything is allocated by
// corv_decode_new; a call allocates nothing.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/web/wasm/corv_api.h"
#include "editor/web/wasm/module_text.h"
#include "engine/pair_decoder.h"
#include "monitor/baked_responses.h"
#include "monitor/speaker_monitor.h"

using namespace corv;

namespace {

// The monitor's partition: the preview's calls are render quanta of 128
// frames, whole blocks of the convolution.
constexpr int32_t kEarBlockFrames = 128;

}  // namespace

struct CorvDecode {
    int32_t callFrames = 0;
    std::unique_ptr<PairDecoder> decoder;
    std::unique_ptr<SpeakerMonitor> ears;  // null: the speakers only
    std::vector<float> speakers;           // channels x callFrames
    std::vector<float*> rows;
    std::vector<float> left, right;
    std::string labels;
};

extern "C" {

CORV_EXPORT const char* corv_headphone_rates(void) {
    static const std::string rates = [] {
        std::string text;
        for (int32_t i = 0; i < kBakedResponseCount; ++i) {
            if (i) text += ' ';
            text += std::to_string(kBakedResponses[i].rateHz);
        }
        return text;
    }();
    return rates.c_str();
}

CORV_EXPORT CorvDecode* corv_decode_new(int32_t rateHz, int32_t headphones, int32_t callFrames) {
    if (rateHz <= 0 || rateHz > kMaxDecoderRateHz || callFrames <= 0 || callFrames > 65536) return nullptr;
    std::unique_ptr<CorvDecode> d(new (std::nothrow) CorvDecode);
    if (!d) return nullptr;
    const DecoderSettings settings;
    d->callFrames = callFrames;
    d->decoder = std::make_unique<PairDecoder>(double(rateHz), settings);
    const SpeakerLayout& layout = d->decoder->speakers();
    if (headphones) {
        const uint32_t mask = maskOf(layout);
        const SofaFilters set = bakedFilters(kBakedResponses, kBakedResponseCount, rateHz,
                                             SpeakerMonitor::directionsHeard(mask).size());
        d->ears = SpeakerMonitor::make(set, mask, kEarBlockFrames, MonitorTiming::lagging);
        if (!d->ears) return nullptr;
    }
    const auto channels = size_t(layout.channels), n = size_t(callFrames);
    d->speakers.assign(channels * n, 0.0f);
    for (size_t c = 0; c < channels; ++c) d->rows.push_back(&d->speakers[c * n]);
    d->left.assign(n, 0.0f);
    d->right.assign(n, 0.0f);
    d->labels = speakerNames(layout);
    return d.release();
}

CORV_EXPORT void corv_decode_free(CorvDecode* d) { delete d; }

CORV_EXPORT int32_t corv_decode_channels(CorvDecode* d) { return d->decoder->channels(); }
CORV_EXPORT const char* corv_decode_labels(CorvDecode* d) { return d->labels.c_str(); }

CORV_EXPORT int32_t corv_decode_latency(CorvDecode* d) {
    return d->decoder->latencyFrames() + (d->ears ? d->ears->latencyFrames() : 0);
}

CORV_EXPORT void corv_decode_process(CorvDecode* d, const float* lt, const float* rt, int32_t frames) {
    const auto n = uint32_t(std::clamp(frames, 0, d->callFrames));
    d->decoder->process(lt, rt, d->rows.data(), n);
    if (d->ears) d->ears->process(d->rows.data(), n, d->left.data(), d->right.data());
}

CORV_EXPORT const float* corv_decode_speaker(CorvDecode* d, int32_t channel) {
    return channel >= 0 && channel < d->decoder->channels() ? d->rows[size_t(channel)] : nullptr;
}
CORV_EXPORT const float* corv_decode_left(CorvDecode* d) { return d->ears ? d->left.data() : nullptr; }
CORV_EXPORT const float* corv_decode_right(CorvDecode* d) { return d->ears ? d->right.data() : nullptr; }

CORV_EXPORT void corv_decode_reset(CorvDecode* d) {
    d->decoder->reset();
    if (d->ears) d->ears->reset();
}

}  // extern "C"
