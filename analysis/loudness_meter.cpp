/*
 * Measures loudness by feeding interleaved float frames to libebur128 and reading its figures
 * back. The constructor opens the library's state and gives each channel a position derived from
 * the WAVE mask. addSamples converts raw samples piece by piece and passes them to addFloats, the
 * one place where frames enter the library; result reads the figures for what has been fed so far.
 * If the library refuses the format, state_ stays null: frames are then dropped and result returns
 * a default Loudness.
 */
#include "analysis/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/wave_speakers.h"
#include "wav/speaker_layouts.h"

namespace corv {

namespace {

// The library picks the weight from the position, so the 110 degree pair is raised and the 135
// degree pair is not. EBUR128_UNUSED keeps a channel out of the loudness sum.
int ebur128Channel(LoudnessChannel c) {
    switch (c) {
        case LoudnessChannel::left: return EBUR128_Mp030;
        case LoudnessChannel::right: return EBUR128_Mm030;
        case LoudnessChannel::centre: return EBUR128_Mp000;
        case LoudnessChannel::leftSurround: return EBUR128_Mp110;
        case LoudnessChannel::rightSurround: return EBUR128_Mm110;
        case LoudnessChannel::leftBack: return EBUR128_Mp135;
        case LoudnessChannel::rightBack: return EBUR128_Mm135;
        case LoudnessChannel::back: return EBUR128_Mp180;
        case LoudnessChannel::unused: break;
    }
    return EBUR128_UNUSED;
}

// The masks a file without one is taken by: its channel count's usual layout.
uint32_t defaultMask(uint32_t channels) {
    if (channels == 1) return kSpeakerFC;
    if (channels == 2) return kSpeakerFL | kSpeakerFR;
    const NamedLayout* layout = defaultLayout(int32_t(channels));
    // With 0, loudnessChannels has no bits to walk, and its final resize makes every channel a
    // centre.
    return layout ? layout->mask() : 0;
}

// Amplitude to decibels: 1.0 gives 0 dB, 0.5 about -6.02 dB.
double decibels(double linear) {
    return linear > 0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

}  // namespace

// State has no destructor of its own, so ~LoudnessMeter must release the handle before state_
// frees this struct.
struct LoudnessMeter::State {
    ebur128_state* meter;
};

std::vector<LoudnessChannel> loudnessChannels(uint32_t channels, uint32_t mask) {
    if (mask == 0) mask = defaultMask(channels);
    // The back pair stands at the surrounds' place (110 degrees) unless side
    // speakers take it (7.1: sides at 90, backs at 135 to 150 degrees).
    const bool sides = (mask & (kSpeakerSL | kSpeakerSR)) != 0;
    std::vector<LoudnessChannel> out;
    // WAVE interleaves channels in ascending order of their mask bits, so walking up from the
    // lowest bit gives the file's order. The walk ends when the bit shifts out to 0 or every
    // channel has a class; surplus mask bits are ignored.
    for (uint32_t bit = 1; bit != 0 && out.size() < channels; bit <<= 1) {
        if (!(mask & bit)) continue;
        switch (bit) {
            case kSpeakerFL: out.push_back(LoudnessChannel::left); break;
            case kSpeakerFR: out.push_back(LoudnessChannel::right); break;
            case kSpeakerFC: out.push_back(LoudnessChannel::centre); break;
            case kSpeakerBL: out.push_back(sides ? LoudnessChannel::leftBack : LoudnessChannel::leftSurround); break;
            case kSpeakerBR: out.push_back(sides ? LoudnessChannel::rightBack : LoudnessChannel::rightSurround); break;
            case kSpeakerSL: out.push_back(LoudnessChannel::leftSurround); break;
            case kSpeakerSR: out.push_back(LoudnessChannel::rightSurround); break;
            case kSpeakerBC: out.push_back(LoudnessChannel::back); break;
            // The LFE still takes an entry, or the channels after it would shift by one.
            case kSpeakerLFE: out.push_back(LoudnessChannel::unused); break;
            default: out.push_back(LoudnessChannel::centre); break;  // any other speaker weighs as a front one
        }
    }
    // Channels the mask does not name count as fronts.
    out.resize(channels, LoudnessChannel::centre);
    return out;
}

LoudnessMeter::LoudnessMeter(uint32_t channels, uint32_t rateHz, uint32_t mask) : channels_(channels) {
    // Each figure result reads needs its mode requested here; the true peak mode includes the
    // sample peak.
    ebur128_state* meter = ebur128_init(channels, rateHz, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    if (!meter) return;
    const std::vector<LoudnessChannel> weights = loudnessChannels(channels, mask);
    // Set before any frame goes in, because the library applies the weights as it takes frames.
    // The list has exactly `channels` entries, so the index holds.
    for (uint32_t c = 0; c < channels; ++c) ebur128_set_channel(meter, c, ebur128Channel(weights[c]));
    state_ = std::make_unique<State>(State{meter});
}

LoudnessMeter::~LoudnessMeter() {
    if (state_) ebur128_destroy(&state_->meter);
}

// Converting in pieces bounds the scratch buffer however long the input is: 10000 frames go in as
// 4096, 4096 and 1808.
void LoudnessMeter::addSamples(SampleKind kind, const uint8_t* bytes, size_t frames) {
    constexpr size_t kPieceFrames = 4096;
    scratch_.resize(kPieceFrames * channels_);
    for (size_t at = 0; at < frames; at += kPieceFrames) {
        const size_t n = std::min(kPieceFrames, frames - at);
        // The offset is in bytes, the count in single samples: for 2-byte stereo the second piece
        // starts at byte 4096 * 2 * 2 = 16384.
        samplesToFloats(kind, bytes + at * channels_ * size_t(sampleBytes(kind)), n * channels_, scratch_.data());
        addFloats(scratch_.data(), n);
    }
}

void LoudnessMeter::addFloats(const float* interleaved, size_t frames) {
    if (state_ && frames > 0) ebur128_add_frames_float(state_->meter, interleaved, frames);
}

Loudness LoudnessMeter::result() const {
    Loudness l;
    if (!state_) return l;
    ebur128_loudness_global(state_->meter, &l.integratedLufs);
    ebur128_loudness_range(state_->meter, &l.rangeLu);
    double truePeak = 0, samplePeak = 0;
    // The peak is the highest of any channel, an unused LFE included. Values are compared as
    // linear amplitudes and converted once afterwards.
    for (uint32_t c = 0; c < channels_; ++c) {
        double t = 0, s = 0;
        ebur128_true_peak(state_->meter, c, &t);
        ebur128_sample_peak(state_->meter, c, &s);
        truePeak = std::max(truePeak, t);
        samplePeak = std::max(samplePeak, s);
    }
    l.truePeakDbtp = decibels(truePeak);
    l.samplePeakDbfs = decibels(samplePeak);
    return l;
}

}  // namespace corv
