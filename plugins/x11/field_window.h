#pragma once
// The plug-in's window on X11: a child of the window the host gives, showing
// the FieldEditor's picture with the field's labels, and passing the mouse to
// it. It has its own connection to the display and no thread: the host's GUI
// thread calls pump() (from its timer or run loop), which handles what came
// and redraws when there is something new to show.
#include <cstdint>
#include <memory>

#include "plugins/hosted/field_editor.h"

namespace corv::x11 {

class FieldWindow {
public:
    // The window inside `parent` (an X window id), `width` x `height` pixels;
    // null when the display cannot be opened.
    static std::unique_ptr<FieldWindow> open(unsigned long parent, uint32_t width, uint32_t height,
                                             hosted::FieldEditor& editor);
    ~FieldWindow();
    FieldWindow(const FieldWindow&) = delete;
    FieldWindow& operator=(const FieldWindow&) = delete;

    void show(bool shown);
    void resize(uint32_t width, uint32_t height);
    // Handles the pending events and draws a new picture (GUI thread).
    void pump(uint32_t elapsedMs);
    unsigned long id() const;

private:
    struct Parts;
    explicit FieldWindow(std::unique_ptr<Parts> parts);
    void draw(uint32_t elapsedMs);
    std::unique_ptr<Parts> parts_;
};

}  // namespace corv::x11
