#pragma once
// Decibels to a linear gain, once for the engine: 10^(dB / 20) in double from
// its own exponential (range-reduced series), + - * / only, so the same bits
// in every build (the C library's pow may differ in its last bit from one
// library to another).
namespace corv {

double decibelsToGain(double decibels);

}  // namespace corv
