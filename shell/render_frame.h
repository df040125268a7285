#pragma once
// The execute call: copy the host's buffer, walk it along the stored pan path
// and encode every frame in place, carrying the filter history in the block.
#include <cstdint>

#include "shell/filter_record.h"

namespace corv {

// Which implementation of the frame loop runs. Both give the same bytes; the
// reference follows the behaviour frame by frame, the fast path works on runs
// of frames with SIMD.
enum class RenderPath { reference, fast };

void renderBuffer(const FilterRecordView& call, RenderPath path = RenderPath::fast);

// The stored path times count frames at the block's rate; when the clip's rate
// class differs, scale them (and the two path delays) to the new class.
void rescalePathTimes(uint8_t* block, int32_t newRateHz);

}  // namespace corv
