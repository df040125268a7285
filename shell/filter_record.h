#pragma once
// The host's record for one filter instance: a packed byte image whose fields
// sit at fixed offsets, several of them odd. Offsets not named here belong to
// the host and are never touched.
#include <cstdint>

#include "shell/byte_image.h"

namespace corv {

constexpr int16_t kFormatStereo = 0x0100;  // two interleaved channels, left first
constexpr int16_t kFormat16Bit = 0x0200;   // 16-bit signed samples; clear: 8-bit unsigned

enum FilterSelector : int16_t { kSelectorExecute = 0, kSelectorSetup = 1 };

namespace record {
// The three handle/pointer fields are 32-bit addresses in the plug-in's world.
constexpr I32Field settingsHandle{0};
constexpr I32Field sourceBuffer{4};
constexpr I32Field destBuffer{8};
constexpr I32Field bufferOffset{12};  // bytes into the clip's audio
constexpr I32Field bufferLength{16};  // bytes in this buffer
constexpr I32Field clipLength{29};    // bytes in the whole clip
constexpr I16Field formatFlags{33};
constexpr I32Field sampleRate{35};    // Hz
constexpr I16Field setupMark{43};     // setup writes 2
constexpr int32_t kUsedBytes = 45;
}  // namespace record

// What the render frame needs of one execute call, with the handles already
// followed: plain pointers and numbers, so the render frame runs anywhere.
struct FilterRecordView {
    uint8_t* block = nullptr;           // the 16384-byte settings block, or null
    const uint8_t* source = nullptr;
    uint8_t* dest = nullptr;
    int32_t bufferOffset = 0;
    int32_t bufferLength = 0;
    int32_t clipLength = 0;
    int16_t formatFlags = 0;
    int32_t sampleRate = 0;
};

// The record's address fields (settings handle, buffers) hold 32-bit addresses;
// only the 32-bit builds, where a pointer is 32 bits, follow or write them.
template <class T>
T* addressAt(const uint8_t* rec, I32Field f) {
    static_assert(sizeof(T*) == 4, "the host record holds 32-bit addresses");
    return reinterpret_cast<T*>(uintptr_t(uint32_t(get(rec, f))));
}
template <class T>
void setAddressAt(uint8_t* rec, I32Field f, const T* address) {
    static_assert(sizeof(T*) == 4, "the host record holds 32-bit addresses");
    set(rec, f, int32_t(uintptr_t(address)));
}

inline int32_t frameBytes(int16_t formatFlags) { return (formatFlags & kFormat16Bit) ? 4 : 2; }

}  // namespace corv
