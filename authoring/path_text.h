#pragma once
// Pan path points as text: "x,y x,y ...", separated by blanks or new lines;
// in a file, '#' starts a comment that runs to the end of the line.
// x is 0..511 (left to right), y 0..255 (front to rear).
#include <string>
#include <vector>

#include "editor/field_mapping.h"

namespace corv {


// Returns an empty string on success, otherwise where and what the problem is
// ("line 3: '600,10' is out of range (x 0..511, y 0..255)").
std::string parsePathText(const std::string& text, std::vector<PanPosition>& points);

}  // namespace corv
