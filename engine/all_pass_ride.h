#pragma once
// The all-pass job riding along a quick FIR kernel that runs its frames with
// scalar code between the kernel's vector sums (the SSE2 and simd128 kernels):
// one frame per step, the states in locals while the kernel runs, written back
// at the end. Each file gets its own copy, compiled for its own instruction set.
#include <cstdint>

#include "engine/fast_encoder.h"

namespace corv::fir {
namespace {

struct AllPassRide {
    AllPassJob* job;
    int32_t next, end;
    float s0, s1, s2;
    explicit AllPassRide(AllPassJob* j)
        : job(j), next(j ? j->done : 0), end(j ? j->count : 0), s0(j ? j->state[0] : 0.0f),
          s1(j ? j->state[1] : 0.0f), s2(j ? j->state[2] : 0.0f) {}
    void step() { allPassFrame(*job, next++, s0, s1, s2); }
    ~AllPassRide() {
        if (!job) return;
        job->done = next;
        job->state[0] = s0;
        job->state[1] = s1;
        job->state[2] = s2;
    }
};

}  // namespace
}  // namespace corv::fir
