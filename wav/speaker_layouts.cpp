#include "wav/speaker_layouts.h"

#include <cctype>
#include <cstdio>

namespace corv {

namespace {

using R = SpeakerRole;

constexpr uint32_t kBack = kSpeakerBL | kSpeakerBR, kSide = kSpeakerSL | kSpeakerSR;
constexpr uint32_t kFront = kSpeakerFL | kSpeakerFR, kThree = kFront | kSpeakerFC;

// Each layout's speakers are its mask's bits in order.
constexpr SurroundLayout kLayouts[] = {
    {"3.0", kThree, 3, {3, {R::frontLeft, R::frontRight, R::frontCentre}}},
    {"lcrs", kThree | kSpeakerBC, 4, {4, {R::frontLeft, R::frontRight, R::frontCentre, R::backCentre}}},
    {"quad", kFront | kBack, 4, {4, {R::frontLeft, R::frontRight, R::backLeft, R::backRight}}},
    {"quad-side", kFront | kSide, 4, {4, {R::frontLeft, R::frontRight, R::sideLeft, R::sideRight}}},
    {"5.0", kThree | kBack, 5, {5, {R::frontLeft, R::frontRight, R::frontCentre, R::backLeft, R::backRight}}},
    {"5.0-side", kThree | kSide, 5, {5, {R::frontLeft, R::frontRight, R::frontCentre, R::sideLeft, R::sideRight}}},
    {"5.1", kThree | kSpeakerLFE | kBack, 6,
     {6, {R::frontLeft, R::frontRight, R::frontCentre, R::lfe, R::backLeft, R::backRight}}},
    {"5.1-side", kThree | kSpeakerLFE | kSide, 6,
     {6, {R::frontLeft, R::frontRight, R::frontCentre, R::lfe, R::sideLeft, R::sideRight}}},
    {"7.1", kThree | kSpeakerLFE | kBack | kSide, 8,
     {8, {R::frontLeft, R::frontRight, R::frontCentre, R::lfe, R::backLeft, R::backRight, R::sideLeft, R::sideRight}}},
};

constexpr struct {
    uint32_t bit;
    const char* name;
} kSpeakerNames[] = {{kSpeakerFL, "FL"}, {kSpeakerFR, "FR"}, {kSpeakerFC, "FC"},   {kSpeakerLFE, "LFE"},
                     {kSpeakerBL, "BL"}, {kSpeakerBR, "BR"}, {kSpeakerFLC, "FLC"}, {kSpeakerFRC, "FRC"},
                     {kSpeakerBC, "BC"}, {kSpeakerSL, "SL"}, {kSpeakerSR, "SR"},   {kSpeakerTC, "TC"}};

const char* roleName(SpeakerRole r) {
    switch (r) {
        case R::frontLeft: return "FL";
        case R::frontRight: return "FR";
        case R::frontCentre: return "FC";
        case R::lfe: return "LFE";
        case R::backLeft: return "BL";
        case R::backRight: return "BR";
        case R::backCentre: return "BC";
        case R::sideLeft: return "SL";
        case R::sideRight: return "SR";
    }
    return "?";
}

}  // namespace

const SurroundLayout* layoutOfMask(uint32_t mask) {
    for (const SurroundLayout& l : kLayouts)
        if (l.mask == mask) return &l;
    return nullptr;
}

const SurroundLayout* layoutNamed(const std::string& name) {
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const SurroundLayout& l : kLayouts)
        if (lower == l.name) return &l;
    return nullptr;
}

const SurroundLayout* defaultLayout(int32_t channels) {
    switch (channels) {
        case 3: return layoutNamed("3.0");
        case 4: return layoutNamed("quad");
        case 5: return layoutNamed("5.0");
        case 6: return layoutNamed("5.1");
        case 8: return layoutNamed("7.1");
        default: return nullptr;
    }
}

std::string layoutNames() {
    std::string s;
    for (const SurroundLayout& l : kLayouts) {
        if (!s.empty()) s += ", ";
        s += l.name;
    }
    return s;
}

std::string maskSpeakers(uint32_t mask) {
    std::string s;
    uint32_t known = 0;
    for (const auto& n : kSpeakerNames) {
        known |= n.bit;
        if (!(mask & n.bit)) continue;
        if (!s.empty()) s += ' ';
        s += n.name;
    }
    if (mask & ~known) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", unsigned(mask & ~known));
        if (!s.empty()) s += ' ';
        s += hex;
    }
    return s.empty() ? "none" : s;
}

std::string describeFold(const FoldPlan& p) {
    std::string s;
    char buf[64];
    for (int32_t i = 0; i < p.channels; ++i) {
        std::string part = roleName(p.speaker[i]);
        switch (p.role[i]) {
            case FoldRole::left: part += " -> L"; break;
            case FoldRole::right: part += " -> R"; break;
            case FoldRole::centre: part += " -> C"; break;
            case FoldRole::lfe: part += " -> L and R at -3 dB"; break;
            case FoldRole::lfeDropped: part += " left out"; break;
            case FoldRole::surround:
                std::snprintf(buf, sizeof buf, " -> S x %.3g", p.weight[i][3] / p.trim);
                part += buf;
                break;
        }
        s += (s.empty() ? "" : ", ") + part;
    }
    return s;
}

}  // namespace corv
