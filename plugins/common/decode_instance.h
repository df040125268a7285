#pragma once
// One running decoder plug-in: an Lt/Rt pair through the engine's active
// matrix decoder (or its passive matrix) to 5.1 (FL FR FC LFE BL BR, the LFE
// silent) or 4.0 (FL FR FC BC). The controls are read once per run(); the
// decoder object holds all of its state and allocates nothing in run().
#include <cstddef>

#include "engine/matrix_decoder.h"
#include "plugins/common/plugin_instance.h"

namespace corv {

class DecodeInstance final : public PluginInstance {
public:
    // ok() is false at a rate the plug-ins refuse (as every plug-in of the table).
    DecodeInstance(ports::Variant variant, double rateHz);

    void activate() override;
    void run(size_t frames) override;

private:
    MatrixDecoder decoder_;
};

}  // namespace corv
