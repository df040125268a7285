#include "engine/decibels.h"

namespace corv {

double decibelsToGain(double decibels) {
    // e^a with a = dB ln(10) / 20: halve a until it is small, sum the series,
    // square back.
    double a = decibels * (2.302585092994045684 / 20.0);
    int halvings = 0;
    while (a > 0.03125 || a < -0.03125) {
        a *= 0.5;
        ++halvings;
    }
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 12; ++n) {
        term = term * a / n;
        sum += term;
    }
    while (halvings-- > 0) sum *= sum;
    return sum;
}

}  // namespace corv
