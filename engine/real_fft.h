#pragma once
// The real discrete Fourier transform of a power-of-two length, both ways: the
// decoder's short-time spectra and the headphone monitor's convolution.
//
// n reals are read as n / 2 complex values (even samples real, odd imaginary),
// transformed by an iterative radix-2 transform and untangled into the n / 2 + 1
// bins of the real signal. Everything is made by the constructor (the twiddles,
// the bit-reversed order, a scratch row); the transforms allocate nothing.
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
    // Back: n / 2 + 1 bins into n reals, unscaled (times n against the signal
    // forward() was given). The bins' first and last imaginary parts are ignored.
    void inverse(const float* spectrum, float* time);

private:
    void transform(float* z, bool backward) const;  // the n / 2 complex values in place

    int32_t n_, half_;
    std::vector<int32_t> reversed_;  // the bit-reversed index of each complex value
    std::vector<float> twiddle_;     // e^(-2 pi i k / (n / 2)), k < n / 4, interleaved
    std::vector<float> untangle_;    // e^(-2 pi i k / n), k <= n / 4, interleaved
    std::vector<float> work_;        // n / 2 complex values
};

}  // namespace corv
