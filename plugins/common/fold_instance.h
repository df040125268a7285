#pragma once
// One running fold-down plug-in: six inputs in the 5.1 order (FL FR FC LFE
// BL BR) folded to L, C, R, S as `corvantine fold` folds a 5.1 file, then
// through the encoder's channel entry into Lt and Rt. Controls are read once
// per run(), as the panner reads its own; the bypass passes FL and FR delayed
// by the latency the port reports.
#include <cstddef>
#include <cstdint>

#include "engine/fold_down.h"
#include "plugins/common/plugin_instance.h"
#include "render/stream_render.h"

namespace corv {

class FoldInstance final : public PluginInstance {
public:
    // ok() is false when the rate has no designed coefficient set.
    explicit FoldInstance(double rateHz) : PluginInstance(ports::Variant::fold, rateHz) {}

    void run(size_t frames) override;
};

}  // namespace corv
