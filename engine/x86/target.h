#pragma once
// The one place that names the x86 targets: CORV_X86 on 32 and 64-bit x86
// (the SSE2 and AVX2 kernels, the SSE control register), CORV_X86_64 on x86-64
// alone (sixteen vector registers). It includes no instruction-set header, so
// any floor may ask; the intrinsics themselves stay in engine/x86.
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define CORV_X86 1
#endif
#if defined(__x86_64__) || defined(_M_X64)
#define CORV_X86_64 1
#endif
