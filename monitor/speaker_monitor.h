#pragma once
// A layout's speaker feeds heard on headphones: the speakers of a WAVE channel
// mask placed at their usual angles and rendered through a measured set. The
// LFE channel is left out: a decoded LFE is a low-passed copy of bass the mains
// already carry, and adding it would double it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/binaural_monitor.h"
#include "monitor/sofa_set.h"

namespace corv {

class SpeakerMonitor {
public:
    struct Opened;
    // Loads the set at rateHz for the speakers of `mask`; the monitor convolves
    // in blocks of blockFrames (its latency, when lagging).
    static Opened open(const std::string& sofaPath, double rateHz, uint32_t mask, int32_t blockFrames,
                       MonitorTiming timing = MonitorTiming::lagging);
    // The directions whose responses the monitor of `mask` needs, in order (the
    // heard speakers: all but the LFE).
    static std::vector<SpeakerDirection> directionsHeard(uint32_t mask);
    // From responses already loaded for directionsHeard(mask); null when they
    // do not match it.
    static std::unique_ptr<SpeakerMonitor> make(const SofaFilters& set, uint32_t mask, int32_t blockFrames,
                                                MonitorTiming timing = MonitorTiming::lagging);

    int32_t channels() const { return static_cast<int32_t>(speakerOfChannel_.size()); }
    int32_t latencyFrames() const { return monitor_->latencyFrames(); }
    int32_t filterFrames() const { return filterFrames_; }
    double gainBound() const { return monitor_->gainBound(); }
    // The set's responses are heard through this filter: the headroom rule,
    // the front speakers' mean power response made one (speaker_monitor.cpp).
    const std::vector<float>& equaliser() const { return equaliser_; }
    // That filter for a set loaded for `directions`.
    static std::vector<float> frontEqualiser(const SofaFilters& set, const std::vector<SpeakerDirection>& directions);
    // in[c] holds channel c's `frames` samples, in the mask's order.
    void process(const float* const* in, uint32_t frames, float* left, float* right);
    void reset() { monitor_->reset(); }

private:
    std::unique_ptr<BinauralMonitor> monitor_;
    std::vector<int32_t> speakerOfChannel_;  // -1: not heard (the LFE)
    std::vector<const float*> feeds_;
    int32_t filterFrames_ = 0;
    std::vector<float> equaliser_;
};

struct SpeakerMonitor::Opened {
    SofaError error = SofaError::none;
    int32_t libraryCode = 0;
    std::unique_ptr<SpeakerMonitor> monitor;  // set when error is none
};

}  // namespace corv
