#pragma once
// Head-related impulse responses for a set of speaker directions, read from a
// measured set in the SOFA format (through libmysofa, which resamples the set
// to the rate asked for and normalises its loudness).
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/binaural_monitor.h"

namespace corv {

// The set the distribution installs with libmysofa.
constexpr const char* kDefaultSofaPath = "/usr/share/libmysofa/default.sofa";

// A direction around the listener, in degrees: azimuth counter-clockwise from
// straight ahead (left positive, as SOFA's spherical coordinates count it),
// elevation up from the horizontal plane.
struct SpeakerDirection {
    double azimuthDeg = 0.0;
    double elevationDeg = 0.0;
    bool lowFrequency = false;  // the LFE channel, which has no direction of its own
};

enum class SofaError {
    none,
    missing,     // no such file
    unreadable,  // not readable, or not a SOFA file libmysofa takes
    unusable,    // read, but no usable impulse responses for the directions
    rate,        // a set the reader takes, but not resampled to the rate asked for
};

struct SofaFilters {
    SofaError error = SofaError::none;
    int32_t libraryCode = 0;  // libmysofa's error code, where it gave one
    std::vector<EarFilters> speakers;  // one per direction asked for, in order
    int32_t filterFrames = 0;          // the longest response, delays included
    double rateHz = 48000;             // the rate the responses are at
};

// Loads the responses nearest each direction (interpolated between the set's
// neighbours), at rateHz. The set's own delays are written into the responses
// as leading zeros, so the interaural delay stays in the filters.
SofaFilters loadSofaFilters(const std::string& path, double rateHz, const std::vector<SpeakerDirection>& directions);

// "no such file", "not a SOFA file the reader takes", ...
const char* describeSofaError(SofaError error);

// The directions of the speakers of a WAVE channel mask, in channel order:
// fronts at +-30 and 0 degrees, a surround pair at +-110 (sides at +-90 and
// backs at +-150 when a layout has both pairs), a back centre at 180; the LFE
// marked, at the front centre.
std::vector<SpeakerDirection> speakerDirectionsOfMask(uint32_t mask);

}  // namespace corv
