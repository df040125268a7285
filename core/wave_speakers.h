#pragma once
// The speaker bits of a WAVE_FORMAT_EXTENSIBLE channel mask, a fact of the
// file format: a file's channels are stored in the order of their bits.
#include <cstdint>

namespace corv {

enum Speaker : uint32_t {
    kSpeakerFL = 0x1,
    kSpeakerFR = 0x2,
    kSpeakerFC = 0x4,
    kSpeakerLFE = 0x8,
    kSpeakerBL = 0x10,
    kSpeakerBR = 0x20,
    kSpeakerFLC = 0x40,
    kSpeakerFRC = 0x80,
    kSpeakerBC = 0x100,
    kSpeakerSL = 0x200,
    kSpeakerSR = 0x400,
    kSpeakerTC = 0x800,
};

}  // namespace corv
