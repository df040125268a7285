#pragma once
// What every function of the module's glue shares: the export mark (kept by
// the WebAssembly linker, an ordinary function natively, where the tests call
// the same functions) and the texts it hands out, held by their object.
#include <string>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define CORV_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define CORV_EXPORT
#endif

namespace corv {

// `holder` takes the text; its characters hold until the holder's next text.
inline const char* moduleText(std::string& holder, std::string text) {
    holder = std::move(text);
    return holder.c_str();
}

}  // namespace corv
