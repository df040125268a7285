#include "plugins/common/headphone_instance.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "render/float_mode.h"

namespace corv {

using namespace ports;

namespace {

constexpr const NamedLayout& kHeard = speakerLayoutOf(Variant::headphones);

std::string setPath() {
    const char* chosen = std::getenv("CORVANTINE_SOFA");
    return chosen && *chosen ? chosen : kDefaultSofaPath;
}

// The responses of one set at one rate, read once: reading and resampling a
// set takes a tenth of a second, which a host that makes many instances (or
// a fuzzer) should pay once. The last few read well are kept; a failure is
// tried again next time (the file may have been mended).
std::shared_ptr<const SofaFilters> responsesAt(const std::string& path, int32_t rateHz) {
    struct Kept {
        std::string path;
        int32_t rateHz = 0;
        std::shared_ptr<const SofaFilters> set;
    };
    constexpr size_t kKept = 8;  // as many rates as the encoder's facts keep
    static std::mutex lock;
    static Kept kept[kKept];
    const std::lock_guard<std::mutex> hold(lock);
    for (const Kept& k : kept)
        if (k.set && k.rateHz == rateHz && k.path == path) return k.set;
    auto read = std::make_shared<SofaFilters>(loadSofaFilters(
        path, rateHz, SpeakerMonitor::directionsHeard(kHeard.mask())));
    if (read->error != SofaError::none) return read;
    for (size_t i = kKept - 1; i > 0; --i) kept[i] = std::move(kept[i - 1]);
    kept[0] = {path, rateHz, read};
    return read;
}

}  // namespace

HeadphoneInstance::HeadphoneInstance(double rateHz) : PluginInstance(Variant::headphones, rateHz) {
    // The set is resampled and transformed in the default float mode too, so a
    // host that flushes subnormals (or rounds otherwise) gets the same filters.
    const DefaultFloatMode floatMode;
    const std::string path = setPath();
    const auto set = responsesAt(path, rateHz_);
    if (set->error != SofaError::none) {
        std::fprintf(stderr, "%s: cannot read the head-related responses in %s at %d Hz: %s\n", info_.name,
                     path.c_str(), int(rateHz_), describeSofaError(set->error));
        return;
    }
    DecoderSettings settings;
    settings.speakers = kHeard.speakers;
    tiles_ = HeadphoneDecoder::make(*set, rateHz, settings, int32_t(kHeadphoneBlockFrames), MonitorTiming::lagging,
                                    DecoderCore::tiles);
    bands_ = HeadphoneDecoder::make(*set, rateHz, settings, int32_t(kHeadphoneBlockFrames), MonitorTiming::lagging,
                                    DecoderCore::lowLatency);
    ok_ = tiles_ && bands_;
}

uint32_t HeadphoneInstance::latencyFrames() const {
    return uint32_t((control(kHeadphoneLowLatency) == 1.0f ? bands_ : tiles_)->latencyFrames());
}

void HeadphoneInstance::reset() { tiles_->reset(), bands_->reset(); }

void HeadphoneInstance::run(size_t frames) {
    const DefaultFloatMode floatMode;
    const float active = control(kHeadphoneActive);
    const float delayMs = control(kHeadphoneSurroundDelay);
    const bool lowLatency = control(kHeadphoneLowLatency) == 1.0f;
    HeadphoneDecoder& monitor = lowLatency ? *bands_ : *tiles_;
    if (lowLatency != lowLatency_) monitor.reset(), lowLatency_ = lowLatency;
    reportLatency(kHeadphoneLatency, latencyFrames());
    monitor.decoder().setActive(active == 1.0f);
    monitor.decoder().setSurroundDelayMs(delayMs);
    const float* lt = port_[kHeadphoneInLt];
    const float* rt = port_[kHeadphoneInRt];
    float* left = port_[kHeadphoneOutLeft];
    float* right = port_[kHeadphoneOutRight];
    if (!lt || !rt || !left || !right) return;
    // The monitor reads each run of frames before it writes it: in place is safe.
    monitor.process(lt, rt, left, right, frames);
}

}  // namespace corv
