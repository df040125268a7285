#include "wav/speaker_layouts.h"

#include <cstdio>

namespace corv {

const NamedLayout* defaultLayout(int32_t channels) {
    switch (channels) {
        case 3: return layoutNamed("3.0");
        case 4: return layoutNamed("quad");
        case 5: return layoutNamed("5.0");
        case 6: return layoutNamed("5.1");
        case 8: return layoutNamed("7.1");
        default: return nullptr;
    }
}

std::string describeFold(const FoldPlan& p) {
    std::string s;
    char buf[64];
    for (int32_t i = 0; i < p.channels; ++i) {
        std::string part = speakerFacts(p.speaker[i]).name;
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
