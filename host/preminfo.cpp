/*
 * Hands out calloc-backed handles and keeps the file-level values that its setters change and its
 * getters report. The define must come before the include, so that the header declares these
 * functions as exported.
 */
#define CORV_BUILDING_PREMINFO
#include "host/preminfo.h"

#include <cstdlib>

namespace {
int32_t handleCount = 0;
int32_t lastRequestedSize = 0;
HWND mainWindow = nullptr;
bool allocationFails = false;
}  // namespace

void** __cdecl premAllocateHandle(int32_t sizeBytes) {
    lastRequestedSize = sizeBytes;
    // The size is recorded first, so a refused request still shows in premLastRequestedSize.
    if (allocationFails || sizeBytes < 0) return nullptr;
    void** handle = static_cast<void**>(std::calloc(1, sizeof(void*)));
    if (!handle) return nullptr;
    *handle = std::calloc(1, size_t(sizeBytes) + 1);
    // One byte is added to the size, so null means failure even for a request of 0.
    if (!*handle) {
        std::free(handle);
        return nullptr;
    }
    ++handleCount;
    return handle;
}

HWND __cdecl premMainWindow(void) { return mainWindow; }
int32_t __cdecl premHandleCount(void) { return handleCount; }
int32_t __cdecl premLastRequestedSize(void) { return lastRequestedSize; }
void __cdecl premSetMainWindow(HWND window) { mainWindow = window; }
void __cdecl premSetAllocationFails(BOOL fails) { allocationFails = fails != FALSE; }

void __cdecl premFreeHandle(void** handle) {
    if (!handle) return;
    std::free(*handle);
    std::free(handle);
}
