#include <windows.h>

#include "editor/win32/editor_handlers.h"

namespace corv {

void onVScroll(HWND, HWND, int, int) {}
void onHScroll(HWND, HWND, int, int) {}
void onCommand(HWND, int) {}

}  // namespace corv
