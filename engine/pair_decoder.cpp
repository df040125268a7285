/*
 * Forwards each call to the one core the constructor built, with tiles_ being non-null as the only
 * record of which it was.
 */
#include "engine/pair_decoder.h"

namespace corv {

PairDecoder::PairDecoder(double rateHz, const DecoderSettings& settings, DecoderCore core) {
    // The other pointer stays null, and every method dereferences bands_ whenever tiles_ is null,
    // so exactly one must be set.
    if (core == DecoderCore::tiles) tiles_ = std::make_unique<TileDecoder>(rateHz, settings);
    else bands_ = std::make_unique<MatrixDecoder>(rateHz, settings);
}

void PairDecoder::setActive(bool active) {
    if (tiles_) tiles_->setActive(active);
    else bands_->setActive(active);
}

void PairDecoder::setSurroundDelayMs(double ms) {
    if (tiles_) tiles_->setSurroundDelayMs(ms);
    else bands_->setSurroundDelayMs(ms);
}

void PairDecoder::reset() {
    if (tiles_) tiles_->reset();
    else bands_->reset();
}

void PairDecoder::process(const float* lt, const float* rt, float* const* out, size_t frames) {
    // No delay is evened out here: the tile core's output comes latencyFrames() later than the
    // other's.
    if (tiles_) tiles_->process(lt, rt, out, frames);
    else bands_->process(lt, rt, out, frames);
}

}  // namespace corv
