#include <windows.h>

#include "editor/win32/editor_handlers.h"

namespace corv {

void onPaint(HWND dialog) {
    PAINTSTRUCT paint;
    BeginPaint(dialog, &paint);
    EndPaint(dialog, &paint);
}

}  // namespace corv
