#pragma once
// printf-style formatting into a string, for the tool's reports and pictures.
#include <string>

namespace corv {

std::string format(const char* fmt, ...);

}  // namespace corv
