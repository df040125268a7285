#pragma once
// One running fold-down plug-in: six inputs in the 5.1 order (FL FR FC LFE
// BL BR) folded to L, C, R, S as `corvantine fold` folds a 5.1 file, then
// through the encoder's channel entry into Lt and Rt. Controls are read once
// per run(), as the panner reads its own; the bypass passes FL and FR delayed
// by the latency the port reports.
#include <cstddef>
#include <cstdint>

#include "engine/fold_down.h"
#include "plugins/common/encoder_instance.h"
#include "render/stream_render.h"

namespace corv {

class FoldInstance final : public EncoderInstance {
public:
    explicit FoldInstance(double rateHz) : EncoderInstance(ports::Variant::fold, rateHz) {}

    void run(size_t frames) override;
    uint32_t latencyFrames() const override;
};

}  // namespace corv
