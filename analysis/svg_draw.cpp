/*
 * Builds SVG elements and label texts as strings for a caller to join into a picture. No function
 * keeps state between calls, and the drawing functions take pixel coordinates. The step from
 * tickStep is meant for secondsLabel, which takes its number of digits from it. None of the other
 * functions calls escape, so that is left to the caller, and it belongs after wrapText, which
 * would otherwise count an entity such as &amp; as five characters.
 */
#include "analysis/svg_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace corv::svg {

// One pass over the input, so the ampersand of an inserted entity is not escaped again.
std::string escape(const std::string& text) {
    std::string s;
    for (char c : text) {
        switch (c) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            default: s += c;
        }
    }
    return s;
}

// The steps ascend, so the first that fits is the finest: 95 s with 10 ticks skips 5 (19 ticks)
// and takes 10 (9.5). maxTicks must be positive.
double tickStep(double seconds, int maxTicks) {
    static const double kSteps[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
    for (double s : kSteps)
        if (seconds / s <= maxTicks) return s;
    // Beyond the table the step is a whole number of hours: 100000 s with 10 ticks gives 2.78,
    // rounded up to 3 hours, 10800 s.
    return std::ceil(seconds / maxTicks / 3600) * 3600;
}

std::string secondsLabel(double seconds, double step) {
    // Steps of a minute or more (clips past ten minutes) read as the clock
    // does, h:mm:ss, as the tool's messages give long times.
    if (step >= 60) {
        // Rounded before it is split, so 59.6 s reads 0:01:00 and never shows 60 in the seconds
        // place.
        const long total = std::lround(seconds);
        return format("%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    }
    // A step that is a whole number of tenths needs one digit (0.2), any other below a second two
    // (0.25). The tolerance absorbs binary rounding error.
    const double tenths = step * 10;
    const int digits = step >= 1 ? 0 : (std::fabs(tenths - std::round(tenths)) < 1e-9 ? 1 : 2);
    return format("%.*f s", digits, seconds);
}

std::vector<std::string> wrapText(const std::string& text, size_t chars) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < text.size();) {
        // Without a further space find gives npos, which min turns into the text's end; `at` then
        // passes the end and the loop stops.
        const size_t space = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, space - at);
        // The 1 is the joining space. With 7 characters, "one two three" breaks after "one two" (3
        // + 1 + 3 = 7). The test for an empty line lets an overlong word through without a blank
        // line before it.
        if (!line.empty() && line.size() + 1 + word.size() > chars) lines.push_back(line), line.clear();
        line += (line.empty() ? "" : " ") + word;
        at = space + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string timeColour(double f) {
    // Stops of a perceptually even ramp (dark blue, blue, teal, green, yellow).
    static const double kStops[5][3] = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    const double at = f * 4;
    // At f = 1 the last segment is used with u = 1, so i + 1 stays inside the table. For f =
    // 0.375, i is 1 and u 0.5, which gives #2e728c.
    const int i = at >= 4 ? 3 : int(at);
    const double u = at - i;
    int rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = int(std::lround(kStops[i][k] + (kStops[i + 1][k] - kStops[i][k]) * u));
    return format("#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
}

std::string startMarker(double x, double y, const char* colour) {
    return format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"9\" fill=\"none\" stroke=\"%s\" stroke-width=\"2.5\"/>\n", x, y,
                  colour);
}

std::string endMarker(double x, double y, const char* colour) {
    return format("<rect x=\"%.1f\" y=\"%.1f\" width=\"10\" height=\"10\" fill=\"%s\" stroke=\"white\" stroke-width=\"1\"/>\n",
                  x - 5, y - 5, colour);
}

// The tip lies at (x, y) and the base `size` px behind it; only the direction of (dx, dy) counts,
// not its length. Pointing right from (100, 50) with size 10, the base corners are (90, 55.5) and
// (90, 44.5). No direction gives no arrow.
std::string arrowHead(double x, double y, double dx, double dy, double size, const char* colour) {
    const double len = std::hypot(dx, dy);
    if (len <= 0) return "";
    const double ux = dx / len, uy = dy / len;
    const double bx = x - ux * size, by = y - uy * size;  // the base's centre
    const double px = -uy * size * 0.55, py = ux * size * 0.55;
    return format("<polygon points=\"%.1f,%.1f %.1f,%.1f %.1f,%.1f\" fill=\"%s\"/>\n", x, y, bx + px, by + py, bx - px,
                  by - py, colour);
}

std::string fieldSquare(double left, double top, double size, const FieldStyle& style) {
    std::string s = format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" stroke=\"%s\"/>\n",
                           left, top, size, size, style.fill, style.stroke);
    for (int k = 1; k < 4; ++k) {
        const double at = size * k / 4;
        s += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n", left + at, top,
                    left + at, top + size, style.grid);
        s += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n", left, top + at,
                    left + size, top + at, style.grid);
    }
    // Field x runs 0..511, so the centre, 255, falls just left of the middle grid line: 199.6 px
    // against 200 in a 400 px square.
    auto x = [&](double fieldX) { return left + fieldX / 511.0 * size; };
    s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">left</text>", x(0), top - 14);
    s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">centre (front)</text>", x(255), top - 14);
    s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">right</text>\n", x(511), top - 14);
    // The words sit 14 px above and 24 px below the square, so the caller must leave a margin
    // there.
    s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">rear (surround)</text>\n", x(255), top + size + 24);
    return s;
}

}  // namespace corv::svg
