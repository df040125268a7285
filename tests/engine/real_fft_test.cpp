#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/real_fft.h"

using namespace corv;

// Against the transform's definition (in double), and back: the inverse of
// the forward is n times the signal.
TEST(RealFft, MatchesTheDefinitionAndInverts) {
    for (int32_t n : {4, 8, 16, 32, 64, 128, 1024, 2048, 4096}) {
        RealFft fft(n);
        std::vector<float> x(static_cast<size_t>(n)), spectrum(2 * static_cast<size_t>(fft.bins())), back(static_cast<size_t>(n));
        uint32_t state = uint32_t(n);
        for (float& v : x) state = state * 1664525u + 1013904223u, v = float(int32_t(state) / 2147483648.0);
        fft.forward(x.data(), spectrum.data());
        double worst = 0;
        for (int32_t k = 0; k < fft.bins(); ++k) {
            double re = 0, im = 0;
            for (int32_t i = 0; i < n; ++i) {
                const double a = -2 * 3.14159265358979323846 * double(k) * i / n;
                re += x[size_t(i)] * std::cos(a), im += x[size_t(i)] * std::sin(a);
            }
            worst = std::max({worst, std::fabs(re - spectrum[2 * size_t(k)]), std::fabs(im - spectrum[2 * size_t(k) + 1])});
        }
        EXPECT_LT(worst, 1e-5 * n) << n;
        fft.inverse(spectrum.data(), back.data());
        for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(back[size_t(i)] / n, x[size_t(i)], 1e-5) << n << " at " << i;
    }
}
