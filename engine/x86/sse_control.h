#pragma once
// The SSE control and status register (rounding, flush to zero, denormals are
// zero, the exception masks), which every float operation of the x86 builds
// follows: read by the fast kernels' mode check, set by the render's float-mode
// guard. x86 only (CORV_X86).
#include "engine/x86/target.h"

#if defined(CORV_X86)
#include <xmmintrin.h>

namespace corv::x86 {

constexpr unsigned kFlushToZero = 0x8000, kRoundingControl = 0x6000, kDenormalsAreZero = 0x0040;
// Round to nearest, no flush to zero, denormals not zero, every exception masked.
constexpr unsigned kDefaultSseControl = 0x1F80;

inline unsigned readSseControl() { return _mm_getcsr(); }
inline void writeSseControl(unsigned mode) { _mm_setcsr(mode); }

}  // namespace corv::x86
#endif
