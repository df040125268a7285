#pragma once
#include <windows.h>

namespace corv {

// The dialog procedure of PANMAINDIALOG.
INT_PTR CALLBACK editorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace corv
