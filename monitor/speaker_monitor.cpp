#include "monitor/speaker_monitor.h"

#include <algorithm>
#include <cmath>

#include "engine/numeric_constants.h"
#include "engine/real_fft.h"

namespace corv {

std::vector<SpeakerDirection> SpeakerMonitor::directionsHeard(uint32_t mask) {
    std::vector<SpeakerDirection> heard;
    for (const SpeakerDirection& d : speakerDirectionsOfMask(mask))
        if (!d.lowFrequency) heard.push_back(d);
    return heard;
}

// The headroom rule: the set is equalised to its fronts. A measured set's
// responses are the lab's, level and colour: Debian's default set runs some
// 18 dB hot, and its fronts carry the ear canal's resonance (+13 dB at 2 kHz
// against 500 Hz) and the lab speaker's roll-off (-11 dB at 63 Hz), which
// headphones, voiced to sound flat, would add to their own. So every response
// goes through one minimum-phase filter that makes the front speakers' power
// response, both ears summed and averaged over the fronts (a third of an
// octave smoothed), one at every frequency from kFlatFromHz to kFlatToHz (held
// at its edge values outside): sound from the fronts reaches the two ears at
// the power, and so the loudness, it has in the speakers, whatever its
// spectrum; and the decoder keeps the pair's power. A source elsewhere differs
// by what the set's own responses differ from the fronts'. The filter is the
// same for every speaker, so the differences between directions, the cues, stay
// the set's.
std::vector<float> SpeakerMonitor::frontEqualiser(const SofaFilters& set, const std::vector<SpeakerDirection>& directions) {
    constexpr double kFlatFromHz = 100, kFlatToHz = 16000;
    const double rate = set.rateHz > 0 ? set.rateHz : 48000.0;
    // About 5 ms of filter (256 taps at 48 kHz): a shelf down to kFlatFromHz
    // fits in it, and the responses grow by half (558 taps to 813).
    size_t taps = 16;
    while (double(taps) < rate / 200) taps *= 2;
    size_t longest = 1;
    for (const EarFilters& ears : set.speakers) longest = std::max({longest, ears.left.size(), ears.right.size()});
    size_t n = 16 * taps;
    while (n < 4 * longest) n *= 2;
    RealFft fft(static_cast<int32_t>(n));
    const size_t bins = size_t(fft.bins());
    std::vector<float> time(n), spectrum(2 * bins);
    std::vector<double> power(bins, 0.0);
    int32_t fronts = 0;
    for (size_t s = 0; s < set.speakers.size() && s < directions.size(); ++s) {
        if (std::fabs(directions[s].azimuthDeg) > 30.5 || directions[s].lowFrequency) continue;
        ++fronts;
        for (const std::vector<float>* ear : {&set.speakers[s].left, &set.speakers[s].right}) {
            std::fill(time.begin(), time.end(), 0.0f);
            std::copy(ear->begin(), ear->end(), time.begin());
            fft.forward(time.data(), spectrum.data());
            for (size_t k = 0; k < bins; ++k)
                power[k] += double(spectrum[2 * k]) * spectrum[2 * k] + double(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
        }
    }
    if (fronts == 0) return {1.0f};
    // The third-octave mean about each bin, through running sums.
    std::vector<double> sums(bins + 1, 0.0);
    for (size_t k = 0; k < bins; ++k) sums[k + 1] = sums[k] + power[k] / fronts;
    const double binHz = rate / double(n);
    auto smoothed = [&](double hz) {
        const auto lo = std::min(bins - 1, size_t(std::floor(hz * std::pow(2.0, -1.0 / 6) / binHz)));
        const auto hi = std::min(bins - 1, std::max(lo, size_t(std::ceil(hz * std::pow(2.0, 1.0 / 6) / binHz))));
        return std::max((sums[hi + 1] - sums[lo]) / double(hi + 1 - lo), 1e-12);
    };
    // The wanted log magnitude into its real cepstrum, folded onto positive
    // times (the minimum-phase one), and back to a spectrum and an impulse.
    const double top = std::min(kFlatToHz, 0.4 * rate);
    for (size_t k = 0; k < bins; ++k) {
        spectrum[2 * k] = float(-0.5 * std::log(smoothed(std::clamp(double(k) * binHz, kFlatFromHz, top))));
        spectrum[2 * k + 1] = 0.0f;
    }
    fft.inverse(spectrum.data(), time.data());
    for (size_t i = 0; i < n; ++i) time[i] /= float(n);
    for (size_t i = 1; i < n / 2; ++i) time[i] *= 2.0f;
    std::fill(time.begin() + std::ptrdiff_t(n / 2 + 1), time.end(), 0.0f);
    fft.forward(time.data(), spectrum.data());
    for (size_t k = 0; k < bins; ++k) {
        const double magnitude = std::exp(double(spectrum[2 * k])), phase = spectrum[2 * k + 1];
        spectrum[2 * k] = float(magnitude * std::cos(phase));
        spectrum[2 * k + 1] = float(magnitude * std::sin(phase));
    }
    fft.inverse(spectrum.data(), time.data());
    // Its first taps, the last quarter faded out.
    std::vector<float> filter(taps);
    const size_t fade = taps / 4;
    for (size_t i = 0; i < taps; ++i) {
        const double w = i + fade < taps ? 1.0 : 0.5 + 0.5 * std::cos(kPi * double(i + fade + 1 - taps) / double(fade + 1));
        filter[i] = float(time[i] / double(n) * w);
    }
    return filter;
}

std::unique_ptr<SpeakerMonitor> SpeakerMonitor::make(const SofaFilters& set, uint32_t mask, int32_t blockFrames,
                                                     MonitorTiming timing) {
    const auto heardDirections = directionsHeard(mask);
    if (set.error != SofaError::none || set.speakers.size() != heardDirections.size()) return nullptr;
    std::unique_ptr<SpeakerMonitor> m(new SpeakerMonitor);
    int32_t heard = 0;
    for (const SpeakerDirection& d : speakerDirectionsOfMask(mask))
        m->speakerOfChannel_.push_back(d.lowFrequency ? -1 : heard++);
    m->equaliser_ = frontEqualiser(set, heardDirections);
    std::vector<EarFilters> heardSet;
    for (const EarFilters& ears : set.speakers) {
        EarFilters equalised;
        for (std::vector<float>* ear : {&equalised.left, &equalised.right}) {
            const std::vector<float>& raw = ear == &equalised.left ? ears.left : ears.right;
            ear->assign(raw.size() + m->equaliser_.size() - 1, 0.0f);
            for (size_t i = 0; i < raw.size(); ++i)
                for (size_t j = 0; j < m->equaliser_.size(); ++j) (*ear)[i + j] += raw[i] * m->equaliser_[j];
        }
        heardSet.push_back(std::move(equalised));
    }
    m->filterFrames_ = set.filterFrames + int32_t(m->equaliser_.size()) - 1;
    m->monitor_ = std::make_unique<BinauralMonitor>(heardSet, blockFrames, timing);
    m->feeds_.resize(static_cast<size_t>(heard));
    return m;
}

void SpeakerMonitor::process(const float* const* in, uint32_t frames, float* left, float* right) {
    // Only pointers are gathered, so the input rows must stay valid until the convolver returns.
    for (size_t c = 0; c < speakerOfChannel_.size(); ++c)
        if (speakerOfChannel_[c] >= 0) feeds_[static_cast<size_t>(speakerOfChannel_[c])] = in[c];
    monitor_->process(feeds_.data(), frames, left, right);
}

}  // namespace corv
