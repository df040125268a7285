#include "authoring/path_text.h"

namespace corv {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A whole decimal number, optionally negative, at most 6 digits (anything
// longer is out of range anyway and reported as such).
bool readCoordinate(const std::string& s, int32_t& value) {
    const bool negative = !s.empty() && s[0] == '-';
    const std::string digits = negative ? s.substr(1) : s;
    if (digits.empty()) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        if (value < 1000000) value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    return true;
}

}  // namespace

std::string parsePathText(const std::string& text, std::vector<PanPosition>& points) {
    points.clear();
    int line = 1;
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a UTF-8 byte order mark
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isBlank(text[end]) && text[end] != '#') ++end;
        const std::string token = text.substr(i, end - i);
        i = end;
        const std::string where = "line " + std::to_string(line) + ": '" + token + "'";
        const size_t comma = token.find(',');
        int32_t x = 0, y = 0;
        if (comma == std::string::npos || !readCoordinate(token.substr(0, comma), x) ||
            !readCoordinate(token.substr(comma + 1), y))
            return where + " is not a point (write x,y with whole numbers, e.g. 0,0 511,0 255,255)";
        if (x < 0 || y < 0 || x > kPanXMax || y > kPanYMax) return where + " is out of range (x 0..511, y 0..255)";
        PanPosition p;
        p.x = int16_t(x);
        p.y = int16_t(y);
        points.push_back(p);
    }
    if (points.empty()) return "the path has no points";
    return {};
}

}  // namespace corv
