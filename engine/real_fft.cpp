#include "engine/real_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/lanes.h"
#include "engine/numeric_constants.h"

namespace corv {

using lanes::F4;
using lanes::load4;
using lanes::store4;
using lanes::transpose4;

namespace {

// Decimation in frequency: (a, b) to (a + b, (a - b) w).
struct DifButterfly {
    void operator()(F4& ar, F4& ai, F4& br, F4& bi, F4 wr, F4 wi) const {
        const F4 dr = ar - br, di = ai - bi;
        ar = ar + br, ai = ai + bi;
        br = dr * wr - di * wi, bi = dr * wi + di * wr;
    }
};
constexpr DifButterfly difButterfly{};

// Decimation in time, the twiddle conjugated: (a, b) to (a + b conj w, a - b conj w).
struct DitButterfly {
    void operator()(F4& ar, F4& ai, F4& br, F4& bi, F4 wr, F4 wi) const {
        const F4 xr = br * wr + bi * wi, xi = bi * wr - br * wi;
        br = ar - xr, bi = ai - xi;
        ar = ar + xr, ai = ai + xi;
    }
};
constexpr DitButterfly ditButterfly{};

// One stage of half-span h (a multiple of 4) over all m values: each block
// of 2h values' butterflies four at a time.
template <class Butterfly>
void runStage(float* re, float* im, int32_t m, int32_t h, const float* wr, const float* wi, Butterfly butterfly) {
    for (int32_t s = 0; s < m; s += 2 * h)
        for (int32_t j = 0; j < h; j += 4) {
            float* p0 = re + s + j;
            float* p1 = im + s + j;
            F4 ar = load4(p0), ai = load4(p1), br = load4(p0 + h), bi = load4(p1 + h);
            butterfly(ar, ai, br, bi, load4(wr + j), load4(wi + j));
            store4(p0, ar), store4(p1, ai), store4(p0 + h, br), store4(p1 + h, bi);
        }
}

// Two stages in one pass, of half-spans g (a multiple of 8) and q = g / 2:
// the four values they join (0, q, g, g + q into each block of 2g) loaded
// once; the span g first (wg) or the span q first (wq), each butterfly as in
// the single stage, so the same bits as one stage after the other.
template <bool kWiderFirst, class Butterfly>
void runStagePair(float* re, float* im, int32_t m, int32_t g, const float* wgr, const float* wgi, const float* wqr,
                  const float* wqi, Butterfly butterfly) {
    const int32_t q = g / 2;
    for (int32_t s = 0; s < m; s += 2 * g)
        for (int32_t j = 0; j < q; j += 4) {
            float* p0 = re + s + j;
            float* p1 = im + s + j;
            F4 ar = load4(p0), ai = load4(p1), br = load4(p0 + q), bi = load4(p1 + q);
            F4 cr = load4(p0 + g), ci = load4(p1 + g), dr = load4(p0 + g + q), di = load4(p1 + g + q);
            const F4 ur = load4(wqr + j), ui = load4(wqi + j);
            if constexpr (kWiderFirst) {
                butterfly(ar, ai, cr, ci, load4(wgr + j), load4(wgi + j));
                butterfly(br, bi, dr, di, load4(wgr + j + q), load4(wgi + j + q));
                butterfly(ar, ai, br, bi, ur, ui);
                butterfly(cr, ci, dr, di, ur, ui);
            } else {
                butterfly(ar, ai, br, bi, ur, ui);
                butterfly(cr, ci, dr, di, ur, ui);
                butterfly(ar, ai, cr, ci, load4(wgr + j), load4(wgi + j));
                butterfly(br, bi, dr, di, load4(wgr + j + q), load4(wgi + j + q));
            }
            store4(p0, ar), store4(p1, ai), store4(p0 + q, br), store4(p1 + q, bi);
            store4(p0 + g, cr), store4(p1 + g, ci), store4(p0 + g + q, dr), store4(p1 + g + q, di);
        }
}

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
    const float* wr = twiddleRe_.data();
    const float* wi = twiddleIm_.data();
    int32_t h = m / 2;
    // Two stages to a pass while both have half-spans of 4 or more: the four
    // values they join loaded once (each butterfly as in the single stage, so
    // the same bits as one stage after the other).
    for (; h >= 8; wr += h + h / 2, wi += h + h / 2, h /= 4)
        runStagePair<true>(re, im, m, h, wr, wi, wr + h, wi + h, difButterfly);
    for (; h >= 4; wr += h, wi += h, h /= 2) runStage(re, im, m, h, wr, wi, difButterfly);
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
// butterfly: (a, b) to (a + b conj w, a - b conj w).
void RealFft::backwardStages() {
    const int32_t m = half_;
    float* __restrict re = re_.data();
    float* __restrict im = im_.data();
    // The first two stages on each block of four values, four blocks at a time
    // (a block a lane), as the forward's last two.
    if (m >= 4) {
        int32_t s = 0;
        for (; s + 16 <= m; s += 16) {
            F4 r0 = load4(re + s), r1 = load4(re + s + 4), r2 = load4(re + s + 8), r3 = load4(re + s + 12);
            F4 i0 = load4(im + s), i1 = load4(im + s + 4), i2 = load4(im + s + 8), i3 = load4(im + s + 12);
            transpose4(r0, r1, r2, r3), transpose4(i0, i1, i2, i3);
            firstTwoBackward(r0, r1, r2, r3, i0, i1, i2, i3);
            transpose4(r0, r1, r2, r3), transpose4(i0, i1, i2, i3);
            store4(re + s, r0), store4(re + s + 4, r1), store4(re + s + 8, r2), store4(re + s + 12, r3);
            store4(im + s, i0), store4(im + s + 4, i1), store4(im + s + 8, i2), store4(im + s + 12, i3);
        }
        for (; s < m; s += 4)
            firstTwoBackward(re[s], re[s + 1], re[s + 2], re[s + 3], im[s], im[s + 1], im[s + 2], im[s + 3]);
    } else {  // m == 2
        twoPoint(re, im);
    }
    const float* wr = twiddleRe_.data() + twiddleRe_.size();
    const float* wi = twiddleIm_.data() + twiddleIm_.size();
    // The forward's passes undone: its single stages (the narrowest spans it
    // took alone), then its pairs of stages.
    int32_t h = 4, pairs = 0;
    for (int32_t t = m / 2; t >= 8; t /= 4) ++pairs;
    int32_t singles = 0;
    for (int32_t t = m / 2 >> (2 * pairs); t >= 4; t /= 2) ++singles;
    for (int32_t k = 0; k < singles; ++k, h *= 2) {
        wr -= h, wi -= h;
        runStage(re, im, m, h, wr, wi, ditButterfly);
    }
    for (; h <= m / 2; h *= 4) {  // the forward's pair (2h, h): span h first, then 2h
        const float* vr = wr - h;  // span h's twiddles
        const float* vi = wi - h;
        wr -= 3 * h, wi -= 3 * h;  // span 2h's
        runStagePair<false>(re, im, m, 2 * h, wr, wi, vr, vi, ditButterfly);
    }
}

void RealFft::forward(const float* time, float* spectrum) {
    const int32_t m = half_;
    float* __restrict re = re_.data();
    float* __restrict im = im_.data();
    for (int32_t i = 0; i < m; ++i) re[i] = time[2 * i], im[i] = time[2 * i + 1];  // even samples real, odd imaginary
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
    // The first bin's imaginary part and the last's are taken as 0; then four
    // bins at a time (each with its partner m - k, read backwards), the last
    // few alone: the same operations either way.
    tangle(spectrum[0], 0.0f, spectrum[2 * m], 0.0f, w[0], -w[1], re + rev[0], im + rev[0]);
    int32_t k = 1;
    for (; k + 4 <= m; k += 4) {
        const F4 a = load4(spectrum + 2 * k), b = load4(spectrum + 2 * k + 4);
        const F4 c = load4(spectrum + 2 * (m - k - 3)), d = load4(spectrum + 2 * (m - k - 3) + 4);
        const F4 u = load4(w + 2 * k), v = load4(w + 2 * k + 4);
        float zr[4], zi[4];
        tangle(F4(__builtin_shufflevector(a, b, 0, 2, 4, 6)), F4(__builtin_shufflevector(a, b, 1, 3, 5, 7)),
               F4(__builtin_shufflevector(c, d, 6, 4, 2, 0)), -F4(__builtin_shufflevector(c, d, 7, 5, 3, 1)),
               F4(__builtin_shufflevector(u, v, 0, 2, 4, 6)), -F4(__builtin_shufflevector(u, v, 1, 3, 5, 7)), zr, zi);
        for (int32_t j = 0; j < 4; ++j) re[rev[k + j]] = zr[j], im[rev[k + j]] = zi[j];
    }
    for (; k < m; ++k)
        tangle(spectrum[2 * k], spectrum[2 * k + 1], spectrum[2 * (m - k)], -spectrum[2 * (m - k) + 1], w[2 * k],
               -w[2 * k + 1], re + rev[k], im + rev[k]);
    backwardStages();
}

}  // namespace corv
