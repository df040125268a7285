#pragma once
// A settings block's pan path drawn as an SVG picture.
#include <cstdint>
#include <string>

namespace corv {

// The pan field with the path drawn: start, end, direction and time marks.
std::string drawBlockSvg(const uint8_t* block);

}  // namespace corv
