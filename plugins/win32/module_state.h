#pragma once
// What the DLL's files share: the module's instance handle (set by DllMain,
// for the dialog template and bitmaps), and the portable view of the host's
// record that an execute call renders.
#include <windows.h>

#include <cstdint>

#include "core/host_record.h"
#include "render/render_buffer.h"

namespace corv {

extern HINSTANCE moduleInstance;

// The portable view of an execute call.
FilterRecordView viewOfRecord(const uint8_t* record);

}  // namespace corv
