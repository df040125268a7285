// The parts of the set's description that need no reader: the speakers'
// directions and the errors' words (the browser's module has no SOFA reader).
#include "core/wave_speakers.h"
#include "monitor/sofa_set.h"

namespace corv {

// The switch has no default, so a compiler can warn when a new enumerator lacks its words; the
// last return serves values outside the enum.
const char* describeSofaError(SofaError error) {
    switch (error) {
        case SofaError::none: return "no error";
        case SofaError::missing: return "no such file";
        case SofaError::unreadable: return "not a SOFA file the reader takes";
        case SofaError::unusable: return "it holds no usable impulse responses";
        case SofaError::rate: return "its responses cannot be resampled to that rate";
    }
    return "unknown error";
}

std::vector<SpeakerDirection> speakerDirectionsOfMask(uint32_t mask) {
    // One speaker of each pair is enough: BL with SR puts the back at 150 and the side at -90.
    const bool bothPairs = (mask & (kSpeakerBL | kSpeakerBR)) && (mask & (kSpeakerSL | kSpeakerSR));
    const double backDeg = bothPairs ? 150.0 : 110.0;
    const double sideDeg = bothPairs ? 90.0 : 110.0;
    std::vector<SpeakerDirection> out;
    // Shifting past bit 31 gives 0, which is still <= mask, so without the bit != 0 test a mask
    // with its top bit set would loop forever.
    for (uint32_t bit = 1; bit != 0 && bit <= mask; bit <<= 1) {
        if (!(mask & bit)) continue;
        double az = 0.0;
        switch (bit) {
            case kSpeakerFL: az = 30.0; break;
            case kSpeakerFR: az = -30.0; break;
            case kSpeakerFC: az = 0.0; break;
            case kSpeakerLFE: az = 0.0; break;
            case kSpeakerBL: az = backDeg; break;
            case kSpeakerBR: az = -backDeg; break;
            case kSpeakerBC: az = 180.0; break;
            case kSpeakerSL: az = sideDeg; break;
            case kSpeakerSR: az = -sideDeg; break;
            // An unnamed bit still gets an entry, so the list keeps one direction per set bit.
            default: az = 0.0; break;
        }
        out.push_back({az, 0.0, bit == kSpeakerLFE});
    }
    return out;
}

}  // namespace corv
