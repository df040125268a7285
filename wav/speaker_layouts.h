#pragma once
// The surround layouts as files and the tool name them: the WAV channel mask
// of each (core/wave_speakers.h), the names `--layout` takes, and the speakers'
// roles the engine folds them by; messages that spell a layout out.
#include <cstdint>
#include <string>

#include "core/wave_speakers.h"
#include "engine/fold_down.h"
#include "engine/speaker_roles.h"

namespace corv {

// A layout the fold takes, by its name and its mask.
struct SurroundLayout {
    const char* name;   // "3.0", "lcrs", "quad", "quad-side", "5.0", "5.0-side", "5.1", "5.1-side", "7.1"
    uint32_t mask;
    int32_t channels;
    SpeakerLayout speakers;  // the mask's speakers in the order of their bits
};

// The layout with this mask (exactly), or null.
const SurroundLayout* layoutOfMask(uint32_t mask);
// The layout with this name (as --layout spells it, case-insensitive), or null.
const SurroundLayout* layoutNamed(const std::string& name);
// What a file without a usable mask is taken to be, by its channel count
// (3: 3.0, 4: quad, 5: 5.0, 6: 5.1, 8: 7.1, as the WAVE defaults have it),
// or null (1, 2 and 7 channels, and more than 8).
const SurroundLayout* defaultLayout(int32_t channels);
// The names of every layout, for messages and --help: "3.0, lcrs, quad, ...".
std::string layoutNames();
// A mask written out, for messages: "FL FR FC LFE BL BR" (unknown bits as 0x...).
std::string maskSpeakers(uint32_t mask);

// "FL -> L, FR -> R, FC -> C, LFE left out, BL -> S x 0.707, BR -> S x 0.707"
std::string describeFold(const FoldPlan& plan);

}  // namespace corv
