#pragma once
// The constant filter data of the two encoders, one set per sample-rate class.
#include <cstdint>

namespace corv {

enum class RateClass { k11, k22, k44, none };

// 11k: 10000 < rate < 15000; 22k: 15000 < rate < 30000; 44k: 30000 < rate < 50000.
RateClass rateClassOf(int32_t rateHz);

// Each FIR table is held as 32 floats: its taps, then zeros that no filter reads.
struct CoefficientSet {
    float simpleTaps[32];  // 15 taps
    float frontTaps[32];   // 31 taps each from here on
    float lowTaps[32];
    float midTaps[32];
    float highTaps[32];
    float allPassCoef[3];  // low, mid, high band
};

extern const CoefficientSet kCoefficients11k;
extern const CoefficientSet kCoefficients22k;
extern const CoefficientSet kCoefficients44k;

// The set of the rate's class; a rate in no class gets the 44k set.
const CoefficientSet& selectCoefficientSet(int32_t rateHz);

}  // namespace corv
