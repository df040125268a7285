#include "wav/sample_frames.h"

#include <cmath>
#include <cstring>

#include "core/byte_image.h"
#include "engine/sample_io.h"

namespace corv {

namespace {

// The 24-bit width, in the manner of the engine's 16-bit and 8-bit ones.
constexpr OutputScale kOutput24Bit{8388607.0, -8388608, 8388607};

int32_t toRange(double v, const OutputScale& o) { return truncateToRange(v * o.fullScale, o.lo, o.hi); }

}  // namespace

const char* sampleKindName(SampleKind k) {
    switch (k) {
        case SampleKind::pcm8: return "8-bit";
        case SampleKind::pcm16: return "16-bit";
        case SampleKind::pcm24: return "24-bit";
        case SampleKind::float32: return "32-bit float";
    }
    return "?";
}

void samplesToFloats(SampleKind kind, const uint8_t* in, size_t count, float* out) {
    for (size_t i = 0; i < count; ++i) {
        switch (kind) {
            case SampleKind::pcm8: out[i] = float((int32_t(in[i]) - 128) / 128.0); break;
            case SampleKind::pcm16: out[i] = float(loadI16(in + 2 * i) / 32768.0); break;
            case SampleKind::pcm24: {
                const uint8_t* p = in + 3 * i;
                const int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                out[i] = float(s / 8388608.0);
                break;
            }
            case SampleKind::float32: out[i] = loadF32(in + 4 * i); break;
        }
    }
}

namespace {

// Every sample through `store`, the clipped ones counted: a loop of its own
// per kind, so a long write's inner loop asks no kind of each sample.
template <class Store>
size_t storeAll(const float* in, size_t count, const OutputScale& o, Store store) {
    size_t over = 0;
    for (size_t i = 0; i < count; ++i) {
        const double v = in[i];
        // Clipped: its truncation falls outside the range (an exact full scale does not).
        const double scaled = v * o.fullScale;
        over += scaled >= double(o.hi) + 1.0 || scaled <= double(o.lo) - 1.0;
        store(i, toRange(v, o));
    }
    return over;
}

}  // namespace

size_t floatsToSamples(SampleKind kind, const float* in, size_t count, uint8_t* out) {
    switch (kind) {
        case SampleKind::pcm8:
            return storeAll(in, count, kOutput8Bit, [&](size_t i, int32_t s) { out[i] = uint8_t(s + 128); });
        case SampleKind::pcm16:
            return storeAll(in, count, kOutput16Bit, [&](size_t i, int32_t s) { storeI16(out + 2 * i, int16_t(s)); });
        case SampleKind::pcm24:
            return storeAll(in, count, kOutput24Bit, [&](size_t i, int32_t s) {
                uint8_t* p = out + 3 * i;
                p[0] = uint8_t(s), p[1] = uint8_t(s >> 8), p[2] = uint8_t(s >> 16);
            });
        case SampleKind::float32: break;
    }
    // Float as it is, beyond full scale too (counted; NaN is not); on a
    // little-endian machine its bytes are the file's already.
    size_t over = 0;
    for (size_t i = 0; i < count; ++i) over += size_t(std::fabs(in[i]) > 1.0f);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (count > 0) std::memcpy(out, in, 4 * count);
#else
    for (size_t i = 0; i < count; ++i) storeF32(out + 4 * i, in[i]);
#endif
    return over;
}

}  // namespace corv
