#pragma once
// Whether the next eight frames of a path all sit at one position, in one SSE2
// compare: the fast encoders then copy the gains they hold instead of looking
// them up frame by frame. x86 only (CORV_X86).
#include <cstdint>

#include "engine/x86/target.h"

#if defined(CORV_X86)
#include <emmintrin.h>

namespace corv::x86 {

inline bool eightAtPosition(const int16_t* px, const int16_t* py, int16_t x, int16_t y) {
    const __m128i same = _mm_and_si128(
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px)), _mm_set1_epi16(x)),
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(py)), _mm_set1_epi16(y)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

}  // namespace corv::x86
#endif
