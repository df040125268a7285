#include "editor/win32/editor_dialog.h"

#include <cstdint>

#include "editor/win32/editor_handlers.h"

namespace corv {

INT_PTR CALLBACK editorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Positions and thumb values arrive as signed 16-bit halves.
    const int lowWord = int16_t(LOWORD(lParam));
    const int highWord = int16_t(HIWORD(lParam));
    switch (message) {
    case WM_INITDIALOG:
        onInitDialog(dialog);
        return TRUE;  // the dialog manager focuses the first tab stop (OK)
    case WM_PAINT:
        onPaint(dialog);
        return TRUE;
    case WM_LBUTTONDOWN:
        onLButtonDown(dialog, lowWord, highWord);
        return TRUE;
    case WM_MOUSEMOVE:
        onMouseMove(dialog, lowWord, highWord);
        return TRUE;
    case WM_LBUTTONUP:
        onLButtonUp(dialog);
        return TRUE;
    case WM_RBUTTONDOWN:
    case WM_SIZE:
        return TRUE;
    case WM_MOVE:
        onMove(dialog, lowWord, highWord);
        return TRUE;
    case WM_VSCROLL:
        onVScroll(dialog, HWND(lParam), LOWORD(wParam), int16_t(HIWORD(wParam)));
        return TRUE;
    case WM_HSCROLL:
        onHScroll(dialog, HWND(lParam), LOWORD(wParam), int16_t(HIWORD(wParam)));
        return TRUE;
    case WM_COMMAND:
        // Dispatched on the control identifier alone; the notification is not looked at.
        switch (LOWORD(wParam)) {
        case IDOK:
            onOk(dialog);
            break;
        case IDCANCEL:
            onCancel(dialog);
            break;
        default:
            onCommand(dialog, LOWORD(wParam));
            break;
        }
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace corv
