#include "shell/render_frame.h"

#include <cstring>

namespace corv {

// Placeholder until the engine lands: the buffer passes through unchanged.
void renderBuffer(const FilterRecordView& call, RenderPath) {
    if (call.source && call.dest && call.bufferLength > 0)
        std::memmove(call.dest, call.source, size_t(call.bufferLength));
}

void rescalePathTimes(uint8_t*, int32_t) {}

}  // namespace corv
