/*
 * Maps the channels of a mask onto the convolver's speakers, skipping the low-frequency one.
 * directionsHeard() and make() walk the same direction list, so response s belongs to the s-th
 * channel that is heard.
 */
#include "monitor/speaker_monitor.h"

namespace corv {

std::vector<SpeakerDirection> SpeakerMonitor::directionsHeard(uint32_t mask) {
    std::vector<SpeakerDirection> heard;
    for (const SpeakerDirection& d : speakerDirectionsOfMask(mask))
        if (!d.lowFrequency) heard.push_back(d);
    return heard;
}

std::unique_ptr<SpeakerMonitor> SpeakerMonitor::make(const SofaFilters& set, uint32_t mask, int32_t blockFrames,
                                                     MonitorTiming timing) {
    // Only the counts are compared, so the caller must have loaded the set for this mask, in the
    // order of directionsHeard().
    if (set.error != SofaError::none || set.speakers.size() != directionsHeard(mask).size()) return nullptr;
    std::unique_ptr<SpeakerMonitor> m(new SpeakerMonitor);
    int32_t heard = 0;
    // For front left, right, centre, LFE and two backs this gives 0, 1, 2, -1, 3, 4.
    for (const SpeakerDirection& d : speakerDirectionsOfMask(mask))
        m->speakerOfChannel_.push_back(d.lowFrequency ? -1 : heard++);
    m->filterFrames_ = set.filterFrames;
    m->monitor_ = std::make_unique<BinauralMonitor>(set.speakers, blockFrames, timing);
    m->feeds_.resize(static_cast<size_t>(heard));
    return m;
}

SpeakerMonitor::Opened SpeakerMonitor::open(const std::string& sofaPath, double rateHz, uint32_t mask,
                                            int32_t blockFrames, MonitorTiming timing) {
    Opened opened;
    const SofaFilters set = loadSofaFilters(sofaPath, rateHz, directionsHeard(mask));
    opened.error = set.error;
    opened.libraryCode = set.libraryCode;
    if (set.error == SofaError::none) opened.monitor = make(set, mask, blockFrames, timing);
    return opened;
}

void SpeakerMonitor::process(const float* const* in, uint32_t frames, float* left, float* right) {
    // Only pointers are gathered, so the input rows must stay valid until the convolver returns.
    for (size_t c = 0; c < speakerOfChannel_.size(); ++c)
        if (speakerOfChannel_[c] >= 0) feeds_[static_cast<size_t>(speakerOfChannel_[c])] = in[c];
    monitor_->process(feeds_.data(), frames, left, right);
}

}  // namespace corv
