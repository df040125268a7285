// Which kernels the fast encoders run: the choice a render passes,
// what the processor offers, and the floating-point mode the quick kernels
// need; and the portable FIR kernel that every build has.
#include "engine/fast_encoder.h"
#include "engine/fast_runs.h"

#include "engine/x86/sse_control.h"

namespace corv {

namespace {

#if defined(CORV_X86)
// Asked on every run: the compiler's runtime reads what it found at start-up,
// so the answer costs two loads and the engine keeps no copy of its own.
bool cpuHasAvx2Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
#endif

// The quick kernels' rounding inside double registers is float conversion only
// under the default floating-point mode: round to nearest, subnormals kept. A
// host may have set another (flush to zero, say); then only the kernels whose
// operations are those of the reference run, and they follow the mode as it does.
bool defaultFloatMode() {
#if defined(CORV_X86)
    return (x86::readSseControl() & (x86::kFlushToZero | x86::kRoundingControl | x86::kDenormalsAreZero)) == 0;
#else
    return true;
#endif
}

}  // namespace

FastKernel activeFastKernel(FastKernel choice) {
#if defined(__wasm_simd128__)
    return choice == FastKernel::portable ? FastKernel::portable : FastKernel::simd128;
#endif
#if defined(CORV_X86)
    switch (choice) {
        case FastKernel::automatic: return cpuHasAvx2Fma() ? FastKernel::avx2 : FastKernel::sse2;
        case FastKernel::avx2: return cpuHasAvx2Fma() ? FastKernel::avx2 : FastKernel::sse2;
        case FastKernel::sse2: return FastKernel::sse2;
        case FastKernel::portable:
        case FastKernel::simd128: break;
    }
#endif
    return FastKernel::portable;
}

fast::Stages fast::stagesFor(FastKernel choice) {
    Stages stages{nullptr, stage::fullInputsPortable, stage::fullOutputsPortable, stage::signalInputsPortable,
                  stage::signalOutputsPortable, kFirstBlockFrames, kRideBlockFrames};
    // x86's SSE2 and WebAssembly's simd128 run the one 2-lane kernel.
    [[maybe_unused]] const Stages lanes2{fir::quickLanes2,           stage::fullInputsLanes2,
                                         stage::fullOutputsLanes2,   stage::signalInputsLanes2,
                                         stage::signalOutputsLanes2, kFirstBlockFrames,
                                         kRideBlockFrames};
#if defined(CORV_X86)
    switch (activeFastKernel(choice)) {
        case FastKernel::avx2:
            stages = {fir::quickAvx2,           stage::fullInputsAvx2,    stage::fullOutputsAvx2,
                      stage::signalInputsAvx2, stage::signalOutputsAvx2, kAvx2FirstBlockFrames,
                      kAvx2RideBlockFrames};
            break;
        case FastKernel::sse2: stages = lanes2; break;
        default: break;
    }
#endif
#if defined(__wasm_simd128__)
    if (activeFastKernel(choice) == FastKernel::simd128) stages = lanes2;
#endif
    if (!defaultFloatMode()) stages.quick = nullptr;
    return stages;
}

void fir::portable(const double* hist, const double* taps, int32_t older, double* out, int32_t count, AllPassJob*) {
    for (int32_t j = 0; j < count; ++j) {
        float sum = float(hist[older + j] * taps[0]);
        for (int32_t k = 1; k <= older; ++k) sum = float(hist[j + k - 1] * taps[k] + sum);
        out[j] = sum;
    }
}

}  // namespace corv
