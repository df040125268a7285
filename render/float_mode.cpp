#include "render/float_mode.h"

#include "engine/x86/sse_control.h"

namespace corv {

#if defined(CORV_X86)

DefaultFloatMode::DefaultFloatMode() : callerMode_(x86::readSseControl()) {
    x86::writeSseControl(x86::kDefaultSseControl);
}
DefaultFloatMode::~DefaultFloatMode() { x86::writeSseControl(callerMode_); }

#else

DefaultFloatMode::DefaultFloatMode() {
    std::fegetenv(&callerMode_);
    std::fesetenv(FE_DFL_ENV);
}
DefaultFloatMode::~DefaultFloatMode() { std::fesetenv(&callerMode_); }

#endif

}  // namespace corv
