#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/fft_stages.h"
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

#if defined(CORV_X86)
// The stages eight lanes wide give the bits of the stages four wide, both
// ways, at every length (any values and twiddles: only the order of the
// operations counts), where the processor has AVX2.
TEST(RealFft, WideStagesKeepTheNarrowOnesBits) {
    if (!(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) GTEST_SKIP() << "no AVX2 here";
    for (int32_t m = 4; m <= 32768; m *= 2) {
        uint32_t state = uint32_t(m);
        const auto fill = [&](std::vector<float>& v) {
            for (float& x : v) state = state * 1664525u + 1013904223u, x = float(int32_t(state) / 2147483648.0);
        };
        const size_t count = static_cast<size_t>(m);
        std::vector<float> re(count), im(count), wr(count), wi(count);
        fill(re), fill(im), fill(wr), fill(wi);
        for (bool forward : {true, false}) {
            std::vector<float> narrowRe = re, narrowIm = im, wideRe = re, wideIm = im;
            if (forward) {
                fft::forwardMiddleLanes4(narrowRe.data(), narrowIm.data(), m, wr.data(), wi.data());
                fft::forwardMiddleAvx2(wideRe.data(), wideIm.data(), m, wr.data(), wi.data());
            } else {
                const size_t used = count - 4;  // the twiddles of the spans m / 2 .. 4
                fft::backwardMiddleLanes4(narrowRe.data(), narrowIm.data(), m, wr.data() + used, wi.data() + used);
                fft::backwardMiddleAvx2(wideRe.data(), wideIm.data(), m, wr.data() + used, wi.data() + used);
            }
            EXPECT_EQ(0, std::memcmp(narrowRe.data(), wideRe.data(), sizeof(float) * count)) << m << " " << forward;
            EXPECT_EQ(0, std::memcmp(narrowIm.data(), wideIm.data(), sizeof(float) * count)) << m << " " << forward;
        }
    }
}
#endif
