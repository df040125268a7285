#include "editor/level_law.h"

#include <cmath>

namespace corv {

namespace {
constexpr double kDecibelsPerThousandSteps = 17.58;
constexpr double kLn10 = 2.302585093;  // ten significant digits, as the law is written
}  // namespace

double levelDecibels(int32_t position) {
    const int32_t v = 1000 - position - 828;
    return v / 1000.0 * kDecibelsPerThousandSteps;
}

float levelGain(int32_t position) {
    const double d = levelDecibels(position);
    return float(std::exp(d / 20.0 * kLn10));
}

int16_t nearestSliderPosition(double decibels, bool* clamped) {
    bool cut = false;
    int32_t position = kSliderZeroDb;
    if (!(decibels == decibels)) {  // NaN
        cut = true;
    } else {
        const double exact = kSliderZeroDb - decibels * 1000.0 / kDecibelsPerThousandSteps;
        if (exact < 0.0) {
            position = 0;
            cut = exact < -0.5;
        } else if (exact > kSliderMax) {
            position = kSliderMax;
            cut = exact > kSliderMax + 0.5;
        } else {
            position = int32_t(std::floor(exact + 0.5));
        }
    }
    if (clamped) *clamped = cut;
    return int16_t(position);
}

int32_t limitPercent(int32_t position) {
    // For every int32 position the quotient stays far inside int32.
    return int32_t(position / 255.0 * 100.0);
}

int16_t limitPositionForPercent(int32_t percent) {
    if (percent <= 0) return 0;
    if (percent >= 100) return kLimitPositionMax;
    int32_t p = (percent * 255 + 99) / 100;  // ceil(percent * 2.55)
    while (p > 0 && limitPercent(p - 1) >= percent) --p;
    while (limitPercent(p) < percent) ++p;
    return int16_t(p);
}

}  // namespace corv
