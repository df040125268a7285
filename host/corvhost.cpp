// corvhost: our stand-in video editor. Loads a plug-in by path, recognises it,
// builds a record for a clip and runs the plug-in's setup (its editor), closing
// the editor itself for tests or leaving it to a person on a real display.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "host/plugin_host.h"
#include "host/preminfo.h"
#include "core/host_record.h"
#include "core/settings_block.h"

using namespace corv;

namespace {

void usage() {
    std::printf(
        "usage: corvhost info PLUGIN.dll\n"
        "       corvhost setup PLUGIN.dll [options]\n"
        "setup options:\n"
        "  --block FILE       start from this 16384-byte settings block (default: the plug-in creates one)\n"
        "  --save-block FILE  write the block as setup left it\n"
        "  --bits 16|8        sample width of the clip (default 16)\n"
        "  --mono             a clip without the stereo flag\n"
        "  --rate HZ          sample rate of the clip (default 44100)\n"
        "  --clip-bytes N     length of the clip's audio in bytes (default 400000)\n"
        "  --ok | --cancel    close the editor at once with OK or Cancel (default: leave it to you)\n"
        "  --screenshot FILE  once the editor has painted, save its window as a 24-bit .bmp, then Cancel\n");
}

// The dialog window as it stands on the screen, caption and frame included,
// written as a bottom-up 24-bit .bmp file.
bool saveWindowBitmap(HWND window, const std::string& path) {
    const WindowPixels shot = captureWindow(window, true);
    if (shot.bits.empty()) return false;
    const uint32_t strideBytes = (uint32_t(shot.width) * 3 + 3) & ~3u;
    const uint32_t imageBytes = strideBytes * uint32_t(shot.height);
    std::vector<uint8_t> file(14 + 40, 0);
    auto put16 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 2; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()) + imageBytes);
    put32(10, uint32_t(file.size()));
    put32(14, 40);  // the info header's size
    put32(18, uint32_t(shot.width));
    put32(22, uint32_t(shot.height));  // bottom row first
    put16(26, 1);                      // planes
    put16(28, 24);                     // bits per pixel
    put32(34, imageBytes);
    for (int y = shot.height - 1; y >= 0; --y) {
        const uint32_t* row = shot.bits.data() + size_t(y) * size_t(shot.width);
        for (int x = 0; x < shot.width; ++x) {
            file.push_back(uint8_t(row[x]));        // blue
            file.push_back(uint8_t(row[x] >> 8));   // green
            file.push_back(uint8_t(row[x] >> 16));  // red
        }
        while ((file.size() - 54) % 4) file.push_back(0);
    }
    std::string error;
    return writeWholeFile(path, file, error);
}

int info(const std::string& path) {
    LoadedPlugin plugin;
    std::string error;
    if (!loadPlugin(path, plugin, error)) {
        std::fprintf(stderr, "corvhost: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: audio filter \"%s\"\n", path.c_str(), plugin.name.c_str());
    unloadPlugin(plugin);
    return 0;
}

// What `setup` is asked to do, from its command line.
struct SetupOptions {
    std::string blockIn, blockOut, screenshot;
    int bits = 16, rate = 44100, clipBytes = 400000;
    int close = 0;  // IDOK or IDCANCEL: the editor is closed at once with it
    bool mono = false;
};

// Reads setup's options; 0 when they are good, else the exit status (2), the
// reason printed.
int parseSetupOptions(int argc, char** argv, SetupOptions& o) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "corvhost: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--block") o.blockIn = value("--block");
        else if (arg == "--save-block") o.blockOut = value("--save-block");
        else if (arg == "--bits") o.bits = std::atoi(value("--bits"));
        else if (arg == "--rate") o.rate = std::atoi(value("--rate"));
        else if (arg == "--clip-bytes") o.clipBytes = std::atoi(value("--clip-bytes"));
        else if (arg == "--mono") o.mono = true;
        else if (arg == "--ok") o.close = IDOK;
        else if (arg == "--cancel") o.close = IDCANCEL;
        else if (arg == "--screenshot") o.screenshot = value("--screenshot");
        else {
            std::fprintf(stderr, "corvhost: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (o.bits != 8 && o.bits != 16) {
        std::fprintf(stderr, "corvhost: --bits must be 16 or 8\n");
        return 2;
    }
    return 0;
}

// A stored settings block handed to the plug-in through the host library's
// allocation, as the host hands a clip's saved settings.
bool giveStoredBlock(const std::string& path, HostRecord& record) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readWholeFile(path, bytes, error)) {
        std::fprintf(stderr, "corvhost: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    if (bytes.size() != size_t(kSettingsBlockBytes)) {
        std::fprintf(stderr, "corvhost: %s: not a %d-byte settings block\n", path.c_str(), kSettingsBlockBytes);
        return false;
    }
    uint8_t** handle = allocateBlockThroughHost(kSettingsBlockBytes);
    if (!handle || !*handle) {
        std::fprintf(stderr, "corvhost: the host library gave no settings block\n");
        return false;
    }
    std::memcpy(*handle, bytes.data(), bytes.size());
    record.setSettingsHandle(handle);
    return true;
}

bool saveBlock(const HostRecord& record, const std::string& path) {
    if (!record.block()) {
        std::fprintf(stderr, "corvhost: the plug-in made no settings block\n");
        return false;
    }
    std::string error;
    if (!writeWholeFile(path, std::vector<uint8_t>(record.block(), record.block() + kSettingsBlockBytes), error)) {
        std::fprintf(stderr, "corvhost: %s: cannot write the block: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// Runs the plug-in's setup on a record for the clip; the editor is left to a
// person, closed at once (--ok, --cancel), or photographed and cancelled.
int setup(const std::string& path, int argc, char** argv) {
    SetupOptions o;
    if (const int status = parseSetupOptions(argc, argv, o)) return status;
    LoadedPlugin plugin;
    std::string error;
    if (!loadPlugin(path, plugin, error)) {
        std::fprintf(stderr, "corvhost: %s\n", error.c_str());
        return 1;
    }
    HostRecord record;
    record.setClip(o.clipBytes, int16_t((o.mono ? 0 : kFormatStereo) | (o.bits == 16 ? kFormat16Bit : 0)), o.rate);
    if (!o.blockIn.empty() && !giveStoredBlock(o.blockIn, record)) return 1;

    DialogDriver driver = o.close ? closeWith(o.close) : DialogDriver([](HWND) {});
    bool screenshotSaved = false;
    if (!o.screenshot.empty()) {
        o.close = IDCANCEL;
        driver = [&](HWND dialog) {
            UpdateWindow(dialog);  // the first paint, with the stored path, has happened
            screenshotSaved = saveWindowBitmap(dialog, o.screenshot);
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        };
    }
    const DrivenSetup outcome = runSetupDriven(plugin, record, driver, o.close ? 20000 : 0x7FFFFFFF);
    for (const HostMessageBox& box : outcome.messageBoxes)
        std::printf("message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
    std::printf("setup returned %d\n", outcome.result);
    if (!o.screenshot.empty() && !screenshotSaved) {
        std::fprintf(stderr, "corvhost: %s: cannot save the screenshot\n", o.screenshot.c_str());
        return 1;
    }
    if (!o.blockOut.empty() && !saveBlock(record, o.blockOut)) return 1;
    unloadPlugin(plugin);
    return outcome.timedOut ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        usage();
        return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) ? 0 : 2;
    }
    const std::string command = argv[1];
    if (command == "info") return info(argv[2]);
    if (command == "setup") return setup(argv[2], argc - 3, argv + 3);
    usage();
    return 2;
}
