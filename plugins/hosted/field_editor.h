#pragma once
// The plug-in's window, without its platform: what it shows and what a drag
// does. A panner's window shows the field with the source where its x and y
// parameters put it (and its trail of the last second, sampled once a tick
// from the values the audio thread and the host publish in atomics); pressing on the field and
// dragging moves the source, one gesture on x and y from the press to the
// release, each move a value of both. Under the field, one row a control, are
// its levels and the surround limit: dragging along a row is a gesture on
// that control. The decoders' and the fold-down's window
// shows what their inline display shows (the steering point, the mix's power
// centre), read-only. Everything here runs on the host's GUI thread; the
// values reach the audio thread through the format's own calls (EditSink).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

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
    // The field's side at scale 1, in pixels; each control's row is a
    // sixteenth of the field's side high.
    static constexpr uint32_t kFieldSide = 320, kRowsPerSide = 16;

    FieldEditor(HostedInstance& instance, EditSink& sink);

    bool editable() const { return editable_; }
    // The window's size at a scale: the field, the rows under it.
    void size(double scale, uint32_t& width, uint32_t& height) const;

    // Where the parts of a window of that size are: the field's square
    // (`side` pixels from the top), the controls' rows under it, each `rowHeight`
    // high, its track from `trackLeft` to the window's width less a margin.
    struct Layout {
        uint32_t side, rowHeight, trackLeft, trackRight;
    };
    Layout layout(uint32_t width, uint32_t height) const;
    // The rows' labels and value text, top to bottom, for the window to write.
    struct RowText {
        std::string label, value;
        int32_t y;  // the row's top
    };
    std::vector<RowText> rowTexts(uint32_t width, uint32_t height) const;

    // The picture of `width` x `height` pixels (GUI thread), after noting the
    // parameters' values `elapsedMs` since the last picture.
    FieldPicture picture(uint32_t width, uint32_t height, uint32_t elapsedMs);
    // The same, the time since the last picture read on the steady clock: what
    // the windows draw, so the trail is the last second however late a host's
    // timer comes, and a repaint between ticks adds no time.
    FieldPicture picture(uint32_t width, uint32_t height);

    // The mouse in the window's pixels: a press on the field or on a control's
    // row starts a gesture (true), moves while pressed go to the sink, the
    // release ends it.
    bool press(int32_t px, int32_t py, uint32_t width, uint32_t height);
    void drag(int32_t px, int32_t py, uint32_t width, uint32_t height);
    void release();
    bool dragging() const { return dragging_; }

    // The field position under a pixel of a window of that size, cut to the field.
    static void fieldAt(int32_t px, int32_t py, uint32_t width, uint32_t height, int16_t& x, int16_t& y);

private:
    void moveTo(int16_t x, int16_t y);
    double rowValue(uint32_t row, int32_t px, const Layout& l) const;

    HostedInstance& instance_;
    EditSink& sink_;
    bool editable_;
    std::vector<const Parameter*> rows_;  // the levels and the limit, in port order
    bool dragging_ = false;
    int32_t row_ = -1;   // the row being dragged, or -1 for the field
    double rowDragValue_ = 0;
    std::vector<uint32_t> pixels_;  // the picture with its rows
    int16_t x_ = 255, y_ = 0;  // where the drag has put the source
    FieldDisplay display_;     // a panner's: its parameters' values
    std::chrono::steady_clock::time_point lastPicture_{};  // none yet: the epoch
};

}  // namespace corv::hosted
