/*
 * Turns a SOFA file into one pair of ear filters per requested direction, with the set's delays
 * built in as leading zeros. The path is checked first, then the set is opened at the wanted rate,
 * then each direction is looked up. A failure at any stage sets the error and returns no speakers,
 * so callers test the error first.
 */
#include "monitor/sofa_set.h"

#include <mysofa.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace corv {

namespace {

// Lets unique_ptr close the library's handle on every return path.
struct EasyCloser {
    void operator()(MYSOFA_EASY* easy) const { mysofa_close(easy); }
};

}  // namespace

SofaFilters loadSofaFilters(const std::string& path, double rateHz, const std::vector<SpeakerDirection>& directions) {
    SofaFilters result;
    result.rateHz = rateHz;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        result.error = SofaError::missing;
        return result;
    }
    // stat() follows links, so a link to a regular file passes, while a directory or a pipe stops
    // here.
    if (!S_ISREG(info.st_mode)) {
        result.error = SofaError::unreadable;
        return result;
    }
    int length = 0;
    int code = 0;
    std::unique_ptr<MYSOFA_EASY, EasyCloser> easy(
        mysofa_open(path.c_str(), static_cast<float>(rateHz), &length, &code));
    if (!easy || code != MYSOFA_OK) {
        // The reader resamples as it opens: a set it takes at its usual rate
        // but not at this one is the rate's fault, not the file's.
        int usualLength = 0, usualCode = 0;
        const std::unique_ptr<MYSOFA_EASY, EasyCloser> usual(mysofa_open(path.c_str(), 48000.0f, &usualLength, &usualCode));
        // At 48000 the second open only repeats the first, so it cannot blame the rate.
        result.error = usual && usualCode == MYSOFA_OK && rateHz != 48000 ? SofaError::rate : SofaError::unreadable;
        result.libraryCode = code;
        return result;
    }
    if (length <= 0 || length > (1 << 20)) {
        result.error = SofaError::unusable;
        return result;
    }
    std::vector<float> left(static_cast<size_t>(length)), right(static_cast<size_t>(length));
    for (const SpeakerDirection& d : directions) {
        // libmysofa looks directions up as Cartesian points (x ahead, y left, z up).
        float point[3] = {static_cast<float>(d.azimuthDeg), static_cast<float>(d.elevationDeg), 1.0f};
        // Converts in place: degrees and a radius of 1 go in, x, y and z come out.
        mysofa_s2c(point);
        float delayLeftS = 0.0f, delayRightS = 0.0f;
        mysofa_getfilter_float(easy.get(), point[0], point[1], point[2], left.data(), right.data(), &delayLeftS,
                               &delayRightS);
        const double maxDelayS = 0.05;
        // A negative delay would become a huge count once cast to size_t, and the 0.05 s cap keeps
        // the lead to 2400 zeros at 48000 Hz.
        if (!std::isfinite(delayLeftS) || !std::isfinite(delayRightS) || delayLeftS < 0 || delayRightS < 0 ||
            delayLeftS > maxDelayS || delayRightS > maxDelayS) {
            result.error = SofaError::unusable;
            result.speakers.clear();
            return result;
        }
        EarFilters ears;
        // At 48000 Hz a delay of 0.0005 s becomes 24 zeros; the two ears may end up with different
        // lengths.
        const auto leadLeft = static_cast<size_t>(std::lround(delayLeftS * rateHz));
        const auto leadRight = static_cast<size_t>(std::lround(delayRightS * rateHz));
        ears.left.assign(leadLeft, 0.0f);
        ears.left.insert(ears.left.end(), left.begin(), left.end());
        ears.right.assign(leadRight, 0.0f);
        ears.right.insert(ears.right.end(), right.begin(), right.end());
        for (float v : ears.left)
            if (!std::isfinite(v)) result.error = SofaError::unusable;
        for (float v : ears.right)
            if (!std::isfinite(v)) result.error = SofaError::unusable;
        // One bad sample drops the speakers already gathered too, so the list is never partial.
        if (result.error != SofaError::none) {
            result.speakers.clear();
            return result;
        }
        result.filterFrames =
            std::max({result.filterFrames, static_cast<int32_t>(ears.left.size()), static_cast<int32_t>(ears.right.size())});
        result.speakers.push_back(std::move(ears));
    }
    return result;
}

}  // namespace corv
