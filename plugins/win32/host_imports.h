#pragma once
// The host library's services, imported by ordinal through an import library
// made from plugins/win32/preminfo_imports.def.
#include <windows.h>

#include <cstdint>

extern "C" {
void** __cdecl premAllocateHandle(int32_t sizeBytes);  // ordinal 379
HWND __cdecl premMainWindow(void);                     // ordinal 235
}
