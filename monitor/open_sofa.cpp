// The monitors made straight from a SOFA file: the set read (libmysofa) at
// the monitor's rate, then made as from responses already loaded. Apart from
// the rest so that a build without the reader (the browser's module) links.
#include "monitor/headphone_decoder.h"
#include "monitor/speaker_monitor.h"

namespace corv {

SpeakerMonitor::Opened SpeakerMonitor::open(const std::string& sofaPath, double rateHz, uint32_t mask,
                                            int32_t blockFrames, MonitorTiming timing) {
    Opened opened;
    const SofaFilters set = loadSofaFilters(sofaPath, rateHz, directionsHeard(mask));
    opened.error = set.error;
    opened.libraryCode = set.libraryCode;
    if (set.error == SofaError::none) opened.monitor = make(set, mask, blockFrames, timing);
    return opened;
}

HeadphoneDecoder::Opened HeadphoneDecoder::open(const std::string& sofaPath, double rateHz,
                                                const DecoderSettings& settings, int32_t blockFrames,
                                                MonitorTiming timing, DecoderCore core) {
    Opened opened;
    const uint32_t mask = maskOf(decodedSpeakers(settings.speakers));
    const SofaFilters set = loadSofaFilters(sofaPath, rateHz, SpeakerMonitor::directionsHeard(mask));
    opened.error = set.error;
    opened.libraryCode = set.libraryCode;
    if (set.error == SofaError::none) opened.decoder = make(set, rateHz, settings, blockFrames, timing, core);
    return opened;
}

}  // namespace corv
