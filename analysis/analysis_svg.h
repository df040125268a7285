#pragma once
// The picture of an analysis (`corvantine analyze --svg`): where a matrix
// decoder would steer an encode, window by window, beside where the path meant
// the sound to go.
#include <string>
#include <vector>

#include "analysis/field_analysis.h"

namespace corv {

// What the picture and the JSON are made from.
struct FieldAnalysis {
    std::string clipName;
    int32_t rateHz = 0;
    double clipSeconds = 0;
    int32_t windowFrames = 0;
    Band band{};
    std::string calibrationName;
    size_t calibrationPoints = 0;
    std::vector<FieldWindow> windows;
    bool hasIntended = false;
    std::vector<double> intendedX, intendedY;  // per window: the mean position of its frames
    std::string summary;  // the one line the command prints
};

std::string drawAnalysisSvg(const FieldAnalysis& analysis);

}  // namespace corv
