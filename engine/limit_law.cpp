#include "engine/limit_law.h"

namespace corv {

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
