/*
 * Makes a child window inside the host's, paints the editor's picture and labels into it, and
 * passes the mouse to the editor. The timer only marks the window as needing a redraw; the drawing
 * happens in WM_PAINT. The window's user data points to the Parts that FieldWindow owns, and
 * windowProc uses default handling while that pointer is null, before open() sets it and after the
 * destructor clears it. The editor is borrowed and must outlive the window, whose destructor still
 * calls it.
 */
#include "plugins/hosted/field_window.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace corv::hosted {

const char* const kClapWindowApi = "win32";
const char* const kVst3PlatformType = "HWND";

namespace {
constexpr UINT_PTR kRedrawTimer = 1;
constexpr UINT kRedrawMs = 30;
constexpr const char* kClassName = "CorvantineField";
}  // namespace

struct FieldWindow::Parts {
    HWND window = nullptr;
    uint32_t width = 0, height = 0;
    FieldEditor* editor = nullptr;
};

namespace {

// The picture as a top-down DIB, then the field's labels: left, centre and
// right along the front, the surround at the rear. Select, draw, restore in
// one place per paint.
void paint(FieldWindow::Parts& p) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when there is no picture: they mark the window as drawn,
    // and without them Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(p.window, &ps);
    const FieldPicture picture = p.editor->picture(p.width, p.height);
    if (picture.pixels) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture.width;
        info.bmiHeader.biHeight = -picture.height;  // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;  // 0xAARRGGBB words are BGRA bytes, as a DIB takes them
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, DWORD(picture.width), DWORD(picture.height), 0, 0, 0, UINT(picture.height),
                          picture.pixels, &info, DIB_RGB_COLORS);
        const FieldEditor::Layout l = p.editor->layout(p.width, p.height);
        // The field's square is centred across the window: at a width of 400 and a side of 320 it
        // starts at 40.
        const int side = int(l.side), left = (picture.width - side) / 2;
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = SetTextColor(dc, RGB(0xB0, 0xB8, 0xC0));
        auto label = [&](int x, int y, const char* text) { TextOutA(dc, x, y, text, int(std::strlen(text))); };
        label(left + 8, 6, "L");
        label(left + side / 2 - 3, 6, "C");
        label(left + side - 16, 6, "R");
        label(left + side / 2 - 3, side - 22, "S");
        // Each control's row: its name, and its value over its track.
        for (const FieldEditor::RowText& row : p.editor->rowTexts(p.width, p.height)) {
            // A row 20 pixels high puts its text 2 pixels below the row's top.
            const int top = row.y + int(l.rowHeight) / 2 - 8;
            label(6, top, row.label.c_str());
            label(int(l.trackLeft) + 4, top, row.value.c_str());
        }
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
    }
    EndPaint(p.window, &ps);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* p = reinterpret_cast<FieldWindow::Parts*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!p) return DefWindowProcA(window, message, wParam, lParam);
    // The coordinates are signed: during a capture the mouse can be left of or above the window,
    // and a low word of 0xFFFB has to read as -5.
    const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    switch (message) {
        case WM_PAINT: paint(*p); return 0;
        case WM_ERASEBKGND: return 1;  // the picture covers it
        case WM_TIMER: InvalidateRect(window, nullptr, FALSE); return 0;
        case WM_LBUTTONDOWN:
            // Capture is taken only when a gesture began, so that its moves and its release arrive
            // even from outside the window.
            if (p->editor->press(x, y, p->width, p->height)) SetCapture(window);
            return 0;
        case WM_MOUSEMOVE: p->editor->drag(x, y, p->width, p->height); return 0;
        case WM_LBUTTONUP:
        // Losing the capture to another window ends the gesture as a button release does, so the
        // host is not left with an open edit.
        case WM_CAPTURECHANGED:
            if (p->editor->dragging()) {
                // The gesture ends before ReleaseCapture, which itself sends WM_CAPTURECHANGED;
                // that message then finds no drag and does not end it twice.
                p->editor->release();
                if (message == WM_LBUTTONUP) ReleaseCapture();
            }
            return 0;
        case WM_SIZE:
            p->width = LOWORD(lParam);
            p->height = HIWORD(lParam);
            return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Finds the module that holds windowProc, which in a plug-in is not the host's executable. The
// reference count is left alone, so the handle must not be freed.
HINSTANCE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&windowProc), &module);
    return module;
}

}  // namespace

std::unique_ptr<FieldWindow> FieldWindow::open(uintptr_t parent, uint32_t width, uint32_t height,
                                               FieldEditor& editor) {
    const HINSTANCE module = thisModule();
    WNDCLASSA c{};
    // The class is registered by the first window; later ones from the same module find it there.
    if (!GetClassInfoA(module, kClassName, &c)) {
        c.lpfnWndProc = windowProc;
        c.hInstance = module;
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.lpszClassName = kClassName;
        if (!RegisterClassA(&c)) return nullptr;
    }
    auto parts = std::make_unique<Parts>();
    // Messages sent while the window is being created get default handling, so the size is set
    // here and not left to WM_SIZE.
    parts->width = width;
    parts->height = height;
    parts->editor = &editor;
    // Without WS_VISIBLE the window starts hidden until show(true).
    parts->window = CreateWindowExA(0, kClassName, "Corvantine", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, int(width),
                                    int(height), reinterpret_cast<HWND>(parent), nullptr, module, nullptr);
    if (!parts->window) return nullptr;
    // Moving the unique_ptr below does not move the Parts, so this pointer stays good.
    SetWindowLongPtrA(parts->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(parts.get()));
    SetTimer(parts->window, kRedrawTimer, kRedrawMs, nullptr);
    return std::unique_ptr<FieldWindow>(new FieldWindow(std::move(parts)));
}

FieldWindow::FieldWindow(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

FieldWindow::~FieldWindow() {
    // An open gesture is ended first, while the editor can still tell its sink. The user data is
    // cleared before DestroyWindow because that call sends messages to windowProc.
    parts_->editor->release();
    KillTimer(parts_->window, kRedrawTimer);
    SetWindowLongPtrA(parts_->window, GWLP_USERDATA, 0);
    DestroyWindow(parts_->window);
}

void FieldWindow::show(bool shown) { ShowWindow(parts_->window, shown ? SW_SHOW : SW_HIDE); }

void FieldWindow::resize(uint32_t width, uint32_t height) {
    // The size in Parts follows through the WM_SIZE this causes.
    SetWindowPos(parts_->window, nullptr, 0, 0, int(width), int(height), SWP_NOZORDER | SWP_NOMOVE);
}

// The host's message loop runs the window and its timer redraws it.
void FieldWindow::pump() {}

}  // namespace corv::hosted
