#pragma once
// The two steps whose order of operations the output's last bit depends on,
// written once. Every path calls them: the per-frame encoders, the block-wise
// fast ones, the strided and wideband encoder, and the scalar code around the
// SIMD kernels (a SIMD stage does these same operations in this same order,
// lane by lane).
//
// The order they pin: each named value is a float32 when formed; inside one
// formula the arithmetic is IEEE double, the operands taken left to right as
// written, with no fused multiply-add (-ffp-contract=off):
//   channel signal   c  = (float)(((double)x * level) * panGain)
//                         (the simple encoder has no level: (float)((double)x * panGain))
//   all-pass step    v  = (float)(s - (double)a * u)
//                    s' = (float)(u + (double)a * v)
// Another grouping (x * (level * panGain)), float arithmetic, or a fused
// multiply-add changes the last bit of some outputs (a SIMD stage fuses one
// only where the product is of two float32 values, exact in double, so the one
// rounding is the same). Arguments given as float widen to double exactly, so
// the callers' types do not matter.
//
// Which outputs are the same bits in every build (native, the 32-bit Windows
// DLL, WebAssembly) and on every machine:
//   - The encoders (reference, fast and SIMD paths, every network and rate),
//     the fold and the discrete panners with their LFE send: yes. Their
//     run-time arithmetic is + - * / and IEEE's square root in the orders
//     pinned here. The coefficient tables are typed from their figures; the
//     LFE's prewarp tangent and every dB gain come from series of their own
//     (engine/biquad.h's prewarpSmall, engine/decibels.h). The two designs
//     made at open time with the C maths library (the high-rate sets'
//     windowed sinc, the wideband network's corners) end in float
//     coefficients, which a library's last-bit difference moves only when it
//     falls on a float's rounding boundary; the tests compare native, Wine and
//     WebAssembly bytes, so such a case would show.
//   - The decoders (the four-band core and the tile core): not promised
//     across builds. Their designs (filter corners, quarter-cycle networks,
//     transforms, smoothing) and their steering (angles, sines and cosines
//     every step) use the C maths library, so another library may move a
//     last bit; making them portable would mean our own tan, exp, atan2 and
//     sincos for outputs that are heard, not compared. Seeded hashes pin
//     them; the pins hold in all three builds and, in the native one, on
//     processors with and without fused multiply-add (the library picks its
//     variant by processor).
//   - The headphone monitor: as the decoders. Its convolution runs on the
//     engine's own real FFT (engine/real_fft.h), whose twiddles are float
//     roundings of the C maths library's sines and cosines and whose sums
//     run in a fixed order; it is built natively only, where a seeded hash
//     pins it.
namespace corv {

// One channel signal (L, C, R or S) of input x: the channel's level, then its
// pan-law gain.
inline float channelSignal(float x, double level, double panGain) { return float(double(x) * level * panGain); }

// The same without a level (the simple encoder).
inline float channelSignal(float x, double panGain) { return float(double(x) * panGain); }

// One first-order all-pass section (z^-1 - a) / (1 - a z^-1) on input u, its
// state s carried from frame to frame: unit gain, a phase lag rising from 0 at
// 0 Hz to 180 degrees at half the rate. Returns the output v.
inline float allPassStep(double u, double a, float& s) {
    const float v = float(s - a * u);
    s = float(u + a * v);
    return v;
}

}  // namespace corv
