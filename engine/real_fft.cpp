#include "engine/real_fft.h"

#include <algorithm>
#include <cmath>

#include "engine/numeric_constants.h"

namespace corv {

RealFft::RealFft(int32_t n) : n_(std::clamp(n, 4, 65536)), half_(n_ / 2) {
    const int32_t m = half_;
    int32_t bits = 0;
    while ((1 << bits) < m) ++bits;
    reversed_.resize(size_t(m));
    for (int32_t i = 0; i < m; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        reversed_[size_t(i)] = r;
    }
    twiddle_.resize(size_t(std::max(m / 2, 1)) * 2);
    for (int32_t k = 0; k < m / 2; ++k) {
        twiddle_[2 * size_t(k)] = float(std::cos(2 * kPi * k / m));
        twiddle_[2 * size_t(k) + 1] = float(-std::sin(2 * kPi * k / m));
    }
    untangle_.resize(size_t(m + 1) * 2);
    for (int32_t k = 0; k <= m; ++k) {
        untangle_[2 * size_t(k)] = float(std::cos(2 * kPi * k / n_));
        untangle_[2 * size_t(k) + 1] = float(-std::sin(2 * kPi * k / n_));
    }
    work_.assign(size_t(m) * 2, 0.0f);
}

// Radix 2, decimation in time: the values in bit-reversed order, then stages
// of butterflies of growing span, two stages to a pass (the four values two
// stages join are loaded once and kept in registers; each butterfly is the
// radix-2 one, so the bits are those of one stage after the other), a last
// single stage when their count is odd. Backward: the conjugate twiddles.
void RealFft::transform(float* z, bool backward) const {
    const int32_t m = half_;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t r = reversed_[size_t(i)];
        if (r > i) {
            std::swap(z[2 * i], z[2 * r]);
            std::swap(z[2 * i + 1], z[2 * r + 1]);
        }
    }
    const float sign = backward ? -1.0f : 1.0f;
    // (xr, xi) times (wr, wi), then the pair (a, b) replaced by a + x, a - x.
    auto butterfly = [](float& ar, float& ai, float& br, float& bi, float wr, float wi) {
        const float xr = br * wr - bi * wi, xi = br * wi + bi * wr;
        br = ar - xr, bi = ai - xi;
        ar = ar + xr, ai = ai + xi;
    };
    int32_t span = 1;
    for (; 2 * span < m; span *= 4) {
        const int32_t stride = m / (2 * span), stride2 = m / (4 * span);
        for (int32_t j = 0; j < span; ++j) {
            const float w1r = twiddle_[2 * size_t(j * stride)], w1i = sign * twiddle_[2 * size_t(j * stride) + 1];
            const float w2r = twiddle_[2 * size_t(j * stride2)], w2i = sign * twiddle_[2 * size_t(j * stride2) + 1];
            const float w3r = twiddle_[2 * size_t((j + span) * stride2)],
                        w3i = sign * twiddle_[2 * size_t((j + span) * stride2) + 1];
            for (int32_t start = j; start < m; start += 4 * span) {
                float* p0 = z + 2 * start;
                float* p1 = z + 2 * (start + span);
                float* p2 = z + 2 * (start + 2 * span);
                float* p3 = z + 2 * (start + 3 * span);
                float ar = p0[0], ai = p0[1], br = p1[0], bi = p1[1];
                float cr = p2[0], ci = p2[1], dr = p3[0], di = p3[1];
                butterfly(ar, ai, br, bi, w1r, w1i);  // span
                butterfly(cr, ci, dr, di, w1r, w1i);
                butterfly(ar, ai, cr, ci, w2r, w2i);  // twice the span
                butterfly(br, bi, dr, di, w3r, w3i);
                p0[0] = ar, p0[1] = ai, p1[0] = br, p1[1] = bi;
                p2[0] = cr, p2[1] = ci, p3[0] = dr, p3[1] = di;
            }
        }
    }
    if (span < m) {  // an odd count of stages: the last alone
        for (int32_t j = 0; j < span; ++j) {
            const float wr = twiddle_[2 * size_t(j)], wi = sign * twiddle_[2 * size_t(j) + 1];  // stride 1
            float* a = z + 2 * j;
            float* b = z + 2 * (j + span);
            butterfly(a[0], a[1], b[0], b[1], wr, wi);
        }
    }
}

void RealFft::forward(const float* time, float* spectrum) {
    const int32_t m = half_;
    float* z = work_.data();
    std::copy(time, time + n_, z);  // even samples real, odd imaginary
    transform(z, false);
    // X[k] = E[k] + W^k O[k], E and O the even and odd samples' transforms:
    // E[k] = (Z[k] + conj Z[m - k]) / 2, O[k] = (Z[k] - conj Z[m - k]) / 2i.
    for (int32_t k = 0; k <= m; ++k) {
        const int32_t a = k == m ? 0 : k, b = k == 0 ? 0 : m - k;
        const float zr = z[2 * a], zi = z[2 * a + 1], cr = z[2 * b], ci = -z[2 * b + 1];
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        const float or_ = 0.5f * (zi - ci), oi = -0.5f * (zr - cr);
        const float wr = untangle_[2 * size_t(k)], wi = untangle_[2 * size_t(k) + 1];
        spectrum[2 * k] = er + (or_ * wr - oi * wi);
        spectrum[2 * k + 1] = ei + (or_ * wi + oi * wr);
    }
    spectrum[1] = 0.0f;
    spectrum[2 * m + 1] = 0.0f;
}

void RealFft::inverse(const float* spectrum, float* time) {
    const int32_t m = half_;
    float* z = work_.data();
    // Z[k] = 2 (E[k] + i O[k]): E[k] = (X[k] + conj X[m - k]) / 2 and
    // O[k] = (X[k] - conj X[m - k]) conj(W^k) / 2; the 2 makes the result n x.
    for (int32_t k = 0; k < m; ++k) {
        const float xr = spectrum[2 * k], xi = k == 0 ? 0.0f : spectrum[2 * k + 1];
        const float cr = spectrum[2 * (m - k)], ci = k == 0 ? 0.0f : -spectrum[2 * (m - k) + 1];
        const float er = xr + cr, ei = xi + ci;
        const float dr = xr - cr, di = xi - ci;
        const float wr = untangle_[2 * size_t(k)], wi = -untangle_[2 * size_t(k) + 1];
        const float or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
        z[2 * k] = er - oi;
        z[2 * k + 1] = ei + or_;
    }
    transform(z, true);
    std::copy(z, z + n_, time);
}

}  // namespace corv
