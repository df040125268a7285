#pragma once
// The editor dialog's message handlers. The dialog procedure only sorts the
// messages; each handler translates one message into the portable editor logic
// and the drawing it asks for.
#include <windows.h>

namespace corv {

// Opening and closing (dialog_open.cpp).
void onInitDialog(HWND dialog);
void releaseEditor(HWND dialog);  // OK and Cancel both end with this

// Painting (paint.cpp).
void onPaint(HWND dialog);

// The pan path editor (path_editor_win32.cpp). Positions in client pixels.
void onLButtonDown(HWND dialog, int x, int y);
void onMouseMove(HWND dialog, int x, int y);
void onLButtonUp(HWND dialog);
void onMove(HWND dialog, int clientX, int clientY);

// Scroll bars and buttons (controls_win32.cpp).
void onVScroll(HWND dialog, HWND bar, int code, int thumbPosition);
void onHScroll(HWND dialog, HWND bar, int code, int thumbPosition);
void onCommand(HWND dialog, int controlId);

// OK and Cancel (commit_win32.cpp).
void onOk(HWND dialog);
void onCancel(HWND dialog);

}  // namespace corv
