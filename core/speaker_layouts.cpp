#include "core/speaker_layouts.h"

#include <cctype>
#include <cstdio>

namespace corv {

namespace {

std::string lowered(const char* s) {
    std::string out;
    for (; *s; ++s) out += char(std::tolower(static_cast<unsigned char>(*s)));
    return out;
}

}  // namespace

const NamedLayout* layoutNamed(const std::string& name) {
    const std::string lower = lowered(name.c_str());
    for (const NamedLayout& l : kLayouts)
        if (lower == lowered(l.name) || (l.alias && lower == lowered(l.alias))) return &l;
    return nullptr;
}

const NamedLayout* layoutOfMask(uint32_t mask) {
    for (const NamedLayout& l : kLayouts)
        if (l.mask() == mask) return &l;
    return nullptr;
}

const NamedLayout* layoutOfSpeakers(const SpeakerLayout& speakers) {
    for (const NamedLayout& l : kLayouts)
        if (l.speakers == speakers) return &l;
    return nullptr;
}

std::string layoutNames(uint8_t use, const char* separator) {
    std::string s;
    for (const NamedLayout& l : kLayouts) {
        if (!(l.uses & use)) continue;
        if (!s.empty()) s += separator;
        s += l.name;
    }
    return s;
}

std::string speakerNames(const SpeakerLayout& speakers) {
    std::string s;
    for (int32_t c = 0; c < speakers.channels; ++c) {
        if (c) s += ' ';
        s += speakerFacts(speakers.role[c]).name;
    }
    return s;
}

std::string maskSpeakers(uint32_t mask) {
    // The mask's bits in order; the few WAVE speakers no layout here uses by name.
    constexpr struct {
        uint32_t bit;
        const char* name;
    } kOthers[] = {{kSpeakerFLC, "FLC"}, {kSpeakerFRC, "FRC"}, {kSpeakerTC, "TC"}};
    std::string s;
    uint32_t known = 0;
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        const char* name = nullptr;
        for (const SpeakerFacts& f : kSpeakerFacts)
            if (f.bit == bit) name = f.name;
        for (const auto& o : kOthers)
            if (o.bit == bit) name = o.name;
        if (!name) continue;
        known |= bit;
        if (!(mask & bit)) continue;
        if (!s.empty()) s += ' ';
        s += name;
    }
    if (mask & ~known) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", unsigned(mask & ~known));
        if (!s.empty()) s += ' ';
        s += hex;
    }
    return s.empty() ? "none" : s;
}

}  // namespace corv
