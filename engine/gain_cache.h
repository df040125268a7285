#pragma once
// The pan law is pure and a path holds its position for many frames, so the
// fast encoders look the gains up again only when the position moves.
#include <cstdint>

#include "engine/pan_law.h"
#include "engine/x86/same_position.h"

namespace corv {

struct GainCache {
    int32_t x = -1, y = -1;
    PanGains g{};

    const PanGains& at(int16_t px, int16_t py) {
        if (px != x || py != y) {
            x = px;
            y = py;
            g = computePanGains(px, py);
        }
        return g;
    }

    // The gains of count frames; eight frames at once while the position holds.
    void fill(const int16_t* px, const int16_t* py, int32_t count, PanGains* out) {
        int32_t j = 0;
#if defined(CORV_X86)
        while (j + 8 <= count) {
            if (!x86::eightAtPosition(px + j, py + j, int16_t(x), int16_t(y))) {
                for (const int32_t end = j + 8; j < end; ++j) out[j] = at(px[j], py[j]);
                continue;
            }
            for (const int32_t end = j + 8; j < end; ++j) out[j] = g;
        }
#endif
        for (; j < count; ++j) out[j] = at(px[j], py[j]);
    }
};

}  // namespace corv
