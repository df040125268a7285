#pragma once
// The real transform's radix-2 stages between its first (or last) two, written
// once for any width of lanes: four (SSE2, simd128) everywhere, eight where
// the processor has AVX2 (engine/x86/real_fft_avx2.cpp, chosen at run time).
// Each butterfly is the same operations on each value in the same order
// whatever the width, so every width gives the same bits. Included by files
// compiled for different instruction sets: the anonymous namespace keeps one
// copy of each template per file, compiled for that file's set.
#include <cstdint>
#include <cstring>

#include "engine/x86/target.h"

namespace corv::fft {

// One pass over the stages of half-span 4 and wider, in place on the real and
// the imaginary parts of m complex values (m a power of two, 4 or more): the
// forward's from natural order towards bit-reversed (its twiddles from the
// first, the widest stage's), the backward's the other way (its twiddles from
// the end of the same runs).
void forwardMiddleLanes4(float* re, float* im, int32_t m, const float* twiddleRe, const float* twiddleIm);
void backwardMiddleLanes4(float* re, float* im, int32_t m, const float* twiddleReEnd, const float* twiddleImEnd);
#if defined(CORV_X86)
void forwardMiddleAvx2(float* re, float* im, int32_t m, const float* twiddleRe, const float* twiddleIm);
void backwardMiddleAvx2(float* re, float* im, int32_t m, const float* twiddleReEnd, const float* twiddleImEnd);
#endif

namespace {

template <class V>
constexpr int32_t kLanes = int32_t(sizeof(V) / sizeof(float));

template <class V>
inline V loadLanes(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void storeLanes(float* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// Decimation in frequency: (a, b) to (a + b, (a - b) w).
struct DifButterfly {
    template <class V>
    void operator()(V& ar, V& ai, V& br, V& bi, V wr, V wi) const {
        const V dr = ar - br, di = ai - bi;
        ar = ar + br, ai = ai + bi;
        br = dr * wr - di * wi, bi = dr * wi + di * wr;
    }
};

// Decimation in time, the twiddle conjugated: (a, b) to (a + b conj w, a - b conj w).
struct DitButterfly {
    template <class V>
    void operator()(V& ar, V& ai, V& br, V& bi, V wr, V wi) const {
        const V xr = br * wr + bi * wi, xi = bi * wr - br * wi;
        br = ar - xr, bi = ai - xi;
        ar = ar + xr, ai = ai + xi;
    }
};

// One stage of half-span h (a multiple of the lanes) over all m values: each
// block of 2h values' butterflies a register of lanes at a time.
template <class V, class Butterfly>
void runStage(float* re, float* im, int32_t m, int32_t h, const float* wr, const float* wi, Butterfly butterfly) {
    for (int32_t s = 0; s < m; s += 2 * h)
        for (int32_t j = 0; j < h; j += kLanes<V>) {
            float* p0 = re + s + j;
            float* p1 = im + s + j;
            V ar = loadLanes<V>(p0), ai = loadLanes<V>(p1), br = loadLanes<V>(p0 + h), bi = loadLanes<V>(p1 + h);
            butterfly(ar, ai, br, bi, loadLanes<V>(wr + j), loadLanes<V>(wi + j));
            storeLanes(p0, ar), storeLanes(p1, ai), storeLanes(p0 + h, br), storeLanes(p1 + h, bi);
        }
}

// Two stages in one pass, of half-spans g and q = g / 2 (q a multiple of the
// lanes): the four values they join (0, q, g, g + q into each block of 2g)
// loaded once; the span g first (wg) or the span q first (wq), each butterfly
// as in the single stage, so the same bits as one stage after the other.
template <class V, bool kWiderFirst, class Butterfly>
void runStagePair(float* re, float* im, int32_t m, int32_t g, const float* wgr, const float* wgi, const float* wqr,
                  const float* wqi, Butterfly butterfly) {
    const int32_t q = g / 2;
    for (int32_t s = 0; s < m; s += 2 * g)
        for (int32_t j = 0; j < q; j += kLanes<V>) {
            float* p0 = re + s + j;
            float* p1 = im + s + j;
            V ar = loadLanes<V>(p0), ai = loadLanes<V>(p1), br = loadLanes<V>(p0 + q), bi = loadLanes<V>(p1 + q);
            V cr = loadLanes<V>(p0 + g), ci = loadLanes<V>(p1 + g), dr = loadLanes<V>(p0 + g + q),
              di = loadLanes<V>(p1 + g + q);
            const V ur = loadLanes<V>(wqr + j), ui = loadLanes<V>(wqi + j);
            if constexpr (kWiderFirst) {
                butterfly(ar, ai, cr, ci, loadLanes<V>(wgr + j), loadLanes<V>(wgi + j));
                butterfly(br, bi, dr, di, loadLanes<V>(wgr + j + q), loadLanes<V>(wgi + j + q));
                butterfly(ar, ai, br, bi, ur, ui);
                butterfly(cr, ci, dr, di, ur, ui);
            } else {
                butterfly(ar, ai, br, bi, ur, ui);
                butterfly(cr, ci, dr, di, ur, ui);
                butterfly(ar, ai, cr, ci, loadLanes<V>(wgr + j), loadLanes<V>(wgi + j));
                butterfly(br, bi, dr, di, loadLanes<V>(wgr + j + q), loadLanes<V>(wgi + j + q));
            }
            storeLanes(p0, ar), storeLanes(p1, ai), storeLanes(p0 + q, br), storeLanes(p1 + q, bi);
            storeLanes(p0 + g, cr), storeLanes(p1 + g, ci), storeLanes(p0 + g + q, dr), storeLanes(p1 + g + q, di);
        }
}

// The forward's stages of half-span 4 and wider: two to a pass while both
// have half-spans of 4 or more, then the rest alone; each in the wide lanes
// where its span holds them, in the narrow ones (four) otherwise.
template <class Wide, class Narrow>
void forwardMiddle(float* re, float* im, int32_t m, const float* wr, const float* wi) {
    int32_t h = m / 2;
    for (; h >= 8; wr += h + h / 2, wi += h + h / 2, h /= 4) {
        if (h / 2 >= kLanes<Wide>) runStagePair<Wide, true>(re, im, m, h, wr, wi, wr + h, wi + h, DifButterfly{});
        else runStagePair<Narrow, true>(re, im, m, h, wr, wi, wr + h, wi + h, DifButterfly{});
    }
    for (; h >= 4; wr += h, wi += h, h /= 2) {
        if (h >= kLanes<Wide>) runStage<Wide>(re, im, m, h, wr, wi, DifButterfly{});
        else runStage<Narrow>(re, im, m, h, wr, wi, DifButterfly{});
    }
}

// The forward's passes undone: its single stages (the narrowest spans it took
// alone), then its pairs of stages, the twiddles read back from the end.
template <class Wide, class Narrow>
void backwardMiddle(float* re, float* im, int32_t m, const float* wr, const float* wi) {
    int32_t h = 4, pairs = 0;
    for (int32_t t = m / 2; t >= 8; t /= 4) ++pairs;
    int32_t singles = 0;
    for (int32_t t = m / 2 >> (2 * pairs); t >= 4; t /= 2) ++singles;
    for (int32_t k = 0; k < singles; ++k, h *= 2) {
        wr -= h, wi -= h;
        if (h >= kLanes<Wide>) runStage<Wide>(re, im, m, h, wr, wi, DitButterfly{});
        else runStage<Narrow>(re, im, m, h, wr, wi, DitButterfly{});
    }
    for (; h <= m / 2; h *= 4) {  // the forward's pair (2h, h): span h first, then 2h
        const float* vr = wr - h;  // span h's twiddles
        const float* vi = wi - h;
        wr -= 3 * h, wi -= 3 * h;  // span 2h's
        if (h >= kLanes<Wide>) runStagePair<Wide, false>(re, im, m, 2 * h, wr, wi, vr, vi, DitButterfly{});
        else runStagePair<Narrow, false>(re, im, m, 2 * h, wr, wi, vr, vi, DitButterfly{});
    }
}

}  // namespace

}  // namespace corv::fft
