// The Windows build's --plugin: the tool plays the host for a plug-in DLL.
#include <cstring>

#include "cli/plugin_render.h"
#include "core/host_record.h"
#include "core/settings_block.h"
#include "host/plugin_host.h"

namespace corv {

struct PluginRender::State {
    LoadedPlugin plugin;
    HostRecord record;
};

bool PluginRender::open(const std::string& dllPath, const std::vector<uint8_t>& block, int32_t clipBytes,
                        int16_t formatFlags, int32_t sampleRateHz, std::string& error) {
    state_ = new State;
    if (!loadPlugin(dllPath, state_->plugin, error)) {
        delete state_;
        state_ = nullptr;
        return false;
    }
    uint8_t** settings = allocateBlockThroughHost(kSettingsBlockBytes);
    if (!settings || !*settings) {
        error = "the host library gave no settings block";
        unloadPlugin(state_->plugin);
        delete state_;
        state_ = nullptr;
        return false;
    }
    std::memcpy(*settings, block.data(), size_t(kSettingsBlockBytes));
    state_->record.setSettingsHandle(settings);
    state_->record.setClip(clipBytes, formatFlags, sampleRateHz);
    return true;
}

ExecuteBuffer PluginRender::execute() {
    State* s = state_;
    return [s](const uint8_t* source, uint8_t* dest, int32_t offsetBytes, int32_t lengthBytes) {
        s->record.setBuffers(source, dest, offsetBytes, lengthBytes);
        s->plugin.xFilter(kSelectorExecute, s->record.handle());
    };
}

void PluginRender::finish(std::vector<uint8_t>& block) {
    if (!state_) return;
    // The plug-in reads the block through the handle afresh on every call.
    std::memcpy(block.data(), state_->record.block(), size_t(kSettingsBlockBytes));
    unloadPlugin(state_->plugin);
    delete state_;
    state_ = nullptr;
}

PluginRender::~PluginRender() {
    if (!state_) return;
    unloadPlugin(state_->plugin);
    delete state_;
}

}  // namespace corv
