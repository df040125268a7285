#pragma once
// The surround layouts as files and the fold meet them: what a file without a
// usable mask is taken to be, and the fold written out for messages. The
// layouts themselves are core/speaker_layouts.h.
#include <cstdint>
#include <string>

#include "core/speaker_layouts.h"
#include "engine/fold_down.h"

namespace corv {

// What a file without a usable mask is taken to be, by its channel count
// (3: 3.0, 4: quad, 5: 5.0, 6: 5.1, 8: 7.1, as the WAVE defaults have it),
// or null (1, 2 and 7 channels, and more than 8).
const NamedLayout* defaultLayout(int32_t channels);

// "FL -> L, FR -> R, FC -> C, LFE left out, BL -> S x 0.707, BR -> S x 0.707"
std::string describeFold(const FoldPlan& plan);

}  // namespace corv
