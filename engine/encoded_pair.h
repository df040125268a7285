#pragma once
// What both encoders hand to writeOutputFrame, and the one matrix constant they share.
namespace corv {

// Lt and Rt as the encoder formed them: doubles, never rounded to single
// precision before the output conversion.
struct EncodedPair {
    double lt;
    double rt;
};

// The centre and the surround enter the matrix at 0.707 (float32 0x3F34FDF4).
constexpr float kMatrixScale = 0.707f;

}  // namespace corv
