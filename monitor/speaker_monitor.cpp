#include "monitor/speaker_monitor.h"

#include <algorithm>
#include <cmath>

#include "engine/real_fft.h"

namespace corv {

std::vector<SpeakerDirection> SpeakerMonitor::directionsHeard(uint32_t mask) {
    std::vector<SpeakerDirection> heard;
    for (const SpeakerDirection& d : speakerDirectionsOfMask(mask))
        if (!d.lowFrequency) heard.push_back(d);
    return heard;
}

// The headroom rule: the responses scaled so that a programme spread evenly
// over the front speakers (where a programme's dialogue and music sit)
// reaches the two ears, summed, at the loudness it has in those speakers, and
// so in the pair (the decoder keeps the pair's power). The loudness is the
// power through BS.1770's weighting (a shelf of +4 dB above 1.7 kHz, a high
// pass at 38 Hz) with a pink programme's spectrum (1/f), bin by bin over the
// responses' spectra. A measured set's level is the lab's (Debian's default
// set runs some 18 dB hot).
double SpeakerMonitor::headroomGain(const SofaFilters& set, const std::vector<SpeakerDirection>& directions) {
    size_t longest = 1;
    for (const EarFilters& ears : set.speakers) longest = std::max({longest, ears.left.size(), ears.right.size()});
    int32_t n = 64;
    while (size_t(n) < 2 * longest) n *= 2;
    RealFft fft(n);
    std::vector<float> pulse(static_cast<size_t>(n)), spectrum(2 * static_cast<size_t>(fft.bins()));
    std::vector<double> weight(static_cast<size_t>(fft.bins()));
    double flat = 0;
    for (int32_t k = 1; k < fft.bins(); ++k) {
        const double f = double(k) * (set.rateHz > 0 ? set.rateHz : 48000.0) / n;
        const double shelf = 1.0 + 2.512 * (f / 1682) * (f / 1682);  // +4 dB (x 2.512 in power) above the corner
        const double w = shelf / (1.0 + (f / 1682) * (f / 1682)) * std::pow(f, 4) / (std::pow(f, 4) + std::pow(38.0, 4));
        weight[size_t(k)] = w / f;
        flat += weight[size_t(k)];
    }
    double heard = 0;
    int32_t fronts = 0;
    for (size_t s = 0; s < set.speakers.size() && s < directions.size(); ++s) {
        if (std::fabs(directions[s].azimuthDeg) > 30.5) continue;
        ++fronts;
        const EarFilters& ears = set.speakers[s];
        for (const std::vector<float>* ear : {&ears.left, &ears.right}) {
            std::fill(pulse.begin(), pulse.end(), 0.0f);
            std::copy(ear->begin(), ear->end(), pulse.begin());
            fft.forward(pulse.data(), spectrum.data());
            for (int32_t k = 1; k < fft.bins(); ++k) {
                const double re = spectrum[2 * size_t(k)], im = spectrum[2 * size_t(k) + 1];
                heard += weight[size_t(k)] * (re * re + im * im);
            }
        }
    }
    return heard > 0 ? std::sqrt(fronts * flat / heard) : 1.0;
}

std::unique_ptr<SpeakerMonitor> SpeakerMonitor::make(const SofaFilters& set, uint32_t mask, int32_t blockFrames,
                                                     MonitorTiming timing) {
    const auto heardDirections = directionsHeard(mask);
    if (set.error != SofaError::none || set.speakers.size() != heardDirections.size()) return nullptr;
    std::unique_ptr<SpeakerMonitor> m(new SpeakerMonitor);
    int32_t heard = 0;
    for (const SpeakerDirection& d : speakerDirectionsOfMask(mask))
        m->speakerOfChannel_.push_back(d.lowFrequency ? -1 : heard++);
    m->filterFrames_ = set.filterFrames;
    const double gain = headroomGain(set, heardDirections);
    std::vector<EarFilters> scaled = set.speakers;
    for (EarFilters& ears : scaled)
        for (std::vector<float>* ear : {&ears.left, &ears.right})
            for (float& tap : *ear) tap = float(tap * gain);
    m->headroomGain_ = gain;
    m->monitor_ = std::make_unique<BinauralMonitor>(scaled, blockFrames, timing);
    m->feeds_.resize(static_cast<size_t>(heard));
    return m;
}

void SpeakerMonitor::process(const float* const* in, uint32_t frames, float* left, float* right) {
    for (size_t c = 0; c < speakerOfChannel_.size(); ++c)
        if (speakerOfChannel_[c] >= 0) feeds_[static_cast<size_t>(speakerOfChannel_[c])] = in[c];
    monitor_->process(feeds_.data(), frames, left, right);
}

}  // namespace corv
