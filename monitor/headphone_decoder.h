#pragma once
// The headphone monitor of an Lt/Rt pair: the active decoder's speakers of a
// layout, heard through a measured set, so "where does it go" is answered on
// headphones. Made at set-up (the set is read and transformed then);
// process() allocates nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/pair_decoder.h"
#include "monitor/speaker_monitor.h"

namespace corv {

class HeadphoneDecoder {
public:
    struct Opened;
    // blockFrames: the convolution's partition (its latency), see BinauralMonitor.
    static Opened open(const std::string& sofaPath, double rateHz, const DecoderSettings& settings,
                       int32_t blockFrames, MonitorTiming timing = MonitorTiming::lagging,
                       DecoderCore core = DecoderCore::tiles);
    // From responses already loaded for SpeakerMonitor::directionsHeard of the
    // layout's mask; null when they do not match it.
    static std::unique_ptr<HeadphoneDecoder> make(const SofaFilters& set, double rateHz,
                                                  const DecoderSettings& settings, int32_t blockFrames,
                                                  MonitorTiming timing = MonitorTiming::lagging,
                                                  DecoderCore core = DecoderCore::tiles);

    // The ears lag the pair by this many frames: the decoder's lag (its
    // fronts') and the convolution's (lagging: its block; aligned: none).
    int32_t latencyFrames() const { return decoder_->latencyFrames() + monitor_->latencyFrames(); }
    // No ear's sample passes this: the decoder's bound through the monitor's.
    double outputBound() const { return kDecoderOutputBound * monitor_->gainBound(); }
    PairDecoder& decoder() { return *decoder_; }
    const PairDecoder& decoder() const { return *decoder_; }

    // Any call size; left and right may be lt and rt (in place).
    void process(const float* lt, const float* rt, float* left, float* right, size_t frames);
    void reset();

private:
    static constexpr uint32_t kChunkFrames = 256;
    std::unique_ptr<PairDecoder> decoder_;
    std::unique_ptr<SpeakerMonitor> monitor_;
    std::vector<float> speakers_;  // channels x kChunkFrames
    std::vector<float*> speakerRows_;
    std::vector<float> ears_;      // 2 x kChunkFrames
};

struct HeadphoneDecoder::Opened {
    SofaError error = SofaError::none;
    int32_t libraryCode = 0;
    std::unique_ptr<HeadphoneDecoder> decoder;  // set when error is none
};

}  // namespace corv
