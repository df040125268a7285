#include "engine/coefficient_sets.h"

namespace corv {

RateClass rateClassOf(int32_t rateHz) {
    // Both bounds of every class are excluded.
    if (rateHz > 10000 && rateHz < 15000) return RateClass::k11;
    if (rateHz > 15000 && rateHz < 30000) return RateClass::k22;
    if (rateHz > 30000 && rateHz < 50000) return RateClass::k44;
    return RateClass::none;
}

namespace {

// The published taps of one class: the outer half of each symmetric table, from
// the outer tap to the centre (taps 0..15 of a 31-tap table, 0..7 of the 15-tap
// one). Each value, read as the nearest float32, is the stored coefficient.
struct PublishedTaps {
    float simple[8];
    float front[16];
    float low[16];
    float mid[16];
    float high[16];
    float allPass[3];  // low, mid, high band
};

// Tap k of a table with n taps equals tap n - 1 - k; the slots after the last
// tap hold 0 and are never read.
constexpr void mirror(const float* half, int32_t tapCount, float* table) {
    for (int32_t k = 0; k < 32; ++k) {
        if (k < tapCount) {
            const int32_t fromOuter = k <= (tapCount - 1) / 2 ? k : tapCount - 1 - k;
            table[k] = half[fromOuter];
        } else {
            table[k] = 0.0f;
        }
    }
}

constexpr CoefficientSet fromPublished(const PublishedTaps& p) {
    CoefficientSet set{};
    mirror(p.simple, 15, set.simpleTaps);
    mirror(p.front, 31, set.frontTaps);
    mirror(p.low, 31, set.lowTaps);
    mirror(p.mid, 31, set.midTaps);
    mirror(p.high, 31, set.highTaps);
    for (int32_t i = 0; i < 3; ++i) set.allPassCoef[i] = p.allPass[i];
    return set;
}

constexpr PublishedTaps kPublished11k = {
    {-0.00302414736f, -0.0090878699f, 0.00112431077f, -0.0563429929f, 0.0322933309f,
     -0.144626439f, 0.0762149245f, 0.807256222f},
    {-0.0236774404f, 0.0148478104f, -0.0185378306f, 0.0058096922f, -0.00567826722f,
     -0.0105928099f, 0.0137339104f, -0.0323037617f, 0.0368407406f, -0.0558040217f,
     0.0596481115f, -0.0768450126f, 0.077894792f, -0.0914003178f, 0.0880261809f,
     0.903401315f},
    {0.00493817311f, 0.00149980397f, -0.00733743003f, -0.0201512706f, -0.0342831984f,
     -0.0462810807f, -0.0525599197f, -0.0501522385f, -0.0373931602f, -0.0143901203f,
     0.01683373f, 0.0525694415f, 0.0879964307f, 0.117998898f, 0.138069496f,
     0.145124704f},
    {-0.00756908115f, -0.0344527289f, -0.0115600498f, -0.00300863199f, -0.0346012898f,
     -0.0228030495f, 0.0473357402f, 0.0622289889f, 0.0049066022f, 0.00577529892f,
     0.0579418987f, -0.0215276498f, -0.203964293f, -0.177185193f, 0.130511507f,
     0.326530606f},
    {-0.00602189079f, -0.0133347902f, 0.0432584994f, -0.0347217917f, -0.01410475f,
     0.0450820401f, -0.0245961808f, -0.000183618205f, -0.0265417993f, 0.0656758323f,
     -0.0193381496f, -0.115079001f, 0.1930435f, -0.0847581923f, -0.138572201f,
     0.253968298f},
    {55.0f / 64, 20.0f / 64, 0.0f},
};

constexpr PublishedTaps kPublished22k = {
    {-0.00115160027f, 0.000939787249f, -0.0227833726f, 0.0077350121f, 0.00556584587f,
     -0.148269981f, 0.21818307f, 0.675736964f},
    {-0.0218788199f, 0.0166484099f, -0.0167353693f, 0.00761386286f, -0.00387251796f,
     -0.00878562126f, 0.0155424001f, -0.0304940995f, 0.0386514291f, -0.0539924391f,
     0.0614604503f, -0.0750320628f, 0.0797082335f, -0.0895865336f, 0.0898401737f,
     0.905215383f},
    {-0.0225524604f, -0.0186965801f, -0.0135448696f, -0.00719506014f, 0.000195866f,
     0.00841686316f, 0.0172107704f, 0.0262847207f, 0.0353224687f, 0.0439982191f,
     0.0519910492f, 0.0589994304f, 0.0647549629f, 0.0690347329f, 0.0716716871f,
     0.0725623593f},
    {0.0176090002f, 0.0024533011f, -0.00403159577f, 0.002887649f, 0.0182348806f,
     0.0289709494f, 0.0211960804f, -0.0107638203f, -0.0586686805f, -0.101982199f,
     -0.116891898f, -0.0885925964f, -0.0204417799f, 0.0652557537f, 0.135959893f,
     0.163265303f},
    {-0.0345687196f, 0.0122813797f, 0.0391558111f, -0.000212692394f, 0.00977455359f,
     0.0105823297f, -0.062855877f, -0.0379029997f, 0.0493096411f, 0.0142651601f,
     0.0277044401f, 0.109347403f, -0.0813536122f, -0.275442004f, 0.0441293716f,
     0.353741497f},
    {61.0f / 64, 39.0f / 64, 3.0f / 64},
};

constexpr PublishedTaps kPublished44k = {
    {0.00253732642f, 0.000543944538f, -0.0145495124f, -0.0392407551f, -0.0203117505f,
     0.0945024565f, 0.258350313f, 0.337868482f},
    {-0.0209737197f, 0.0175537597f, -0.0158297997f, 0.00851965509f, -0.00296652806f,
     -0.00787945092f, 0.0164487306f, -0.0295876209f, 0.0395580418f, -0.0530857109f,
     0.0623672605f, -0.0741251633f, 0.0806151927f, -0.0886795372f, 0.0907471925f,
     0.906122386f},
    {0.01541421f, 0.0176612306f, 0.0198629703f, 0.0219991095f, 0.0240497291f,
     0.0259955209f, 0.0278179999f, 0.0294997208f, 0.0310244709f, 0.0323774815f,
     0.0335455798f, 0.0345173702f, 0.035283301f, 0.035835851f, 0.0361695699f,
     0.0362811796f},
    {-0.0168970693f, -0.0293343402f, -0.041226849f, -0.0509910807f, -0.0571312197f,
     -0.0584459417f, -0.0542087704f, -0.0442962982f, -0.0292442497f, -0.0102208899f,
     0.0110818297f, 0.0326278806f, 0.0522660911f, 0.0679799318f, 0.0781263188f,
     0.0816326514f},
    {0.00731802406f, 0.0246548206f, 0.0221293792f, 0.0071325819f, -0.000299032894f,
     0.01385222f, 0.0415274315f, 0.0546736903f, 0.0269627701f, -0.0406768098f,
     -0.112437397f, -0.137721002f, -0.0871010572f, 0.0220646895f, 0.131325603f,
     0.176870793f},
    {61.0f / 64, 37.0f / 64, 6.0f / 64},
};

}  // namespace

alignas(64) constexpr CoefficientSet kCoefficients11k = fromPublished(kPublished11k);
alignas(64) constexpr CoefficientSet kCoefficients22k = fromPublished(kPublished22k);
alignas(64) constexpr CoefficientSet kCoefficients44k = fromPublished(kPublished44k);

const CoefficientSet& selectCoefficientSet(int32_t rateHz) {
    switch (rateClassOf(rateHz)) {
        case RateClass::k11: return kCoefficients11k;
        case RateClass::k22: return kCoefficients22k;
        case RateClass::k44:
        case RateClass::none: break;  // a rate in no class is filtered with the 44k set
    }
    return kCoefficients44k;
}

}  // namespace corv
