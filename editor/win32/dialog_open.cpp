#include <windows.h>

#include "editor/win32/editor_handlers.h"
#include "editor/win32/editor_resources.h"

namespace corv {

EditorResources editorResources;

// Until the editor's opening lands: nothing is taken, nothing to release.
void onInitDialog(HWND) {}
void releaseEditor(HWND) {}

}  // namespace corv
