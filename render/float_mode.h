#pragma once
// The last bit of every sample depends on the floating-point mode: a render
// runs in the default mode (round to nearest, subnormals kept, every exception
// masked) whatever mode the calling thread is in, and gives the caller's mode
// back when it leaves. Hosts commonly set flush-to-zero on their audio threads.
#include "engine/x86/target.h"

#if !defined(CORV_X86)
#include <cfenv>
#endif

namespace corv {

class DefaultFloatMode {
public:
    DefaultFloatMode();
    ~DefaultFloatMode();
    DefaultFloatMode(const DefaultFloatMode&) = delete;
    DefaultFloatMode& operator=(const DefaultFloatMode&) = delete;

private:
#if defined(CORV_X86)
    unsigned callerMode_;  // the SSE control and status register; the maths is all SSE2
#else
    std::fenv_t callerMode_;
#endif
};

}  // namespace corv
