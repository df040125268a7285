// The pan path of a settings block drawn so that it tells its story: where the
// source starts and ends (a ring and a square, never a letter), which way it
// moves (arrows), when it gets where (time marks in seconds), and the delays
// in words. The field keeps a margin, so segments along an edge stay visible.
#include "analysis/path_svg.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/svg_draw.h"
#include "core/settings_block.h"
#include "render/path_walk.h"

namespace corv {

namespace {

constexpr double kWidth = 620, kHeight = 640;
constexpr double kLeft = 90, kTop = 96, kSize = 400;  // the field, px
constexpr const char* kPathColour = "#1f5fbf";

double px(double x) { return kLeft + x / 511.0 * kSize; }
double py(double y) { return kTop + y / 255.0 * kSize; }

struct Stop {
    int16_t x, y;
    int32_t time;  // frame up to which the entry holds; 0 for the terminating entry
};

// A run of the walk: one position from the frame it arrives to the last it
// holds (-1: to the clip's end); `held` when that hold is worth a label (to
// the end, or kHoldShare of the path's time).
struct Run {
    int16_t x, y;
    int32_t fromFrame, toFrame;
    bool held;
};
constexpr double kHoldShare = 0.02;
constexpr double kTurnTolerance = 0.01;  // of the field's side: 5 units of x, 2.5 of y

// The walk's runs with the positions as the encoder takes them (the surround
// limit applied): entries at one position merged.
std::vector<Run> walkedRuns(const std::vector<Stop>& stops) {
    std::vector<Run> runs;
    int32_t from = 0;
    for (size_t i = 0; i < stops.size(); ++i) {
        const bool last = i + 1 == stops.size();
        const int32_t to = last ? -1 : std::max(stops[i].time, from);
        if (!runs.empty() && runs.back().x == stops[i].x && runs.back().y == stops[i].y) runs.back().toFrame = to;
        else runs.push_back({stops[i].x, stops[i].y, from, to, false});
        from = to + 1;
    }
    const double pathFrames = std::max(1, runs.back().fromFrame);
    for (Run& r : runs) r.held = r.toFrame < 0 || double(r.toFrame - r.fromFrame) >= kHoldShare * pathFrames;
    return runs;
}

// How far run m lies from the straight leg from a to b, on the unit square.
double offLeg(const Run& a, const Run& b, const Run& m) {
    const double ax = a.x / 511.0, ay = a.y / 255.0, dx = b.x / 511.0 - ax, dy = b.y / 255.0 - ay;
    const double mx = m.x / 511.0 - ax, my = m.y / 255.0 - ay, len = std::hypot(dx, dy);
    return len == 0 ? std::hypot(mx, my) : std::abs(dx * my - dy * mx) / len;
}

// Douglas and Peucker's line simplification (1973) over runs[first..last]:
// the run farthest from the leg is kept when it lies beyond `tolerance`, and
// both halves are simplified in turn.
void keepTurns(const std::vector<Run>& runs, size_t first, size_t last, double tolerance, std::vector<bool>& keep) {
    if (last <= first + 1) return;
    size_t far = first;
    double farthest = 0;
    for (size_t i = first + 1; i < last; ++i)
        if (const double d = offLeg(runs[first], runs[last], runs[i]); d > farthest) farthest = d, far = i;
    if (farthest <= tolerance) return;
    keep[far] = true;
    keepTurns(runs, first, far, tolerance, keep);
    keepTurns(runs, far, last, tolerance, keep);
}

// The runs where the path turns or holds, at most `most` (the tolerance
// widened to fit): a sweep laid out densely becomes the legs it follows.
std::vector<Run> turnsAndHolds(const std::vector<Stop>& stops, size_t most) {
    const std::vector<Run> runs = walkedRuns(stops);
    for (double tolerance = kTurnTolerance;; tolerance *= 1.5) {
        std::vector<bool> keep(runs.size(), false);
        for (size_t i = 0; i < runs.size(); ++i) keep[i] = i == 0 || i + 1 == runs.size() || runs[i].held;
        keepTurns(runs, 0, runs.size() - 1, tolerance, keep);
        std::vector<Run> kept;
        for (size_t i = 0; i < runs.size(); ++i)
            if (keep[i]) kept.push_back(runs[i]);
        if (kept.size() <= most || tolerance > 2) return kept;
    }
}

// The path as drawn: its turns and holds, so that a sweep is drawn as the
// lines it follows, not as the stair of its rounded entries.
constexpr size_t kDrawnRuns = 400;

std::vector<Stop> drawnStops(const std::vector<Stop>& walked) {
    std::vector<Stop> stops;
    for (const Run& r : turnsAndHolds(walked, kDrawnRuns)) stops.push_back({r.x, r.y, r.toFrame < 0 ? 0 : r.toFrame});
    return stops;
}

// The entries a render walks, with the positions as the encoder takes them.
std::vector<Stop> walkedStops(const uint8_t* b) {
    std::vector<Stop> stops;
    PathCursor cursor(b);
    for (;;) {
        stops.push_back({cursor.x(), cursor.y(), pathTime(b, cursor.entry())});
        if (!cursor.stepFor(INT32_MAX)) break;
    }
    return stops;
}

std::string seconds(double s) { return format("%.2f s", s); }

}  // namespace

namespace {

// The picture's frame and title.
std::string opening(const std::vector<Stop>& stops, int32_t rate) {
    std::string s = format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f "
                           "%.0f\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#222\">\n",
                           kWidth, kHeight, kWidth, kHeight);
    s += format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", kWidth, kHeight);
    const std::string entries = stops.size() == 1 ? std::string("none") : format("%d entries", int(stops.size()));
    s += format("<text x=\"20\" y=\"28\" font-size=\"16\" font-weight=\"bold\">Pan path: %s%s</text>\n", entries.c_str(),
                rate > 0 ? format(", times at %d Hz", rate).c_str() : ", no sample rate stored");
    return s;
}

// The field, its quarter lines and its words, all outside the square.
std::string field() { return svg::fieldSquare(kLeft, kTop, kSize, {"#f7f7f7", "#b0b0b0", "#e0e0e0"}); }

// The full encoder holds the source at or in front of the surround limit;
// the path is drawn where the render takes it.
std::string limitLine(const uint8_t* b) {
    const int16_t limit = get(b, block::surroundLimit);
    if (get(b, block::encoderMode) == 1 || limit < 0 || limit >= 255) return {};
    return format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#c0392b\" stroke-dasharray=\"5 4\"/>",
                  kLeft, py(limit), kLeft + kSize, py(limit)) +
           format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" font-size=\"11\" fill=\"#c0392b\">surround "
                  "limit</text>\n",
                  kLeft + kSize - 4, py(limit) - 4);
}

// A block without a path: entry 0's position, and the words saying so.
std::string noPath(const Stop& only) {
    std::string s = format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"22\" fill=\"#888\">no "
                           "path</text>\n",
                           px(255), py(127));
    s += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\"/>\n", px(only.x), py(only.y), kPathColour);
    s += format("<text x=\"20\" y=\"%.1f\">No path: every frame takes entry 0's position, x %d, y %d "
                "(the dot).</text>\n",
                kTop + kSize + 60, only.x, only.y);
    return s;
}

// The path in the order it is walked, with arrows every 70 px of path, at
// least one per segment longer than 30 px.
std::string pathWithArrows(const std::vector<Stop>& stops) {
    std::string s = format("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2.5\" stroke-linejoin=\"round\" "
                           "points=\"",
                           kPathColour);
    for (size_t i = 0; i < stops.size(); ++i) s += format("%s%.1f,%.1f", i ? " " : "", px(stops[i].x), py(stops[i].y));
    s += "\"/>\n";
    double sinceArrow = 35;
    for (size_t i = 1; i < stops.size(); ++i) {
        const double x0 = px(stops[i - 1].x), y0 = py(stops[i - 1].y), x1 = px(stops[i].x), y1 = py(stops[i].y);
        const double len = std::hypot(x1 - x0, y1 - y0);
        if (len <= 0) continue;
        if (len > 30) {
            s += svg::arrowHead((x0 + x1) / 2 + (x1 - x0) / len * 6, (y0 + y1) / 2 + (y1 - y0) / len * 6, x1 - x0,
                                y1 - y0, 12, kPathColour);
            sinceArrow = 0;
        } else if ((sinceArrow += len) >= 70) {
            // A sampled sweep moves in steps of a unit or two, each along an
            // axis: the head points along the last 20 px of path, not the last step.
            size_t j = i - 1;
            while (j > 0 && std::hypot(x1 - px(stops[j].x), y1 - py(stops[j].y)) < 20) --j;
            s += svg::arrowHead(x1, y1, x1 - px(stops[j].x), y1 - py(stops[j].y), 10, kPathColour);
            sinceArrow = 0;
        }
    }
    return s;
}

// Time marks at the path's turns and holds: when
// the source gets to each turn, and for a hold the span it holds ("2.00-4.00 s"),
// never over an earlier label.
constexpr size_t kLabelledMarks = 12;

std::string timeMarks(const std::vector<Stop>& walked, int32_t rate) {
    std::vector<std::pair<double, double>> labels;
    auto free = [&](double x, double y) {
        for (const auto& l : labels)
            if (std::hypot(l.first - x, l.second - y) < 24) return false;
        labels.push_back({x, y});
        return true;
    };
    std::string s;
    const std::vector<Run> marks = turnsAndHolds(walked, kLabelledMarks);
    for (size_t i = 1; i < marks.size(); ++i) {
        const Run& m = marks[i];
        const double x = px(m.x), y = py(m.y);
        if (!free(x, y)) continue;
        const std::string text = m.held && m.toFrame >= 0
                                     ? format("%.2f\u2013%s", double(m.fromFrame) / rate,
                                              seconds(double(m.toFrame + 1) / rate).c_str())
                                     : seconds(double(m.fromFrame) / rate);
        const bool right = x > kLeft + kSize - 70, low = y > kTop + kSize - 16;
        s += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"#222\"/>", x, y);
        s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"11\" stroke=\"white\" "
                    "stroke-width=\"3\" paint-order=\"stroke\">%s</text>\n",
                    x + (right ? -12 : 12), y + (low ? -8 : 16), right ? "end" : "start", text.c_str());
    }
    return s;
}

// When the source reaches the end position: the first of the last entries that share it.
double endSeconds(const std::vector<Stop>& stops, int32_t rate) {
    size_t endRun = stops.size() - 1;
    while (endRun > 0 && stops[endRun - 1].x == stops.back().x && stops[endRun - 1].y == stops.back().y) --endRun;
    return endRun == 0 || rate <= 0 ? 0 : (double(stops[endRun - 1].time) + 1) / rate;
}

// The story in words, under the field.
std::string story(const uint8_t* b, const std::vector<Stop>& stops, int32_t rate) {
    const Stop& first = stops.front();
    const Stop& last = stops.back();
    double line = kTop + kSize + 56;
    std::string s = svg::startMarker(28, line - 4, "#1a8f3a");
    const double firstSeconds = rate > 0 ? double(first.time) / rate : 0;
    s += format("<text x=\"42\" y=\"%.1f\">start at x %d, y %d%s</text>\n", line, first.x, first.y,
                rate > 0 ? format(", held until %s", seconds(firstSeconds).c_str()).c_str() : "");
    line += 20;
    s += svg::endMarker(28, line - 4, "#c0392b");
    s += format("<text x=\"42\" y=\"%.1f\">end at x %d, y %d%s</text>\n", line, last.x, last.y,
                rate > 0 ? format(", reached at %s and held to the end of the clip",
                                  seconds(endSeconds(stops, rate)).c_str())
                               .c_str()
                         : "");
    line += 22;
    s += format("<text x=\"20\" y=\"%.1f\">start delay %d ms, end delay %d ms (as set in the editor); the source holds "
                "each entry until</text>\n",
                line, get(b, block::startDelayMs), get(b, block::endDelayMs));
    line += 16;
    s += format("<text x=\"20\" y=\"%.1f\">its time, then jumps to the next; a dot with a time: when it gets "
                "there, with two: the span it holds.</text>\n",
                line);
    return s;
}

}  // namespace

std::string drawBlockSvg(const uint8_t* b) {
    const std::vector<Stop> stops = walkedStops(b);
    const int32_t rate = get(b, block::sampleRate);
    std::string s = opening(stops, rate) + field() + limitLine(b);
    if (stops.size() == 1) return s + noPath(stops[0]) + "</svg>\n";
    s += pathWithArrows(drawnStops(stops));
    // The last timed entry's time.
    const int32_t lastTime = stops[stops.size() - 2].time;
    if (rate > 0 && lastTime > 0) s += timeMarks(stops, rate);
    // The ring is drawn last and wider than the square: a path that ends where
    // it started shows both.
    s += svg::endMarker(px(stops.back().x), py(stops.back().y), "#c0392b");
    s += svg::startMarker(px(stops.front().x), py(stops.front().y), "#1a8f3a");
    return s + story(b, stops, rate) + "</svg>\n";
}

}  // namespace corv
