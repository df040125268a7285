#pragma once
// The decoder of an Lt/Rt pair as the tool, the plug-ins and the headphone
// monitor hold it: one of the two cores behind one face. The default steers
// each time-frequency tile (engine/tile_decoder.h) and lags by its transform's
// frame; the low-latency core steers four bands in the time domain
// (engine/matrix_decoder.h) and lags by nothing, for live monitoring.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/matrix_decoder.h"
#include "engine/tile_decoder.h"

namespace corv {

enum class DecoderCore : uint8_t { tiles, lowLatency };

class PairDecoder {
public:
    // Allocates everything (see the cores); process() allocates nothing.
    PairDecoder(double rateHz, const DecoderSettings& settings, DecoderCore core = DecoderCore::tiles);

    DecoderCore core() const { return tiles_ ? DecoderCore::tiles : DecoderCore::lowLatency; }
    const SpeakerLayout& speakers() const { return tiles_ ? tiles_->speakers() : bands_->speakers(); }
    int32_t channels() const { return speakers().channels; }
    // The fronts' lag behind the pair, in frames (the surrounds lag by the
    // surround delay more).
    int32_t latencyFrames() const { return tiles_ ? tiles_->latencyFrames() : 0; }
    int32_t surroundDelayFrames() const { return tiles_ ? tiles_->surroundDelayFrames() : bands_->surroundDelayFrames(); }
    // The low-latency core's bands (0 for the tiles).
    int32_t bandCount() const { return tiles_ ? 0 : bands_->bandCount(); }

    void setActive(bool active);
    void setSurroundDelayMs(double ms);
    void reset();
    // Any call size gives the same bits; the outputs may be the inputs.
    void process(const float* lt, const float* rt, float* const* out, size_t frames);
    const SteeringTally& tally() const { return tiles_ ? tiles_->tally() : bands_->tally(); }

private:
    std::unique_ptr<TileDecoder> tiles_;
    std::unique_ptr<MatrixDecoder> bands_;
};

}  // namespace corv
