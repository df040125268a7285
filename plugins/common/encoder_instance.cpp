#include "plugins/common/encoder_instance.h"

#include <cmath>
#include <mutex>
#include <new>

#include "engine/level_gains.h"

namespace corv {

EncoderLatency measureEncoderLatency(const StreamDesign& design) {
    EncoderLatency latency;
    for (uint32_t* kind : {&latency.classic, &latency.wideband, &latency.simple}) {
        StreamEncoder e;
        openStream(e, design);
        if (!e.coefficients) return EncoderLatency{};
        constexpr uint32_t kFrames = 512;
        static_assert(kFrames <= 1024, "a few kB of stack");
        float zero[kFrames] = {}, centre[kFrames] = {}, lt[kFrames], rt[kFrames];
        centre[0] = 0.5f;
        StreamSettings s;
        s.simple = kind == &latency.simple;
        s.network = kind == &latency.wideband ? PhaseNetwork::wideband : PhaseNetwork::classic;
        renderStreamChannels(e, s, zero, centre, zero, zero, lt, rt, kFrames);
        uint32_t peak = 0;
        for (uint32_t i = 1; i < kFrames; ++i)
            if (std::fabs(lt[i]) > std::fabs(lt[peak])) peak = i;
        *kind = peak;
    }
    return latency;
}

std::shared_ptr<const RateFacts> rateFacts(int32_t rateHz) {
    // Rates kept, newest first; the design is made outside the lock, so two
    // threads asking for one new rate at once may both make it (the same facts).
    constexpr size_t kRatesKept = 8;
    static std::mutex lock;
    static std::shared_ptr<const RateFacts> kept[kRatesKept];
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (const auto& f : kept)
            if (f && f->design.rateHz == rateHz) return f;
    }
    auto made = std::make_shared<RateFacts>();
    if (!designStream(rateHz, made->design)) return nullptr;
    made->latency = measureEncoderLatency(made->design);
    const std::lock_guard<std::mutex> hold(lock);
    for (size_t i = kRatesKept - 1; i > 0; --i) kept[i] = std::move(kept[i - 1]);
    kept[0] = made;
    return made;
}

void levelGainsFrom(const float* controls, float (&gain)[kLevelCount]) {
    for (int32_t level = 0; level < kLevelCount; ++level) gain[level] = levelGain(nearestSliderPosition(controls[level]));
}

std::string EncoderInstance::rateRefusal(double rateHz) {
    try {
        if (rateHz >= 1.0 && rateHz <= 1e7 && rateFacts(int32_t(std::lround(rateHz)))) return {};
    } catch (const std::bad_alloc&) {
        return {};  // out of memory, not the rate: the instance says so by failing
    }
    return std::string("no coefficient set for it; it runs at ") + kStreamRatesText;
}

EncoderInstance::EncoderInstance(ports::Variant variant, double rateHz) : PluginInstance(variant, rateHz) {
    try {
        facts_ = rateFacts(rateHz_);
    } catch (const std::bad_alloc&) {
        return;  // ok() stays false: the host is told the instance could not be made
    }
    if (!facts_) return;
    openStream(encoder_, facts_->design);
    ok_ = true;
}

void EncoderInstance::reset() {
    openStream(encoder_, facts_->design);
    bypass_.clear();
}

}  // namespace corv
