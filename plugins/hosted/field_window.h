#pragma once
// The plug-in's window: a child of the window the host gives (an X11 window
// id on Linux, an HWND on Windows), showing the FieldEditor's picture with the
// field's labels and passing the mouse to it. It starts no thread. On X11 it
// has its own connection to the display, and the host's GUI thread calls
// pump() (from its timer or run loop), which handles what came and redraws;
// on Windows the host's message loop runs it, and it redraws on a timer of
// its own (pump() does nothing more). One implementation is built per
// platform: plugins/x11/, plugins/hwnd/.
#include <cstdint>
#include <memory>

#include "plugins/hosted/field_editor.h"

namespace corv::hosted {

class FieldWindow {
public:
    // The window inside `parent`, `width` x `height` pixels; null when it
    // cannot be made (no display).
    static std::unique_ptr<FieldWindow> open(uintptr_t parent, uint32_t width, uint32_t height, FieldEditor& editor);
    ~FieldWindow();
    FieldWindow(const FieldWindow&) = delete;
    FieldWindow& operator=(const FieldWindow&) = delete;

    void show(bool shown);
    void resize(uint32_t width, uint32_t height);
    // Handles the pending events and draws a new picture (GUI thread).
    void pump();

    struct Parts;

private:
    explicit FieldWindow(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// The name of the platform's window kind in each format: CLAP's window API
// and VST3's platform type.
extern const char* const kClapWindowApi;
extern const char* const kVst3PlatformType;

}  // namespace corv::hosted
