#include "plugins/hosted/field_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace corv::hosted {

const char* const kClapWindowApi = "x11";
const char* const kVst3PlatformType = "X11EmbedWindowID";

struct FieldWindow::Parts {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    uint32_t width = 0, height = 0;
    FieldEditor* editor = nullptr;
    std::vector<uint32_t> pixels;  // the picture as X takes it
};

std::unique_ptr<FieldWindow> FieldWindow::open(uintptr_t parent, uint32_t width, uint32_t height,
                                               FieldEditor& editor) {
    auto parts = std::make_unique<Parts>();
    parts->display = XOpenDisplay(nullptr);
    if (!parts->display) return nullptr;
    Display* d = parts->display;
    parts->width = width;
    parts->height = height;
    parts->editor = &editor;
    parts->window = XCreateSimpleWindow(d, Window(parent), 0, 0, width, height, 0, 0, 0x1E2226);
    XSelectInput(d, parts->window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);
    parts->gc = XCreateGC(d, parts->window, 0, nullptr);
    XFlush(d);
    return std::unique_ptr<FieldWindow>(new FieldWindow(std::move(parts)));
}

FieldWindow::FieldWindow(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

FieldWindow::~FieldWindow() {
    parts_->editor->release();
    XFreeGC(parts_->display, parts_->gc);
    XDestroyWindow(parts_->display, parts_->window);
    XCloseDisplay(parts_->display);
}

void FieldWindow::show(bool shown) {
    if (shown) XMapRaised(parts_->display, parts_->window);
    else XUnmapWindow(parts_->display, parts_->window);
    XFlush(parts_->display);
}

void FieldWindow::resize(uint32_t width, uint32_t height) {
    parts_->width = width;
    parts_->height = height;
    XResizeWindow(parts_->display, parts_->window, width, height);
    XFlush(parts_->display);
}

namespace {
void draw(FieldWindow::Parts& p) {
    const FieldPicture picture = p.editor->picture(p.width, p.height);
    if (!picture.pixels) return;
    // The picture's 0xAARRGGBB words are a 24-bit TrueColor visual's pixels as they are.
    p.pixels.assign(picture.pixels, picture.pixels + size_t(picture.width) * size_t(picture.height));
    XImage* image = XCreateImage(p.display, DefaultVisual(p.display, DefaultScreen(p.display)),
                                 uint32_t(DefaultDepth(p.display, DefaultScreen(p.display))), ZPixmap, 0,
                                 reinterpret_cast<char*>(p.pixels.data()), uint32_t(picture.width),
                                 uint32_t(picture.height), 32, picture.strideBytes);
    if (!image) return;
    XPutImage(p.display, p.window, p.gc, image, 0, 0, 0, 0, uint32_t(picture.width), uint32_t(picture.height));
    image->data = nullptr;  // the pixels are ours
    XDestroyImage(image);
    // The field's labels: left, centre and right along the front, the surround at the rear.
    const FieldEditor::Layout l = p.editor->layout(p.width, p.height);
    const int32_t side = int32_t(l.side), left = (picture.width - side) / 2;
    XSetForeground(p.display, p.gc, FieldDisplay::kFront);
    auto label = [&](int32_t x, int32_t y, const char* text) {
        XDrawString(p.display, p.window, p.gc, x, y, text, int(std::strlen(text)));
    };
    label(left + 8, 18, "L");
    label(left + side / 2 - 3, 18, "C");
    label(left + side - 16, 18, "R");
    label(left + side / 2 - 3, side - 10, "S");
    // Each control's row: its name, and its value over its track.
    for (const FieldEditor::RowText& row : p.editor->rowTexts(p.width, p.height)) {
        const int32_t baseline = row.y + int32_t(l.rowHeight) / 2 + 4;
        label(6, baseline, row.label.c_str());
        label(int32_t(l.trackLeft) + 4, baseline, row.value.c_str());
    }
    XFlush(p.display);
}
}  // namespace

void FieldWindow::pump() {
    Parts& p = *parts_;
    while (XPending(p.display)) {
        XEvent e;
        XNextEvent(p.display, &e);
        switch (e.type) {
            case ButtonPress:
                if (e.xbutton.button == Button1) p.editor->press(e.xbutton.x, e.xbutton.y, p.width, p.height);
                break;
            case MotionNotify: p.editor->drag(e.xmotion.x, e.xmotion.y, p.width, p.height); break;
            case ButtonRelease:
                if (e.xbutton.button == Button1) p.editor->release();
                break;
            case ConfigureNotify:
                p.width = uint32_t(e.xconfigure.width);
                p.height = uint32_t(e.xconfigure.height);
                break;
            default: break;
        }
    }
    draw(p);
}

}  // namespace corv::hosted
