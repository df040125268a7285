#pragma once
// Head-related responses read from a measured set ahead of time, for a build
// with no SOFA reader (the browser's module): per rate, the responses of the
// default decode's heard speakers, as loadSofaFilters gives them, written by
// corv_bake_responses into a source the module compiles.
#include <cstdint>

#include "monitor/sofa_set.h"

namespace corv {

struct BakedResponses {
    int32_t rateHz;
    // Per speaker, left then right: a length, then that many floats' bits.
    const uint32_t* words;
    int32_t wordCount;
};

// The rates the default decode's responses were baked at, and the responses.
extern const BakedResponses kBakedResponses[];
extern const int32_t kBakedResponseCount;

// The set at rateHz for `speakers` responses, or error unusable when none was
// baked at that rate (or the words do not hold that many).
SofaFilters bakedFilters(const BakedResponses* table, int32_t count, int32_t rateHz, size_t speakers);

}  // namespace corv
