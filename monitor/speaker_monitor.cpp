#include "monitor/speaker_monitor.h"

namespace corv {

SpeakerMonitor::Opened SpeakerMonitor::open(const std::string& sofaPath, double rateHz, uint32_t mask,
                                            int32_t blockFrames) {
    Opened opened;
    std::vector<SpeakerDirection> heard;
    std::unique_ptr<SpeakerMonitor> m(new SpeakerMonitor);
    for (const SpeakerDirection& d : speakerDirectionsOfMask(mask)) {
        if (d.lowFrequency) {
            m->speakerOfChannel_.push_back(-1);
            continue;
        }
        m->speakerOfChannel_.push_back(static_cast<int32_t>(heard.size()));
        heard.push_back(d);
    }
    SofaFilters set = loadSofaFilters(sofaPath, rateHz, heard);
    if (set.error != SofaError::none) {
        opened.error = set.error;
        opened.libraryCode = set.libraryCode;
        return opened;
    }
    m->filterFrames_ = set.filterFrames;
    m->monitor_ = std::make_unique<BinauralMonitor>(set.speakers, blockFrames);
    m->feeds_.resize(heard.size());
    opened.monitor = std::move(m);
    return opened;
}

void SpeakerMonitor::process(const float* const* in, uint32_t frames, float* left, float* right) {
    for (size_t c = 0; c < speakerOfChannel_.size(); ++c)
        if (speakerOfChannel_[c] >= 0) feeds_[static_cast<size_t>(speakerOfChannel_[c])] = in[c];
    monitor_->process(feeds_.data(), frames, left, right);
}

}  // namespace corv
