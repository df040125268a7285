#include "editor/delay_entry.h"

#include <cstdint>

namespace corv {

namespace {
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }  // as isspace in the C locale
}  // namespace

int32_t delayTextValue(const char* text, bool* translated) {
    if (translated) *translated = false;
    if (!text) return 0;
    const char* p = text;
    while (isBlank(*p)) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) return 0;  // out of range: not translated
    }
    const int64_t v = negative ? -magnitude : magnitude;
    if (v > INT32_MAX) return 0;
    if (translated) *translated = true;
    return int32_t(v);
}

int16_t clampDelayMs(int32_t valueFromBox) {
    if (valueFromBox < 0) return 0;
    if (valueFromBox > kDelayMsMax) return kDelayMsMax;
    return int16_t(valueFromBox);
}

int32_t delayFrames(int32_t delayMs, int32_t sampleRateHz) {
    int32_t framesPerMs = 0;
    if (sampleRateHz > 10000 && sampleRateHz < 12000) framesPerMs = 11;
    else if (sampleRateHz > 20000 && sampleRateHz < 25000) framesPerMs = 22;
    else if (sampleRateHz > 40000 && sampleRateHz < 50000) framesPerMs = 44;
    if (framesPerMs != 0) return delayMs * framesPerMs;  // at most 32767 * 44: fits
    if (sampleRateHz <= 0) return 0;
    const int64_t frames = int64_t(delayMs) * sampleRateHz / 1000;
    return frames > INT32_MAX ? INT32_MAX : (frames < INT32_MIN ? INT32_MIN : int32_t(frames));
}

}  // namespace corv
