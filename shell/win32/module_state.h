#pragma once
// What the loaded module keeps between calls: its instance handle (for the
// dialog template and bitmaps) and the record of the setup call in progress,
// through which the editor reads and writes the record and the block.
#include <windows.h>

#include <cstdint>

#include "shell/filter_record.h"

namespace corv {

extern HINSTANCE moduleInstance;
extern uint8_t** setupRecordHandle;

// The record's address fields, followed. Null where the record holds none.
inline uint8_t** settingsHandleOf(const uint8_t* record) {
    return addressAt<uint8_t*>(record, record::settingsHandle);
}
inline uint8_t* blockOfRecord(const uint8_t* record) {
    uint8_t** handle = settingsHandleOf(record);
    return handle ? *handle : nullptr;
}

// The record of the setup call in progress (null outside setup).
inline uint8_t* setupRecord() { return setupRecordHandle ? *setupRecordHandle : nullptr; }

// The portable view of an execute call.
FilterRecordView viewOfRecord(const uint8_t* record);

}  // namespace corv
