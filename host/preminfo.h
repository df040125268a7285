#pragma once
// Our stand-in for the video editor's host library. The plug-in imports only
// ordinals 379 (allocate a handle) and 235 (the host's main window); the named
// exports are for our own host program and tests.
#include <windows.h>

#include <cstdint>

#ifdef CORV_BUILDING_PREMINFO
#define PREMINFO_API extern "C" __declspec(dllexport)
#else
#define PREMINFO_API extern "C" __declspec(dllimport)
#endif

// Ordinal 379: a handle (pointer to a pointer) to a zero-filled block of sizeBytes.
PREMINFO_API void** __cdecl premAllocateHandle(int32_t sizeBytes);
// Ordinal 235: the host program's main window.
PREMINFO_API HWND __cdecl premMainWindow(void);

// How many handles ordinal 379 has made since the library was loaded, and the
// size asked for last.
PREMINFO_API int32_t __cdecl premHandleCount(void);
PREMINFO_API int32_t __cdecl premLastRequestedSize(void);
// The window that ordinal 235 reports.
PREMINFO_API void __cdecl premSetMainWindow(HWND window);
// From now on ordinal 379 answers with no handle (for the failure path).
PREMINFO_API void __cdecl premSetAllocationFails(BOOL fails);
// Frees a handle that ordinal 379 made.
PREMINFO_API void __cdecl premFreeHandle(void** handle);
