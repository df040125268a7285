#include <windows.h>

#include "editor/win32/editor_handlers.h"

namespace corv {

// Until the commit lands: OK ends with 0 and Cancel with 2, the block untouched.
void onOk(HWND dialog) {
    releaseEditor(dialog);
    EndDialog(dialog, 0);
}

void onCancel(HWND dialog) {
    releaseEditor(dialog);
    EndDialog(dialog, 2);
}

}  // namespace corv
