#pragma once
// What a video editor does with an audio-filter plug-in, for our host program,
// the Windows build of the command-line tool and the tests: load the library,
// recognise it by its resources, build records, call its entry.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corv {

// The plug-in's entry: cdecl, selector in a 32-bit slot (low 16 bits count).
using XFilterEntry = int16_t(__cdecl*)(int32_t selector, uint8_t** recordHandle);

struct LoadedPlugin {
    HMODULE module = nullptr;
    std::string name;  // from the TEXT resource
    XFilterEntry xFilter = nullptr;
};

// Loads the DLL at path, checks that its TYPE resource says AFlt, reads its name
// from TEXT and finds xFilter. On failure returns false with a one-line reason.
bool loadPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error);
void unloadPlugin(LoadedPlugin& plugin);

// Reads resource (type, 1000) of the module; empty if it is absent.
std::string readPluginResource(HMODULE module, const char* type);

// A host record with its handle. The record is larger than the fields the
// plug-in uses; the bytes after them are the host's own.
struct HostRecord {
    uint8_t bytes[64] = {};
    uint8_t* pointer = nullptr;
    // Records are copied by value; the handle always points at this copy's bytes.
    uint8_t** handle() {
        pointer = bytes;
        return &pointer;
    }

    // The settings handle stored in the record (null before the first setup).
    uint8_t** settingsHandle() const;
    uint8_t* block() const;  // the block behind the settings handle, or null
    void setSettingsHandle(uint8_t** h);
    void setBuffers(const uint8_t* source, uint8_t* dest, int32_t offsetBytes, int32_t lengthBytes);
    void setClip(int32_t clipLengthBytes, int16_t formatFlags, int32_t sampleRateHz);
};

// A new zero-filled block through our host library's ordinal 379, as the
// plug-in's own setup would get it.
uint8_t** allocateBlockThroughHost(int32_t sizeBytes);

// The host's main window, created once and reported by ordinal 235.
HWND hostMainWindow();

// Runs setup (selector 1) with the editor driven by `driver`, which is called
// on the host's thread once the editor dialog is active (from a timer of the
// host's main window, while the modal loop runs). The driver closes the dialog
// (for instance by sending WM_COMMAND IDOK). If the dialog is still open after
// timeoutMs the host cancels it and sets timedOut. Returns xFilter's result.
// A message box the editor opened during a driven setup; the host answers OK.
struct HostMessageBox {
    std::string caption, text;
    HWND owner = nullptr;
};
struct DrivenSetup {
    int16_t result = 0;
    bool dialogSeen = false;
    bool timedOut = false;
    std::vector<HostMessageBox> messageBoxes;
};
using DialogDriver = std::function<void(HWND dialog)>;
DrivenSetup runSetupDriven(const LoadedPlugin& plugin, HostRecord& record, const DialogDriver& driver,
                           int timeoutMs = 20000);

// The pixels of a window as they stand on its surface, top row first, each
// 0x00RRGGBB: its client area, or the whole window with frame and caption.
struct WindowPixels {
    int width = 0, height = 0;
    std::vector<uint32_t> bits;
};
WindowPixels captureWindow(HWND window, bool wholeWindow);

// Convenience drivers: close the editor at once with OK or with Cancel.
DialogDriver closeWith(int commandId);

}  // namespace corv
