#pragma once
// Speakers by where they stand, and a layout as the list of them in its
// channels' order: what the engine takes, whatever file format or command
// line named the layout (the WAV channel mask and the tool's layout names
// map onto these in wav/speaker_layouts.h).
#include <cstdint>

namespace corv {

enum class SpeakerRole : uint8_t {
    frontLeft,
    frontRight,
    frontCentre,
    lfe,
    backLeft,
    backRight,
    backCentre,
    sideLeft,
    sideRight,
};

constexpr int32_t kMaxLayoutChannels = 8;

// Channel i plays role[i], for i < channels.
struct SpeakerLayout {
    int32_t channels = 0;
    SpeakerRole role[kMaxLayoutChannels] = {};
};

}  // namespace corv
