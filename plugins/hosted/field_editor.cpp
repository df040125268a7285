/*
 * Draws a plug-in's field with a row for each level and percentage control, and turns pointer
 * gestures on that picture into edits sent to a sink. Only the panner variants are editable; the
 * others just show a picture. layout() supplies the geometry for drawing, texts and hit tests, so
 * what is drawn and what is pressed agree. A gesture runs press(), drag(), release(): dragging_
 * marks it open, and row_ holds the dragged row, or -1 for the field.
 */
#include "plugins/hosted/field_editor.h"

#include <algorithm>
#include <cmath>

namespace corv::hosted {

using namespace ports;

namespace {
bool isPanner(Variant v) { return v == Variant::stereo || v == Variant::mono || isDiscrete(v); }
// The display's rate for its trail: the window notes the values once a tick,
// as if that many frames had passed (the display's clock in milliseconds).
constexpr int32_t kDisplayRateHz = 1000;
}  // namespace

FieldEditor::FieldEditor(HostedInstance& instance, EditSink& sink)
    : instance_(instance), sink_(sink), editable_(isPanner(instance.variant())) {
    // Leaving here keeps rows_ empty, so size() asks for a plain square.
    if (!editable_) return;
    // The window's own trail: where the source was over the last second.
    display_.setTrailSteps(FieldDisplay::kStepsPerSecond);
    // x and y get no row, because the field itself edits them.
    for (uint32_t i = 0; i < parameterCount(instance.variant()); ++i) {
        const Parameter* p = parameterAt(instance.variant(), i);
        if (p->port->unit == Unit::decibels || p->port->unit == Unit::percent) rows_.push_back(p);
    }
}

void FieldEditor::size(double scale, uint32_t& width, uint32_t& height) const {
    const uint32_t side = uint32_t(kFieldSide * scale + 0.5);
    width = side;
    // The row height is a whole division, as in layout(). When side is a multiple of kRowsPerSide,
    // layout() gets exactly this side back from the size.
    height = side + uint32_t(rows_.size()) * (side / kRowsPerSide);
}

FieldEditor::Layout FieldEditor::layout(uint32_t width, uint32_t height) const {
    // The field as large as the window leaves it beside the rows, which take
    // their share of its side.
    const uint32_t rows = uint32_t(rows_.size());
    // The height is shared as kRowsPerSide parts for the field and one part for each row, and the
    // width caps the result.
    uint32_t side = std::min(width, height * kRowsPerSide / (kRowsPerSide + rows));
    side = std::max<uint32_t>(side, 8);
    const uint32_t rowHeight = side / kRowsPerSide;
    // The track starts at 30% of the width and stops 8 pixels short of the right edge: a width of
    // 300 gives 90 to 292.
    return {side, rowHeight, width * 3 / 10, width > 8 ? width - 8 : width};
}

std::vector<FieldEditor::RowText> FieldEditor::rowTexts(uint32_t width, uint32_t height) const {
    const Layout l = layout(width, height);
    std::vector<RowText> texts;
    for (uint32_t k = 0; k < rows_.size(); ++k) {
        // The dragged row shows the gesture's own value, whatever the instance holds at that
        // moment.
        const double v = dragging_ && row_ == int32_t(k) ? rowDragValue_ : instance_.value(rows_[k]->id);
        std::string label = rows_[k]->port->name;
        const size_t cut = label.find(" level");
        if (cut != std::string::npos) label.resize(cut);  // "Left level": "Left"
        if (rows_[k]->port->unit == Unit::percent) label = "Limit";
        texts.push_back({label, valueText(*rows_[k], v), int32_t(l.side + k * l.rowHeight)});
    }
    return texts;
}

double FieldEditor::rowValue(uint32_t row, int32_t px, const Layout& l) const {
    const Parameter& p = *rows_[row];
    const double span = double(l.trackRight) - double(l.trackLeft);
    // A pointer beyond either end of the track gives the minimum or maximum. On a track from 90 to
    // 292, pixel 191 gives t = 0.5. In a very narrow window the span can be zero or negative, and
    // the minimum is used.
    const double t = span > 0 ? std::clamp((double(px) - l.trackLeft) / span, 0.0, 1.0) : 0.0;
    const double v = p.minimum + t * (p.maximum - p.minimum);
    return p.steps ? std::round(v) : v;
}

void FieldEditor::fieldAt(int32_t px, int32_t py, uint32_t width, uint32_t height, int16_t& x, int16_t& y) {
    // The inverse of FieldDisplay::fieldPixel for the square the picture centres across.
    const int32_t side = int32_t(std::min(width, height));
    const int32_t left = (int32_t(width) - side) / 2;
    // At least 1, so a tiny window cannot cause a division by zero below.
    const int32_t span = std::max(1, side - 1 - 2 * FieldDisplay::kMargin);
    const double fx = double(px - left - FieldDisplay::kMargin) * 511.0 / span;
    const double fy = double(py - FieldDisplay::kMargin) * 255.0 / span;
    // Points outside the field land on its edge. With a span of 400, a point 200 pixels in gives
    // 255.5, which lround takes to 256.
    x = int16_t(std::clamp(std::lround(fx), 0L, 511L));
    y = int16_t(std::clamp(std::lround(fy), 0L, 255L));
}

FieldPicture FieldEditor::picture(uint32_t width, uint32_t height, uint32_t elapsedMs) {
    if (!editable_) {
        if (PluginInstance* running = instance_.plugin()) return running->renderDisplay(width, height);
        return display_.render(width, height);  // not running: the field alone
    }
    // While the field is dragged, x_ and y_ keep what moveTo() set, so the dot stays under the
    // pointer. Otherwise, even during a row drag, they follow the instance.
    if (!dragging_ || row_ >= 0) {
        x_ = int16_t(instance_.value(kPortX));
        y_ = int16_t(instance_.value(kPortY));
    }
    // Time moves on by at least one millisecond, even between two pictures in the same
    // millisecond.
    display_.note(x_, y_, std::max<uint32_t>(elapsedMs, 1), kDisplayRateHz);
    const Layout l = layout(width, height);
    const FieldPicture field = display_.render(width, l.side);
    if (rows_.empty() || field.width <= 0) return field;
    // The field on top, then a row a control: its track, filled up to the value.
    const int32_t w = field.width, h = std::max<int32_t>(field.height, int32_t(std::min<uint32_t>(height, 2048)));
    // The returned picture points into pixels_, so it holds only until the next call redraws it.
    pixels_.assign(size_t(w) * size_t(h), FieldDisplay::kBackground);
    for (int32_t y = 0; y < field.height && y < h; ++y)
        std::copy_n(field.pixels + size_t(y) * size_t(w), w, pixels_.data() + size_t(y) * size_t(w));
    // Both corners are included and the rectangle is clipped to the picture; one with its ends
    // reversed draws nothing.
    auto fill = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {
        for (int32_t y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
            for (int32_t x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) pixels_[size_t(y) * size_t(w) + size_t(x)] = c;
    };
    for (uint32_t k = 0; k < rows_.size(); ++k) {
        const Parameter& p = *rows_[k];
        const double v = dragging_ && row_ == int32_t(k) ? rowDragValue_ : instance_.value(p.id);
        const double t = p.maximum > p.minimum ? (v - p.minimum) / (p.maximum - p.minimum) : 0.0;
        // The 3-pixel insets keep neighbouring rows apart: with a side of 300 and rows of 20, the
        // first covers 303 to 317. A row under 6 pixels high has no room left and is not drawn.
        const int32_t top = int32_t(l.side + k * l.rowHeight) + 3, bottom = int32_t(l.side + (k + 1) * l.rowHeight) - 3;
        const int32_t left = int32_t(l.trackLeft), right = int32_t(l.trackRight);
        fill(left, top, right, bottom, FieldDisplay::kField);
        fill(left, top, left + int32_t(std::lround(t * (right - left))), bottom, FieldDisplay::kTrail);
        // Drawn last, so the value's fill does not cover the edge line.
        fill(left, bottom, right, bottom, FieldDisplay::kEdge);
    }
    return {pixels_.data(), w, h, w * 4};
}

FieldPicture FieldEditor::picture(uint32_t width, uint32_t height) {
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    uint32_t elapsed = 0;
    if (lastPicture_ == steady_clock::time_point{} || now - lastPicture_ > minutes(1)) {
        lastPicture_ = now;  // the first picture, or the first after a long pause: the trail starts again
        elapsed = 60000;
    } else {
        // Whole milliseconds are taken off the clock, the rest left for the next picture.
        elapsed = uint32_t(duration_cast<milliseconds>(now - lastPicture_).count());
        // Adding only the counted milliseconds keeps the clock from drifting: after 16.7 ms, 16
        // are counted and 0.7 stays for the next picture.
        lastPicture_ += milliseconds(elapsed);
    }
    return picture(width, height, elapsed);
}

void FieldEditor::moveTo(int16_t x, int16_t y) {
    // Only a coordinate that changed is sent, so a level drag sends no y edits.
    if (x != x_) sink_.performEdit(kPortX, x);
    if (y != y_) sink_.performEdit(kPortY, y);
    x_ = x;
    y_ = y;
}

bool FieldEditor::press(int32_t px, int32_t py, uint32_t width, uint32_t height) {
    // A second press during a gesture is refused, so no edit is begun twice before release() ends
    // it.
    if (!editable_ || dragging_) return false;
    const Layout l = layout(width, height);
    if (py >= int32_t(l.side)) {
        // Rows can be 0 pixels high in a small window, and -1 then refuses the press. With a side
        // of 300 and rows of 20, py = 325 is row 1.
        const int32_t row = l.rowHeight ? (py - int32_t(l.side)) / int32_t(l.rowHeight) : -1;
        if (row < 0 || row >= int32_t(rows_.size())) return false;
        dragging_ = true;
        row_ = row;
        rowDragValue_ = rowValue(uint32_t(row), px, l);
        sink_.beginEdit(rows_[size_t(row)]->id);
        sink_.performEdit(rows_[size_t(row)]->id, rowDragValue_);
        return true;
    }
    dragging_ = true;
    row_ = -1;
    sink_.beginEdit(kPortX);
    sink_.beginEdit(kPortY);
    int16_t x, y;
    fieldAt(px, py, width, l.side, x, y);
    // The first value of the gesture is sent whatever it is, so the host has it.
    x_ = int16_t(~x), y_ = int16_t(~y);
    // The complement differs from the value in every bit (255 becomes -256), so both comparisons
    // in moveTo() find a change.
    moveTo(x, y);
    return true;
}

void FieldEditor::drag(int32_t px, int32_t py, uint32_t width, uint32_t height) {
    if (!dragging_) return;
    const Layout l = layout(width, height);
    // The row chosen at the press keeps the gesture, wherever the pointer goes vertically.
    if (row_ >= 0) {
        const double v = rowValue(uint32_t(row_), px, l);
        if (v != rowDragValue_) sink_.performEdit(rows_[size_t(row_)]->id, rowDragValue_ = v);
        return;
    }
    int16_t x, y;
    fieldAt(px, py, width, l.side, x, y);
    moveTo(x, y);
}

void FieldEditor::release() {
    if (!dragging_) return;
    dragging_ = false;
    if (row_ >= 0) {
        sink_.endEdit(rows_[size_t(row_)]->id);
        // Cleared only after endEdit, which needs it to find the parameter.
        row_ = -1;
        return;
    }
    sink_.endEdit(kPortX);
    sink_.endEdit(kPortY);
}

}  // namespace corv::hosted
