#include <windows.h>

#include "editor/win32/editor_handlers.h"

namespace corv {

void onLButtonDown(HWND, int, int) {}
void onMouseMove(HWND, int, int) {}
void onLButtonUp(HWND) {}
void onMove(HWND, int, int) {}

}  // namespace corv
