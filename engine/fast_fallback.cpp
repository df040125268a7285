// Stand-in until the SIMD kernels land: the fast entry points run the
// reference kernels, so RenderPath::fast already gives the right bytes.
// Delete this file when engine/fast_encoder.cpp defines them.
#include "engine/frame_run.h"

namespace corv {

void encodeFullRunFast(const FrameRun& run, EncoderContext& ctx) { encodeFullRunReference(run, ctx); }
void encodeSimpleRunFast(const FrameRun& run, EncoderContext& ctx) { encodeSimpleRunReference(run, ctx); }

}  // namespace corv
