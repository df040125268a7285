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
constexpr int kExitUsage = 2;
constexpr int16_t kResultOk = 0;
constexpr int16_t kResultCancel = 2;

// Without --clip the path is timed over ten seconds of 16-bit stereo at 44100 Hz.
constexpr int32_t kDefaultRateHz = 44100;
constexpr int32_t kDefaultClipSeconds = 10;

}  // namespace

const char* const kEditUsage =
    "usage: corvantine edit BLOCK [--clip IN.wav] [--plugin DLL]\n"
    "  opens the plug-in's editor on BLOCK (a new block if the file does not exist);\n"
    "  OK writes BLOCK, Cancel leaves it as it was\n"
    "  --clip IN.wav   the clip the path is laid out over (default: 10 s of 16-bit stereo at 44100 Hz)\n"
    "  --plugin DLL    the plug-in to open (default: corvantine.dll beside this program)\n";

namespace {

int usageError(const std::string& message) {
    std::fprintf(stderr, "corvantine: %s\nTry 'corvantine --help' or 'corvantine edit --help'.\n", message.c_str());
    return kExitUsage;
}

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

int runEditCommand(int argc, char** argv) {
    std::vector<std::string> positional;
    std::string clipPath, pluginPath = besideThisProgram("corvantine.dll");
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i], value;
        const size_t eq = word.find('=');
        const bool inlineValue = word.rfind("--", 0) == 0 && eq != std::string::npos;
        if (inlineValue) {
            value = word.substr(eq + 1);
            word = word.substr(0, eq);
        }
        if (word == "--clip" || word == "--plugin") {
            if (!inlineValue) {
                if (i + 1 >= argc) return usageError(word + " needs a value");
                value = argv[++i];
            }
            (word == "--clip" ? clipPath : pluginPath) = value;
        } else if (word == "--help" || word == "-h") {
            std::fputs(kEditUsage, stdout);
            return kExitOk;
        } else if (word.rfind("--", 0) == 0) {
            return usageError("edit: unknown option " + word);
        } else {
            positional.push_back(word);
        }
    }
    if (positional.size() != 1) return usageError("edit needs the BLOCK file to edit");
    const std::string& blockPath = positional[0];
    if (!clipPath.empty() && sameFile(blockPath, clipPath))
        return failure(blockPath + ": the block is the same file as the clip");

    HostRecord record;
    std::string error;
    if (clipPath.empty()) {
        record.setClip(kDefaultClipSeconds * kDefaultRateHz * 4, kFormatStereo | kFormat16Bit, kDefaultRateHz);
    } else {
        std::vector<uint8_t> bytes;
        if (!readWholeFile(clipPath, bytes, error)) return failure(clipPath + ": " + error);
        WavClip clip;
        const std::string problem = parseWav(bytes, clip);
        if (!problem.empty()) return failure(clipPath + ": " + problem);
        record.setClip(int32_t(clip.data.size()), clip.formatFlags(), clip.sampleRateHz);
    }

    // An existing block goes to the plug-in through a handle of our host
    // library, as a host keeps it; a missing file lets setup create one.
    const bool existing = fileExists(blockPath);
    if (existing) {
        std::vector<uint8_t> bytes;
        if (!readWholeFile(blockPath, bytes, error)) return failure(blockPath + ": " + error);
        if (bytes.size() != size_t(kSettingsBlockBytes))
            return failure(blockPath + ": not a settings block (a block is 16384 bytes, this file has " +
                           std::to_string(bytes.size()) + ")");
        uint8_t** handle = allocateBlockThroughHost(kSettingsBlockBytes);
        if (!handle || !*handle) return failure("the host library gave no settings block");
        std::memcpy(*handle, bytes.data(), size_t(kSettingsBlockBytes));
        record.setSettingsHandle(handle);
    }

    LoadedPlugin plugin;
    if (!loadPlugin(pluginPath, plugin, error)) return failure(error);
    hostMainWindow();  // the owner the plug-in asks ordinal 235 for
    const int16_t result = plugin.xFilter(kSelectorSetup, record.handle());

    int status = kExitOk;
    if (result == kResultOk && record.block()) {
        if (writeBlock(blockPath, record.block(), error)) {
            std::printf("wrote %s: %d path points\n", blockPath.c_str(), get(record.block(), block::pointCount));
        } else {
            status = failure(blockPath + ": cannot write: " + error);
        }
    } else if (result == kResultCancel) {
        std::printf("cancelled: %s %s\n", blockPath.c_str(), existing ? "left as it was" : "not written");
    } else {
        status = failure("the editor could not be opened (setup gave " + std::to_string(result) + ")");
    }
    unloadPlugin(plugin);
    return status;
}

}  // namespace corv
