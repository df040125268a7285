#include "cli/edit_command.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/host_record.h"
#include "core/settings_block.h"
#include "files/file_io.h"
#include "host/plugin_host.h"
#include "wav/wav_file.h"

namespace corv {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int16_t kResultOk = 0;
constexpr int16_t kResultCancel = 2;

// Without --clip the path is timed over ten seconds of 16-bit stereo at 44100 Hz.
constexpr int32_t kDefaultRateHz = 44100;
constexpr int32_t kDefaultClipSeconds = 10;

}  // namespace


namespace {


int failure(const std::string& message) {
    std::fprintf(stderr, "corvantine: %s\n", message.c_str());
    return kExitFailure;
}

std::string besideThisProgram(const char* fileName) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of("\\/") + 1) + fileName;
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool writeBlock(const std::string& path, const uint8_t* block, std::string& error) {
    return writeWholeFile(path, std::vector<uint8_t>(block, block + kSettingsBlockBytes), error);
}

}  // namespace

namespace {

// The clip the path is laid out over, in the record; "" or the problem.
std::string setClip(HostRecord& record, const std::string& clipPath) {
    if (clipPath.empty()) {
        record.setClip(kDefaultClipSeconds * kDefaultRateHz * 4, kFormatStereo | kFormat16Bit, kDefaultRateHz);
        return {};
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readWholeFile(clipPath, bytes, error)) return clipPath + ": " + error;
    WavClip clip;
    const std::string problem = parseWav(bytes, clip);
    if (!problem.empty()) return clipPath + ": " + problem;
    record.setClip(int32_t(clip.data.size()), clip.formatFlags(), clip.sampleRateHz);
    return {};
}

// An existing block goes to the plug-in through a handle of our host library,
// as a host keeps it; a missing file lets setup create one. "" or the problem.
std::string passExistingBlock(HostRecord& record, const std::string& blockPath) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readWholeFile(blockPath, bytes, error)) return blockPath + ": " + error;
    if (bytes.size() != size_t(kSettingsBlockBytes))
        return blockPath + ": not a settings block (a block is 16384 bytes, this file has " +
               std::to_string(bytes.size()) + ")";
    uint8_t** handle = allocateBlockThroughHost(kSettingsBlockBytes);
    if (!handle || !*handle) return "the host library gave no settings block";
    std::memcpy(*handle, bytes.data(), size_t(kSettingsBlockBytes));
    record.setSettingsHandle(handle);
    return {};
}

// OK writes the block, Cancel leaves it; the exit status.
int editorOutcome(int16_t result, const HostRecord& record, const std::string& blockPath, bool existing) {
    std::string error;
    if (result == kResultOk && record.block()) {
        if (!writeBlock(blockPath, record.block(), error)) return failure(blockPath + ": cannot write: " + error);
        std::printf("wrote %s: %d path points\n", blockPath.c_str(), get(record.block(), block::pointCount));
        return kExitOk;
    }
    if (result == kResultCancel) {
        std::printf("cancelled: %s %s\n", blockPath.c_str(), existing ? "left as it was" : "not written");
        return kExitOk;
    }
    return failure("the editor could not be opened (setup gave " + std::to_string(result) + ")");
}

}  // namespace

int runEditCommand(const std::string& blockPath, const std::string& clipPath, const std::string& pluginPath) {
    if (!clipPath.empty() && sameFile(blockPath, clipPath))
        return failure(blockPath + ": the block is the same file as the clip");
    HostRecord record;
    if (const std::string problem = setClip(record, clipPath); !problem.empty()) return failure(problem);
    const bool existing = fileExists(blockPath);
    if (existing)
        if (const std::string problem = passExistingBlock(record, blockPath); !problem.empty()) return failure(problem);

    LoadedPlugin plugin;
    std::string error;
    if (!loadPlugin(pluginPath.empty() ? besideThisProgram("corvantine.dll") : pluginPath, plugin, error))
        return failure(error);
    hostMainWindow();  // the owner the plug-in asks ordinal 235 for
    const int16_t result = plugin.xFilter(kSelectorSetup, record.handle());
    const int status = editorOutcome(result, record, blockPath, existing);
    unloadPlugin(plugin);
    return status;
}

}  // namespace corv
