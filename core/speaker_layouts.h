#pragma once
// The surround layouts, once: each speaker's role, its bit of the WAVE channel
// mask and its short name; each layout's name (one, plus an alias kept for
// old command lines), its speakers in channel order (the order of their mask
// bits, as WAVE files and ffmpeg store them) and what takes it. The engine
// takes a layout as its list of roles; the names and masks are for files,
// command lines, plug-in port counts and messages. A new layout is a new row
// of kLayouts; the rules that take a layout (fold, discrete law, decoder)
// read its roles, and a test holds every row to the rules its uses name.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/wave_speakers.h"

namespace corv {

enum class SpeakerRole : uint8_t {
    frontLeft,
    frontRight,
    frontCentre,
    lfe,
    backLeft,
    backRight,
    backCentre,
    sideLeft,
    sideRight,
};

constexpr int32_t kMaxLayoutChannels = 8;

// Channel i plays role[i], for i < channels.
struct SpeakerLayout {
    int32_t channels = 0;
    SpeakerRole role[kMaxLayoutChannels] = {};

    // The channel playing r, or -1.
    constexpr int32_t channelOf(SpeakerRole r) const {
        for (int32_t c = 0; c < channels; ++c)
            if (role[c] == r) return c;
        return -1;
    }
    constexpr bool has(SpeakerRole r) const { return channelOf(r) >= 0; }
    constexpr bool operator==(const SpeakerLayout& o) const {
        if (channels != o.channels) return false;
        for (int32_t c = 0; c < channels; ++c)
            if (role[c] != o.role[c]) return false;
        return true;
    }
};

struct SpeakerFacts {
    SpeakerRole role;
    uint32_t bit;      // core/wave_speakers.h
    const char* name;  // "FL", as messages and ffmpeg spell it
};
inline constexpr SpeakerFacts kSpeakerFacts[] = {
    {SpeakerRole::frontLeft, kSpeakerFL, "FL"},   {SpeakerRole::frontRight, kSpeakerFR, "FR"},
    {SpeakerRole::frontCentre, kSpeakerFC, "FC"}, {SpeakerRole::lfe, kSpeakerLFE, "LFE"},
    {SpeakerRole::backLeft, kSpeakerBL, "BL"},    {SpeakerRole::backRight, kSpeakerBR, "BR"},
    {SpeakerRole::backCentre, kSpeakerBC, "BC"},  {SpeakerRole::sideLeft, kSpeakerSL, "SL"},
    {SpeakerRole::sideRight, kSpeakerSR, "SR"},
};
constexpr const SpeakerFacts& speakerFacts(SpeakerRole r) { return kSpeakerFacts[int32_t(r)]; }

// A surround is a speaker behind or beside the listener: the backs, the back
// centre and the sides (every speaker that is neither a front nor the LFE).
constexpr bool isSurround(SpeakerRole r) {
    return r == SpeakerRole::backLeft || r == SpeakerRole::backRight || r == SpeakerRole::backCentre ||
           r == SpeakerRole::sideLeft || r == SpeakerRole::sideRight;
}

// The surrounds of a layout with the three fronts (FL FR FC, an LFE or none),
// when they are one of the sets the discrete law and the decoder place: the
// back centre alone, the back pair, or the side pair and the back pair.
enum class SurroundSet : uint8_t { other, backCentre, backPair, sidesAndBacks };
constexpr SurroundSet surroundSetOf(const SpeakerLayout& l) {
    using R = SpeakerRole;
    int32_t n[int32_t(R::sideRight) + 1] = {};  // speakers per role
    for (int32_t c = 0; c < l.channels; ++c) ++n[int32_t(l.role[c])];
    auto count = [&](R r) { return n[int32_t(r)]; };
    if (count(R::frontLeft) != 1 || count(R::frontRight) != 1 || count(R::frontCentre) != 1 || count(R::lfe) > 1)
        return SurroundSet::other;
    const int32_t bc = count(R::backCentre), bl = count(R::backLeft), br = count(R::backRight);
    const int32_t sl = count(R::sideLeft), sr = count(R::sideRight);
    if (bc == 1 && bl + br + sl + sr == 0) return SurroundSet::backCentre;
    if (bc == 0 && bl == 1 && br == 1 && sl + sr == 0) return SurroundSet::backPair;
    if (bc == 0 && bl == 1 && br == 1 && sl == 1 && sr == 1) return SurroundSet::sidesAndBacks;
    return SurroundSet::other;
}

constexpr uint32_t maskOf(const SpeakerLayout& l) {
    uint32_t mask = 0;
    for (int32_t c = 0; c < l.channels; ++c) mask |= speakerFacts(l.role[c]).bit;
    return mask;
}

// What takes a layout: the fold to Lt/Rt, the discrete render (the path
// straight onto the speakers) and the decoder of Lt/Rt.
enum LayoutUse : uint8_t { kFolded = 1, kPanned = 2, kDecoded = 4 };

struct NamedLayout {
    const char* name;   // as --layout spells it (any case)
    const char* alias;  // an older name still taken, or null
    uint8_t uses;       // LayoutUse bits
    SpeakerLayout speakers;

    constexpr uint32_t mask() const { return maskOf(speakers); }
    constexpr int32_t channels() const { return speakers.channels; }
};

// "FL FR FC BC" read into roles when the program is built (a name that is
// not a speaker's, or more than kMaxLayoutChannels, is a compile error).
constexpr SpeakerLayout speakersOf(std::string_view names) {
    SpeakerLayout l;
    while (!names.empty()) {
        const size_t space = names.find(' ');
        const std::string_view word = names.substr(0, space);
        names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
        bool known = false;
        for (const SpeakerFacts& f : kSpeakerFacts)
            if (word == f.name) l.role[l.channels] = f.role, known = true;
        if (!known || l.channels == kMaxLayoutChannels) throw "not a speaker layout";
        ++l.channels;
    }
    return l;
}

constexpr uint8_t kEveryUse = kFolded | kPanned | kDecoded;

// Each row's speakers in the order of their mask bits (a test holds them to it).
inline constexpr NamedLayout kLayouts[] = {
    {"3.0", nullptr, kFolded, speakersOf("FL FR FC")},
    {"4.0", "lcrs", kEveryUse, speakersOf("FL FR FC BC")},
    {"quad", nullptr, kFolded, speakersOf("FL FR BL BR")},
    {"quad-side", nullptr, kFolded, speakersOf("FL FR SL SR")},
    {"5.0", nullptr, kEveryUse, speakersOf("FL FR FC BL BR")},
    {"5.0-side", nullptr, kFolded, speakersOf("FL FR FC SL SR")},
    {"5.1", nullptr, kEveryUse, speakersOf("FL FR FC LFE BL BR")},
    {"5.1-side", nullptr, kFolded, speakersOf("FL FR FC LFE SL SR")},
    {"6.1", nullptr, kFolded, speakersOf("FL FR FC LFE BC SL SR")},
    {"7.1", nullptr, kEveryUse, speakersOf("FL FR FC LFE BL BR SL SR")},
};

// The row named `name` (exactly as the table spells it), for what is fixed
// when the program is built: a plug-in's ports, a default.
constexpr const NamedLayout& layoutCalled(std::string_view name) {
    for (const NamedLayout& l : kLayouts)
        if (name == l.name) return l;
    throw "no layout of that name";  // a compile error where it is used in a constant
}

// The layout `--layout` names: its name or alias, in any case; or null.
const NamedLayout* layoutNamed(const std::string& name);
// The layout with this mask (exactly), or null.
const NamedLayout* layoutOfMask(uint32_t mask);
// The row whose speakers these are, or null.
const NamedLayout* layoutOfSpeakers(const SpeakerLayout& speakers);
// The names of the layouts a use takes, for messages and --help: "3.0, 4.0, quad, ...".
std::string layoutNames(uint8_t use, const char* separator = ", ");
// "FL FR FC BC"
std::string speakerNames(const SpeakerLayout& speakers);
// A mask written out, for messages: "FL FR FC LFE BL BR" (other bits as 0x...).
std::string maskSpeakers(uint32_t mask);

}  // namespace corv
