#include "authoring/text_format.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace corv {

std::string format(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::string s;
    if (length < int(sizeof text)) {
        s = length > 0 ? std::string(text, size_t(length)) : std::string();
    } else {  // longer than the buffer: format again into one of its size
        std::vector<char> wide(size_t(length) + 1);
        std::vsnprintf(wide.data(), wide.size(), fmt, again);
        s.assign(wide.data(), size_t(length));
    }
    va_end(again);
    return s;
}

}  // namespace corv
