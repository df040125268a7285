#pragma once
// The Windows tool's --plugin: the clip rendered through a loaded plug-in DLL.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/stream_pipeline.h"

namespace corv {

#ifdef _WIN32
// Execute calls through a loaded plug-in DLL, as a host makes them: a record,
// the block allocated through our PREMINFO.dll's ordinal 379 and filled with
// `block`, then xFilter(0) per buffer. finish() gives the block back as the
// plug-in left it and unloads the DLL.
class PluginRender {
public:
    bool open(const std::string& dllPath, const std::vector<uint8_t>& block, int32_t clipBytes, int16_t formatFlags,
              int32_t sampleRateHz, std::string& error);
    ExecuteBuffer execute();
    void finish(std::vector<uint8_t>& block);
    ~PluginRender();

private:
    struct State;
    State* state_ = nullptr;
};
#endif

}  // namespace corv
