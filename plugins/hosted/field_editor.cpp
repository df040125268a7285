#include "plugins/hosted/field_editor.h"

#include <algorithm>
#include <cmath>

namespace corv::hosted {

using namespace ports;

namespace {
bool isPanner(Variant v) { return v == Variant::stereo || v == Variant::mono || isDiscrete(v); }
// The display's rate for its trail: the window notes the values once a tick,
// as if that many frames had passed (a trail point every 1/50 s).
constexpr int32_t kDisplayRateHz = 1000;
}  // namespace

FieldEditor::FieldEditor(HostedInstance& instance, EditSink& sink)
    : instance_(instance), sink_(sink), editable_(isPanner(instance.variant())) {}

void FieldEditor::fieldAt(int32_t px, int32_t py, uint32_t width, uint32_t height, int16_t& x, int16_t& y) {
    // The inverse of FieldDisplay::fieldPixel for the square the picture centres across.
    const int32_t side = int32_t(std::min(width, height));
    const int32_t left = (int32_t(width) - side) / 2;
    const int32_t span = std::max(1, side - 1 - 2 * FieldDisplay::kMargin);
    const double fx = double(px - left - FieldDisplay::kMargin) * 511.0 / span;
    const double fy = double(py - FieldDisplay::kMargin) * 255.0 / span;
    x = int16_t(std::clamp(std::lround(fx), 0L, 511L));
    y = int16_t(std::clamp(std::lround(fy), 0L, 255L));
}

FieldPicture FieldEditor::picture(uint32_t width, uint32_t height, uint32_t elapsedMs) {
    if (!editable_) {
        if (PluginInstance* running = instance_.plugin()) return running->renderDisplay(width, height);
        return display_.render(width, height);  // not running: the field alone
    }
    if (!dragging_) {
        x_ = int16_t(instance_.value(kPortX));
        y_ = int16_t(instance_.value(kPortY));
    }
    display_.note(x_, y_, std::max<uint32_t>(elapsedMs, 1), kDisplayRateHz);
    return display_.render(width, height);
}

void FieldEditor::moveTo(int16_t x, int16_t y) {
    if (x != x_) sink_.performEdit(kPortX, x);
    if (y != y_) sink_.performEdit(kPortY, y);
    x_ = x;
    y_ = y;
}

bool FieldEditor::press(int32_t px, int32_t py, uint32_t width, uint32_t height) {
    if (!editable_ || dragging_) return false;
    dragging_ = true;
    sink_.beginEdit(kPortX);
    sink_.beginEdit(kPortY);
    int16_t x, y;
    fieldAt(px, py, width, height, x, y);
    // The first value of the gesture is sent whatever it is, so the host has it.
    x_ = int16_t(~x), y_ = int16_t(~y);
    moveTo(x, y);
    return true;
}

void FieldEditor::drag(int32_t px, int32_t py, uint32_t width, uint32_t height) {
    if (!dragging_) return;
    int16_t x, y;
    fieldAt(px, py, width, height, x, y);
    moveTo(x, y);
}

void FieldEditor::release() {
    if (!dragging_) return;
    dragging_ = false;
    sink_.endEdit(kPortX);
    sink_.endEdit(kPortY);
}

}  // namespace corv::hosted
