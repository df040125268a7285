#pragma once
// A settings block for people: every field in words with the path told in a
// handful of marks (or, with `entries`, as the table of every entry walked),
// or the same as JSON (the picture of its path is analysis/path_svg.h).
#include <cstdint>
#include <string>

namespace corv {

std::string describeBlock(const uint8_t* block, bool entries = false);
std::string describeBlockJson(const uint8_t* block);
// The pan field with the path drawn: start, end, direction and time marks (analysis/path_svg.cpp).
std::string drawBlockSvg(const uint8_t* block);

}  // namespace corv
