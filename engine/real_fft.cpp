#include "engine/real_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/fft_stages.h"
#include "engine/lanes.h"
#include "engine/numeric_constants.h"

namespace corv {

using lanes::F4;
using lanes::load4;
using lanes::store4;
using lanes::transpose4;

namespace {

// The forward's untangling of Z[k] (z) and its partner Z[m - k] (c,
// conjugated) under the twiddle W^k (w) into X[k] (one bin, or four in
// lanes): E = (z + c) / 2, O = (z - c) / 2i, X = E + W^k O.
template <class V>
void untangle(V zr, V zi, V cr, V ci, V wr, V wi, float* xr, float* xi) {
    const V er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
    const V or_ = 0.5f * (zi - ci), oi = -0.5f * (zr - cr);
    const V outRe = er + (or_ * wr - oi * wi), outIm = ei + (or_ * wi + oi * wr);
    std::memcpy(xr, &outRe, sizeof outRe);
    std::memcpy(xi, &outIm, sizeof outIm);
}

// The inverse's tangling of bin k (x) and its partner m - k (c, conjugated)
// under the twiddle conj(W^k) (w) into Z[k] (one bin, or four in lanes):
// E = x + c, O = (x - c) w, Z = E + i O.
template <class V>
void tangle(V xr, V xi, V cr, V ci, V wr, V wi, float* zr, float* zi) {
    const V er = xr + cr, ei = xi + ci;
    const V dr = xr - cr, di = xi - ci;
    const V or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
    const V outRe = er - oi, outIm = ei + or_;
    std::memcpy(zr, &outRe, sizeof outRe);
    std::memcpy(zi, &outIm, sizeof outIm);
}

// The forward's last two stages on one block of four values (each of a lane,
// or four blocks in lanes): half-spans 2 (twiddles 1 and -i) and 1 (twiddle 1).
template <class V>
void lastTwoForward(V& r0, V& r1, V& r2, V& r3, V& i0, V& i1, V& i2, V& i3) {
    const V a0r = r0 + r2, a0i = i0 + i2, a1r = r1 + r3, a1i = i1 + i3;
    const V b0r = r0 - r2, b0i = i0 - i2, b1r = i1 - i3, b1i = r3 - r1;  // (r1 - r3, i1 - i3) times -i
    r0 = a0r + a1r, i0 = a0i + a1i, r1 = a0r - a1r, i1 = a0i - a1i;
    r2 = b0r + b1r, i2 = b0i + b1i, r3 = b0r - b1r, i3 = b0i - b1i;
}

// The backward's first two stages on one block of four values: half-spans 1
// and 2, the forward's undone.
template <class V>
void firstTwoBackward(V& r0, V& r1, V& r2, V& r3, V& i0, V& i1, V& i2, V& i3) {
    const V a0r = r0 + r1, a0i = i0 + i1, b0r = r0 - r1, b0i = i0 - i1;
    const V a1r = r2 + r3, a1i = i2 + i3, c1r = r2 - r3, c1i = i2 - i3;
    const V b1r = -c1i, b1i = c1r;  // (r2 - r3, i2 - i3) times i
    r0 = a0r + a1r, i0 = a0i + a1i, r2 = a0r - a1r, i2 = a0i - a1i;
    r1 = b0r + b1r, i1 = b0i + b1i, r3 = b0r - b1r, i3 = b0i - b1i;
}

// The transform of two values, either way.
void twoPoint(float* re, float* im) {
    const float r0 = re[0], r1 = re[1], i0 = im[0], i1 = im[1];
    re[0] = r0 + r1, im[0] = i0 + i1, re[1] = r0 - r1, im[1] = i0 - i1;
}

}  // namespace

void fft::forwardMiddleLanes4(float* re, float* im, int32_t m, const float* twiddleRe, const float* twiddleIm) {
    forwardMiddle<F4, F4>(re, im, m, twiddleRe, twiddleIm);
}

void fft::backwardMiddleLanes4(float* re, float* im, int32_t m, const float* twiddleReEnd, const float* twiddleImEnd) {
    backwardMiddle<F4, F4>(re, im, m, twiddleReEnd, twiddleImEnd);
}

RealFft::RealFft(int32_t n)
    : n_(std::clamp(n, 4, 65536)),
      half_(n_ / 2),
      forwardMiddle_(fft::forwardMiddleLanes4),
      backwardMiddle_(fft::backwardMiddleLanes4) {
#if defined(CORV_X86)
    // The compiler's runtime read the processor at start-up.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        forwardMiddle_ = fft::forwardMiddleAvx2, backwardMiddle_ = fft::backwardMiddleAvx2;
#endif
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
    // Each stage's twiddles in a run of their own, the widest stage's first:
    // a stage of half-span h reads e^(-2 pi i j / 2h), j < h, one after the
    // other, so its butterflies are a straight loop the compiler vectorizes.
    // Each is rounded once from double; the spans under 4 need none.
    for (int32_t h = m / 2; h >= 4; h /= 2)
        for (int32_t j = 0; j < h; ++j) {
            twiddleRe_.push_back(float(std::cos(kPi * j / h)));
            twiddleIm_.push_back(float(-std::sin(kPi * j / h)));
        }
    untangle_.resize(size_t(m + 1) * 2);
    for (int32_t k = 0; k <= m; ++k) {
        untangle_[2 * size_t(k)] = float(std::cos(2 * kPi * k / n_));
        untangle_[2 * size_t(k) + 1] = float(-std::sin(2 * kPi * k / n_));
    }
    re_.assign(size_t(m), 0.0f);
    im_.assign(size_t(m), 0.0f);
}

// Forward: radix 2, decimation in frequency, in place on the real and the
// imaginary parts held apart; the values come in in their order and leave in
// bit-reversed order (the untangling reads them through reversed_). Each
// butterfly: (a, b) to (a + b, (a - b) w).
void RealFft::forwardStages() {
    const int32_t m = half_;
    float* re = re_.data();
    float* im = im_.data();
    forwardMiddle_(re, im, m, twiddleRe_.data(), twiddleIm_.data());
    // The last two stages: half-spans 2 (twiddles 1 and -i) and 1 (twiddle 1),
    // on each block of four values; four blocks at a time, a block a lane.
    if (m >= 4) {
        int32_t s = 0;
        for (; s + 16 <= m; s += 16) {
            F4 r0 = load4(re + s), r1 = load4(re + s + 4), r2 = load4(re + s + 8), r3 = load4(re + s + 12);
            F4 i0 = load4(im + s), i1 = load4(im + s + 4), i2 = load4(im + s + 8), i3 = load4(im + s + 12);
            transpose4(r0, r1, r2, r3), transpose4(i0, i1, i2, i3);
            lastTwoForward(r0, r1, r2, r3, i0, i1, i2, i3);
            transpose4(r0, r1, r2, r3), transpose4(i0, i1, i2, i3);
            store4(re + s, r0), store4(re + s + 4, r1), store4(re + s + 8, r2), store4(re + s + 12, r3);
            store4(im + s, i0), store4(im + s + 4, i1), store4(im + s + 8, i2), store4(im + s + 12, i3);
        }
        for (; s < m; s += 4)
            lastTwoForward(re[s], re[s + 1], re[s + 2], re[s + 3], im[s], im[s + 1], im[s + 2], im[s + 3]);
    } else {  // m == 2
        twoPoint(re, im);
    }
}

// Backward: the forward's stages undone in reverse, decimation in time from
// bit-reversed order into the natural one, the twiddles conjugated. Each
// butterfly: (a, b) to (a + b conj w, a - b conj w). The transforms of 32
// values and more take the first two stages with the tangling
// (inverseValues); the shorter ones here, a block of four values at a time.
void RealFft::backwardStages() {
    const int32_t m = half_;
    float* __restrict re = re_.data();
    float* __restrict im = im_.data();
    if (m >= 4) {
        for (int32_t s = 0; s < m; s += 4)
            firstTwoBackward(re[s], re[s + 1], re[s + 2], re[s + 3], im[s], im[s + 1], im[s + 2], im[s + 3]);
    } else {  // m == 2
        twoPoint(re, im);
    }
    backwardMiddle_(re, im, m, twiddleRe_.data() + twiddleRe_.size(), twiddleIm_.data() + twiddleIm_.size());
}

void RealFft::forward(const float* time, float* spectrum) {
    float* __restrict re = re_.data();
    float* __restrict im = im_.data();
    for (int32_t i = 0; i < half_; ++i) re[i] = time[2 * i], im[i] = time[2 * i + 1];  // even samples real, odd imaginary
    forwardValues(spectrum);
}

void RealFft::forward(const float* time, const float* window, float* spectrum) {
    float* __restrict re = re_.data();
    float* __restrict im = im_.data();
    for (int32_t i = 0; i < half_; ++i) re[i] = time[2 * i] * window[2 * i], im[i] = time[2 * i + 1] * window[2 * i + 1];
    forwardValues(spectrum);
}

void RealFft::forwardValues(float* spectrum) {
    const int32_t m = half_;
    float* __restrict re = re_.data();
    float* __restrict im = im_.data();
    forwardStages();
    // X[k] = E[k] + W^k O[k], E and O the even and odd samples' transforms:
    // E[k] = (Z[k] + conj Z[m - k]) / 2, O[k] = (Z[k] - conj Z[m - k]) / 2i.
    // Z[k] and Z[m - k] read at their bit-reversed places; the first and the
    // last bin alone, the rest four at a time, the last few alone: the same
    // operations either way.
    const int32_t* rev = reversed_.data();
    const float* w = untangle_.data();
    const auto alone = [&](int32_t k) {
        const int32_t a = rev[k == m ? 0 : k], b = rev[k == 0 ? 0 : m - k];
        untangle(re[a], im[a], re[b], -im[b], w[2 * k], w[2 * k + 1], spectrum + 2 * k, spectrum + 2 * k + 1);
    };
    alone(0);
    int32_t k = 1;
    for (; k + 4 <= m; k += 4) {
        const int32_t* a = rev + k;
        const int32_t b[4] = {rev[m - k], rev[m - k - 1], rev[m - k - 2], rev[m - k - 3]};
        const F4 zr = {re[a[0]], re[a[1]], re[a[2]], re[a[3]]}, zi = {im[a[0]], im[a[1]], im[a[2]], im[a[3]]};
        const F4 cr = {re[b[0]], re[b[1]], re[b[2]], re[b[3]]}, ci = {im[b[0]], im[b[1]], im[b[2]], im[b[3]]};
        const F4 u = load4(w + 2 * k), v = load4(w + 2 * k + 4);
        float xr[4], xi[4];
        untangle(zr, zi, cr, -ci, F4(__builtin_shufflevector(u, v, 0, 2, 4, 6)),
                 F4(__builtin_shufflevector(u, v, 1, 3, 5, 7)), xr, xi);
        for (int32_t j = 0; j < 4; ++j) spectrum[2 * (k + j)] = xr[j], spectrum[2 * (k + j) + 1] = xi[j];
    }
    for (; k <= m; ++k) alone(k);
    spectrum[1] = 0.0f;
    spectrum[2 * m + 1] = 0.0f;
}

void RealFft::inverse(const float* spectrum, float* time) {
    inverseValues(spectrum);
    const float* re = re_.data();
    const float* im = im_.data();
    for (int32_t i = 0; i < half_; ++i) time[2 * i] = re[i], time[2 * i + 1] = im[i];
}

void RealFft::inverseOnto(const float* spectrum, const float* window, float* sum) {
    inverseValues(spectrum);
    const float* re = re_.data();
    const float* im = im_.data();
    for (int32_t i = 0; i < half_; ++i) {
        sum[2 * i] += re[i] * window[2 * i];
        sum[2 * i + 1] += im[i] * window[2 * i + 1];
    }
}

void RealFft::inverseValues(const float* spectrum) {
    const int32_t m = half_;
    float* __restrict re = re_.data();
    float* __restrict im = im_.data();
    // Z[k] = 2 (E[k] + i O[k]): E[k] = (X[k] + conj X[m - k]) / 2 and
    // O[k] = (X[k] - conj X[m - k]) conj(W^k) / 2; the 2 makes the result n x.
    // Each written where the stages read it: at its bit-reversed place.
    const int32_t* rev = reversed_.data();
    const float* w = untangle_.data();
    // Four bins k .. k + 3 (each with its partner m - k, read backwards).
    const auto four = [&](int32_t k, F4& zr, F4& zi) {
        const F4 a = load4(spectrum + 2 * k), b = load4(spectrum + 2 * k + 4);
        const F4 c = load4(spectrum + 2 * (m - k - 3)), d = load4(spectrum + 2 * (m - k - 3) + 4);
        const F4 u = load4(w + 2 * k), v = load4(w + 2 * k + 4);
        F4 xi = __builtin_shufflevector(a, b, 1, 3, 5, 7), ci = -F4(__builtin_shufflevector(c, d, 7, 5, 3, 1));
        if (k == 0) xi[0] = 0.0f, ci[0] = 0.0f;  // the first bin's imaginary part and the last's taken as 0
        tangle(F4(__builtin_shufflevector(a, b, 0, 2, 4, 6)), xi, F4(__builtin_shufflevector(c, d, 6, 4, 2, 0)), ci,
               F4(__builtin_shufflevector(u, v, 0, 2, 4, 6)), -F4(__builtin_shufflevector(u, v, 1, 3, 5, 7)),
               reinterpret_cast<float*>(&zr), reinterpret_cast<float*>(&zi));
    };
    if (m >= 16) {
        // The bits reversed, the quarters' bins at one offset q (q, q + m / 2,
        // q + m / 4, q + 3m / 4) fill the block of four values at rev(q): four
        // offsets at a time, the four quarters' bins make four whole blocks,
        // a block a lane, which the inverse's first two stages take as they
        // are before each block is stored in one piece.
        const int32_t quarter = m / 4;
        for (int32_t q = 0; q < quarter; q += 4) {
            F4 r[4], i[4];  // by place in the block: quarters 0, 2, 1, 3
            four(q, r[0], i[0]), four(q + 2 * quarter, r[1], i[1]);
            four(q + quarter, r[2], i[2]), four(q + 3 * quarter, r[3], i[3]);
            firstTwoBackward(r[0], r[1], r[2], r[3], i[0], i[1], i[2], i[3]);
            transpose4(r[0], r[1], r[2], r[3]), transpose4(i[0], i[1], i[2], i[3]);
            for (int32_t j = 0; j < 4; ++j) store4(re + rev[q + j], r[j]), store4(im + rev[q + j], i[j]);
        }
        backwardMiddle_(re, im, m, twiddleRe_.data() + twiddleRe_.size(), twiddleIm_.data() + twiddleIm_.size());
        return;
    }
    // The first bin's imaginary part and the last's are taken as 0; then four
    // bins at a time, the last few alone: the same operations either way.
    tangle(spectrum[0], 0.0f, spectrum[2 * m], 0.0f, w[0], -w[1], re + rev[0], im + rev[0]);
    int32_t k = 1;
    for (; k + 4 <= m; k += 4) {
        F4 zr, zi;
        four(k, zr, zi);
        for (int32_t j = 0; j < 4; ++j) re[rev[k + j]] = zr[j], im[rev[k + j]] = zi[j];
    }
    for (; k < m; ++k)
        tangle(spectrum[2 * k], spectrum[2 * k + 1], spectrum[2 * (m - k)], -spectrum[2 * (m - k) + 1], w[2 * k],
               -w[2 * k + 1], re + rev[k], im + rev[k]);
    backwardStages();
}

}  // namespace corv
