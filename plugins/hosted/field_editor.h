#pragma once
// The plug-in's window, without its platform: what it shows and what a drag
// does. A panner's window shows the field with the source where its x and y
// parameters put it (and the trail behind it); pressing on the field and
// dragging moves the source, one gesture on x and y from the press to the
// release, each move a value of both. The decoders' and the fold-down's window
// shows what their inline display shows (the steering point, the mix's power
// centre), read-only. Everything here runs on the host's GUI thread; the
// values reach the audio thread through the format's own calls (EditSink).
#include <cstdint>

#include "plugins/common/field_display.h"
#include "plugins/hosted/hosted_instance.h"

namespace corv::hosted {

// Where a gesture goes: the format's begin/perform/end edit.
class EditSink {
public:
    virtual ~EditSink() = default;
    virtual void beginEdit(uint32_t id) = 0;
    virtual void performEdit(uint32_t id, double value) = 0;  // the parameter's own value
    virtual void endEdit(uint32_t id) = 0;
};

class FieldEditor {
public:
    // The window's size at scale 1, in pixels.
    static constexpr uint32_t kWidth = 320, kHeight = 320;

    FieldEditor(HostedInstance& instance, EditSink& sink);

    bool editable() const { return editable_; }

    // The picture of `width` x `height` pixels (GUI thread), after noting the
    // parameters' values `elapsedMs` since the last picture.
    FieldPicture picture(uint32_t width, uint32_t height, uint32_t elapsedMs);

    // The mouse in the window's pixels: a press on the field starts a gesture
    // (true), moves while pressed go to the sink, the release ends it.
    bool press(int32_t px, int32_t py, uint32_t width, uint32_t height);
    void drag(int32_t px, int32_t py, uint32_t width, uint32_t height);
    void release();
    bool dragging() const { return dragging_; }

    // The field position under a pixel of a window of that size, cut to the field.
    static void fieldAt(int32_t px, int32_t py, uint32_t width, uint32_t height, int16_t& x, int16_t& y);

private:
    void moveTo(int16_t x, int16_t y);

    HostedInstance& instance_;
    EditSink& sink_;
    bool editable_;
    bool dragging_ = false;
    int16_t x_ = 255, y_ = 0;  // where the drag has put the source
    FieldDisplay display_;     // a panner's: its parameters' values
};

}  // namespace corv::hosted
