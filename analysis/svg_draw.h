#pragma once
// Small pieces the tool's SVG pictures share: number formatting, a time scale
// with round ticks, a colour ramp for time, markers for the start and end.
#include <string>
#include <vector>

#include "authoring/text_format.h"

namespace corv::svg {

// Escapes &, <, > and quotes for text and attribute values.
std::string escape(const std::string& text);

// A tick step in seconds that gives at most maxTicks ticks over `seconds`.
double tickStep(double seconds, int maxTicks);

// "1.5 s", "2 s", "0.25 s": a tick's label, no more digits than the step needs.
std::string secondsLabel(double seconds, double step);
// Text cut at spaces into lines of at most `chars` characters (a longer word stands alone).
std::vector<std::string> wrapText(const std::string& text, size_t chars);

// The colour of a moment: dark blue at the start through teal and green to
// yellow at the end (fraction 0..1).
std::string timeColour(double fraction);

// The start marker (a hollow ring) and the end marker (a filled square):
// shapes, not letters, so that neither reads as one of the field's labels.
std::string startMarker(double x, double y, const char* colour);
std::string endMarker(double x, double y, const char* colour);

// The pan field as a square at (left, top) of `size` px: its frame, its
// quarter lines and its four words (left, centre, right at the top, the rear
// below), all outside the square so no marker on an edge covers one.
struct FieldStyle {
    const char* fill;
    const char* stroke;
    const char* grid;
};
std::string fieldSquare(double left, double top, double size, const FieldStyle& style);

// An arrowhead at (x, y) pointing along (dx, dy).
std::string arrowHead(double x, double y, double dx, double dy, double size, const char* colour);

}  // namespace corv::svg
