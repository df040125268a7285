#pragma once
// The real discrete Fourier transform of a power-of-two length, both ways: the
// decoder's short-time spectra and the headphone monitor's convolution.
//
// n reals are read as n / 2 complex values (even samples real, odd imaginary),
// transformed by an iterative radix-2 transform and untangled into the n / 2 + 1
// bins of the real signal. The complex values are held as two rows, the real
// parts and the imaginary parts, so every stage but the last two is a straight
// loop over its butterflies in lanes, eight wide where the processor has AVX2
// and four otherwise (the same operations in the same order whatever the
// width, so the same bits); the last two take four blocks of four values at a
// time, a block a lane; forward is
// decimation in frequency (natural order in, bit-reversed out) and inverse
// decimation in time (bit-reversed in, natural out), so no pass reorders the
// values: the untangling reads and writes them at their bit-reversed places.
// Everything is made by the constructor (the twiddles, stage by stage, the
// bit-reversed order, the rows); the transforms allocate nothing.
//
// Two real signals could share one complex transform of n (x + i y) instead;
// that is the same trick this transform plays on one signal's halves, and
// costs the same.
//
// Single precision, every sum in a fixed order and every twiddle rounded once
// from double, so a build that keeps float arithmetic IEEE (no contraction, no
// x87) gives the same bits; only the twiddles come from the platform's cos and
// sin, which agree to the float's last bit for every length we use (tested).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corv {

class RealFft {
public:
    // n: a power of two, 4 .. 65536.
    explicit RealFft(int32_t n);

    int32_t size() const { return n_; }
    int32_t bins() const { return n_ / 2 + 1; }

    // n reals into n / 2 + 1 bins, interleaved (re, im); the imaginary parts of
    // the first and last bins are 0. time and spectrum must not overlap.
    void forward(const float* time, float* spectrum);
    // The same of time[i] * window[i] (n values): the same bits as forward()
    // of the products.
    void forward(const float* time, const float* window, float* spectrum);
    // Back: n / 2 + 1 bins into n reals, unscaled (times n against the signal
    // forward() was given). The bins' first and last imaginary parts are ignored.
    void inverse(const float* spectrum, float* time);
    // The inverse times a window added onto sum (n values): sum[i] +=
    // inverse[i] * window[i], the same bits as inverse() and then that loop.
    void inverseOnto(const float* spectrum, const float* window, float* sum);

private:
    void forwardStages();   // re_, im_ in place: natural order to bit-reversed
    void backwardStages();  // re_, im_ in place: bit-reversed order to natural
    void inverseValues(const float* spectrum);  // the inverse into re_, im_ in natural order
    void forwardValues(float* spectrum);        // re_, im_ loaded: the transform into spectrum

    int32_t n_, half_;
    // The stages of half-span 4 and wider, in the widest lanes the processor
    // has (engine/fft_stages.h: eight with AVX2, four otherwise).
    void (*forwardMiddle_)(float*, float*, int32_t, const float*, const float*) = nullptr;
    void (*backwardMiddle_)(float*, float*, int32_t, const float*, const float*) = nullptr;
    std::vector<int32_t> reversed_;              // the bit-reversed index of each complex value
    std::vector<float> twiddleRe_, twiddleIm_;   // per stage of half-span h >= 4: e^(-pi i j / h), j < h
    std::vector<float> untangle_;                // e^(-2 pi i k / n), k <= n / 2, interleaved
    std::vector<float> re_, im_;                 // n / 2 complex values
};

}  // namespace corv
