#pragma once
// The settings block: the 16384-byte image the host keeps with a clip. It holds
// the user's settings, the pan path and the encoders' running filter state.
// Every field sits at a fixed offset; the gaps between them belong to the stored
// format and are never touched.
#include <cstdint>

#include "core/byte_image.h"

namespace corv {

constexpr int32_t kSettingsBlockBytes = 16384;
constexpr int16_t kLayoutVersion = 11;

// Level controls, always in this order.
enum Level : int { kLevelL = 0, kLevelC, kLevelR, kLevelS, kLevelLt, kLevelRt, kLevelCount };
// Their short names, as reports and messages write them.
constexpr const char* kLevelNames[kLevelCount] = {"L", "C", "R", "S", "Lt", "Rt"};

namespace block {
constexpr I32Field sampleRate{0};       // Hz at which the stored path times count frames
constexpr I16Field commitMark{4};       // 100 after a commit laid out a path
constexpr I16Field inputChannel{6};     // 0 left, 1 right, other: mean of both
constexpr I16Field encoderMode{8};      // 1 simple encoder, other: full matrix encoder
constexpr I16Field ringIndex{10};       // write position of the FIR delay lines
constexpr I16Field startDelayMs{12};
constexpr I16Field endDelayMs{14};
constexpr I16Field pointCount{16};      // recorded path points, without delay/terminating entries
constexpr I16Field pathStartDelay{18};  // ms, kept with the path
constexpr I16Field pathEndDelay{20};    // ms, kept with the path
constexpr I16Field bitsPerSample{22};
constexpr I16Field spare24{24};
constexpr F32Field allPassState[3] = {{32}, {36}, {40}};  // low, mid, high band
constexpr F32Field gain[kLevelCount] = {{48}, {52}, {56}, {60}, {64}, {68}};  // linear factors
constexpr I16Field surroundLimit{128};  // largest pan y the full encoder lets through
constexpr I16Field bypass{130};
constexpr I16Field gang{132};
constexpr I16Field slider[kLevelCount] = {{140}, {142}, {144}, {146}, {148}, {150}};  // 0..1000
constexpr I16Field layoutVersion{152};

constexpr int32_t kDelayLineCount = 5;
constexpr int32_t kDelayLineSlots = 64;  // float32 slots per line
constexpr int32_t delayLineOffset(int32_t line) { return 256 + line * kDelayLineSlots * 4; }

constexpr int32_t kPathOffset = 2048;
constexpr int32_t kPathEntryBytes = 12;
constexpr int32_t kPathEntryLimit = 1100;  // every walk stops at this entry; OK lays out this many points at most

// The value commitMark holds after a commit laid out a path.
constexpr int16_t kCommitMark = 100;
}  // namespace block

// One path entry, at offsets within the entry; the editor's recording buffer
// holds its points in the same layout.
namespace pathEntry {
constexpr I16Field x{0};              // 0..511
constexpr I16Field y{2};              // 0..255
constexpr int32_t kSpareOffset = 4;   // 4 bytes no render reads; entry 0's hold
constexpr int32_t kSpareBytes = 4;    // the mark of a path whose times the tool wrote
constexpr I32Field time{8};           // frames at the block's rate; 0 ends the path
}  // namespace pathEntry

// One owned block, for the command-line tool and the tests; the plug-in works on
// the host's bytes through plain pointers.
struct SettingsBlock {
    uint8_t bytes[kSettingsBlockBytes];
};

// Path entry i of the block (pathEntry's fields at these offsets).
inline int32_t pathEntryOffset(int32_t index) { return block::kPathOffset + index * block::kPathEntryBytes; }
inline int16_t pathX(const uint8_t* b, int32_t i) { return get(b + pathEntryOffset(i), pathEntry::x); }
inline int16_t pathY(const uint8_t* b, int32_t i) { return get(b + pathEntryOffset(i), pathEntry::y); }
inline int32_t pathTime(const uint8_t* b, int32_t i) { return get(b + pathEntryOffset(i), pathEntry::time); }
inline void setPathX(uint8_t* b, int32_t i, int16_t x) { set(b + pathEntryOffset(i), pathEntry::x, x); }
inline void setPathY(uint8_t* b, int32_t i, int16_t y) { set(b + pathEntryOffset(i), pathEntry::y, y); }
inline void setPathTime(uint8_t* b, int32_t i, int32_t t) { set(b + pathEntryOffset(i), pathEntry::time, t); }

// Gains 1.0, surround limit 255, bypass and gang 0, sliders 172. Nothing else.
void applyDefaults(uint8_t* block);

// A block of another layout version gets version 11 and the defaults; its path,
// delays, rate, channel, mode and filter state stay. Returns true if it repaired.
bool checkLayout(uint8_t* block);

}  // namespace corv
