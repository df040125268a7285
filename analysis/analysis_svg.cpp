// The picture of an analysis: the field with the heard trajectory coloured by
// time and the intended path on top, then x(t) and y(t), heard against
// intended, over a time axis in seconds.
#include "analysis/analysis_svg.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/svg_draw.h"

namespace corv {

namespace {

constexpr double kWidth = 760;
constexpr size_t kCaptionChars = 118;  // of 11 px text: what 720 px hold, two lines above the field
constexpr double kFieldLeft = 70, kFieldTop = 104, kFieldSize = 400;  // px
constexpr double kPlotLeft = 70, kPlotWidth = 640, kPlotHeight = 150;
constexpr double kXPlotTop = 620, kYPlotTop = 820;
constexpr const char* kIntendedColour = "#d62728";

double fieldX(double x) { return kFieldLeft + x / 511.0 * kFieldSize; }
double fieldY(double y) { return kFieldTop + y / 255.0 * kFieldSize; }

// Lines between consecutive heard windows; a silent window breaks the line.
template <typename Point>
std::string heardLines(const FieldAnalysis& a, Point point, const char* colour) {
    std::string s;
    bool open = false;
    for (const FieldWindow& w : a.windows) {
        if (w.silent) {
            if (open) s += "\"/>\n";
            open = false;
            continue;
        }
        double px, py;
        point(w, px, py);
        s += open ? format(" %.1f,%.1f", px, py)
                  : format("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"0.8\" points=\"%.1f,%.1f", colour, px, py);
        open = true;
    }
    if (open) s += "\"/>\n";
    return s;
}

// The intended positions as one line (they hold, so straight pieces).
template <typename Point>
std::string intendedLine(const FieldAnalysis& a, Point point, double width) {
    std::string s = format("<polyline fill=\"none\" stroke=\"%s\" stroke-opacity=\"0.7\" stroke-width=\"%.1f\" "
                           "stroke-linejoin=\"round\" points=\"",
                           kIntendedColour, width);
    for (size_t i = 0; i < a.windows.size(); ++i) {
        double px, py;
        point(i, px, py);
        s += format("%s%.1f,%.1f", i ? " " : "", px, py);
    }
    return s + "\"/>\n";
}

// The time axis: its grid lines, or (drawn after the dots, so none covers
// them) its labels, on a white halo.
std::string timeAxis(const FieldAnalysis& a, double top, bool labels) {
    std::string s;
    const double step = svg::tickStep(a.clipSeconds, 12);
    for (double t = 0; t <= a.clipSeconds + 1e-9; t += step) {
        const double px = kPlotLeft + t / a.clipSeconds * kPlotWidth;
        if (labels)
            s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" stroke=\"white\" stroke-width=\"3\" "
                        "paint-order=\"stroke\">%s</text>\n",
                        px, top + kPlotHeight + 15, svg::secondsLabel(t, step).c_str());
        else
            s += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n", px, top, px,
                        top + kPlotHeight);
    }
    return s;
}

std::string plot(const FieldAnalysis& a, double top, bool isX) {
    std::string s;
    const double range = isX ? 511.0 : 255.0;
    auto py = [&](double v) { return top + v / range * kPlotHeight; };
    auto pxOf = [&](double t) { return kPlotLeft + t / a.clipSeconds * kPlotWidth; };
    s += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"white\" stroke=\"#888\"/>\n",
                kPlotLeft, top, kPlotWidth, kPlotHeight);
    s += timeAxis(a, top, false);
    // Reference lines and their words (after the dots).
    std::string words;
    if (isX) {
        s += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ccc\" stroke-dasharray=\"4 3\"/>\n",
                    kPlotLeft, py(255), kPlotLeft + kPlotWidth, py(255));
        words += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">L 0</text>\n", kPlotLeft - 5, py(0) + 4);
        words += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">C 255</text>\n", kPlotLeft - 5, py(255) + 4);
        words += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">R 511</text>\n", kPlotLeft - 5, py(511) + 4);
        words += format("<text x=\"%.1f\" y=\"%.1f\"><tspan font-weight=\"bold\">x(t): left to right</tspan> (a heard x "
                    "fades towards the rear, where the encode holds less of it)</text>\n",
                    kPlotLeft, top - 7);
    } else {
        words += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">front 0</text>\n", kPlotLeft - 5, py(0) + 4);
        words += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">rear 255</text>\n", kPlotLeft - 5, py(255) + 4);
        words += format("<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">y(t): front to rear</text>\n", kPlotLeft, top - 7);
    }
    s += heardLines(a, [&](const FieldWindow& w, double& x, double& y) {
        x = pxOf(w.centreSeconds);
        y = py(isX ? w.x : w.y);
    }, "#d8d8d8");
    if (a.hasIntended)
        s += intendedLine(a, [&](size_t i, double& x, double& y) {
            x = pxOf(a.windows[i].centreSeconds);
            y = py(isX ? a.intendedX[i] : a.intendedY[i]);
        }, 2.0);
    for (const FieldWindow& w : a.windows) {
        if (w.silent) continue;
        // Towards the rear the encode carries less of x (none on the rear
        // edge), so a heard x fades with the front share of its position.
        const double opacity = isX ? std::max(0.15, (255.0 - w.y) / 255.0) : 1.0;
        s += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2\" fill=\"%s\" fill-opacity=\"%.2f\"/>\n",
                    pxOf(w.centreSeconds), py(isX ? w.x : w.y), svg::timeColour(w.centreSeconds / a.clipSeconds).c_str(),
                    opacity);
    }
    return s + words + timeAxis(a, top, true);
}

// The picture's frame and the words on how it was made.
std::string opening(const FieldAnalysis& a, double height) {
    std::string s = format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                           "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#222\">\n",
                           kWidth, height, kWidth, height);
    s += format("<rect width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", kWidth, height);
    s += format("<text x=\"20\" y=\"26\" font-size=\"16\" font-weight=\"bold\">Where a matrix decoder would steer %s</text>\n",
                svg::escape(a.clipName).c_str());
    // The caption in lines that fit the picture, whatever the rate and the names.
    const std::string caption =
        format("per %.0f ms window (%d frames at %d Hz): balance of Lt against Rt and their correlation in %.0f..%.0f "
               "Hz, mapped to the nearest of %d encodes of %s made by this engine; windows under %.0f dBFS left out",
               kWindowSeconds * 1000, a.windowFrames, a.rateHz, a.band.lowHz, a.band.highHz, int(a.calibrationPoints),
               a.calibrationName.c_str(), kSilenceDbfs);
    double y = 46;
    for (const std::string& line : svg::wrapText(caption, kCaptionChars)) {
        s += format("<text x=\"20\" y=\"%.0f\" font-size=\"11\">%s</text>\n", y, svg::escape(line).c_str());
        y += 15;
    }
    return s;
}

// The field: the front at the top, the surround at the bottom.
std::string field() { return svg::fieldSquare(kFieldLeft, kFieldTop, kFieldSize, {"#fafafa", "#888", "#ddd"}); }

// The heard windows on the field, one dot each, coloured by time.
std::string heardOnField(const FieldAnalysis& a) {
    std::string s = heardLines(a, [](const FieldWindow& w, double& x, double& y) {
        x = fieldX(w.x);
        y = fieldY(w.y);
    }, "#9a9a9a");
    for (const FieldWindow& w : a.windows) {
        if (w.silent) continue;
        s += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\" fill-opacity=\"0.85\"/>\n", fieldX(w.x),
                    fieldY(w.y), svg::timeColour(w.centreSeconds / a.clipSeconds).c_str());
    }
    return s;
}

// Times along the intended path: where it has moved on by 40 px from every
// earlier mark (a path that comes back ends where it began) and a tick's time
// since the last one.
std::string intendedTimes(const FieldAnalysis& a) {
    std::string s;
    const double markStep = svg::tickStep(a.clipSeconds, 12);
    std::vector<std::pair<double, double>> marked;
    double lastT = -1e9;
    for (size_t i = 0; i < a.windows.size(); ++i) {
        const double px = fieldX(a.intendedX[i]), py = fieldY(a.intendedY[i]);
        const double t = a.windows[i].firstFrame / double(a.rateHz);
        if (t - lastT < markStep * 0.999) continue;
        bool crowded = false;
        for (const auto& [mx, my] : marked) crowded = crowded || std::hypot(px - mx, py - my) < 40;
        if (crowded) continue;
        marked.push_back({px, py});
        lastT = t;
        const bool right = px > kFieldLeft + kFieldSize - 60;
        const bool low = py > kFieldTop + kFieldSize - 20;
        s += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"#222\"/>", px, py);
        s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"11\" stroke=\"white\" "
                    "stroke-width=\"3\" paint-order=\"stroke\">%s</text>\n",
                    px + (right ? -9 : 9), py + (low ? -8 : 14), right ? "end" : "start",
                    svg::secondsLabel(t, markStep >= 60 ? markStep : markStep * 0.01).c_str());
    }
    return s;
}

// The intended path on the field, with arrows where it moves (about every
// tenth of the clip), its times, its start and its end.
std::string intendedOnField(const FieldAnalysis& a) {
    if (!a.hasIntended || a.windows.empty()) return {};
    std::string s = intendedLine(a, [&](size_t i, double& x, double& y) {
        x = fieldX(a.intendedX[i]);
        y = fieldY(a.intendedY[i]);
    }, 2.0);
    const size_t every = a.windows.size() / 10 + 1;
    for (size_t i = every; i < a.windows.size(); i += every) {
        const double dx = fieldX(a.intendedX[i]) - fieldX(a.intendedX[i - 1]);
        const double dy = fieldY(a.intendedY[i]) - fieldY(a.intendedY[i - 1]);
        if (std::hypot(dx, dy) > 0.3)
            s += svg::arrowHead(fieldX(a.intendedX[i]), fieldY(a.intendedY[i]), dx, dy, 11, kIntendedColour);
    }
    s += intendedTimes(a);
    s += svg::startMarker(fieldX(a.intendedX.front()), fieldY(a.intendedY.front()), kIntendedColour);
    s += svg::endMarker(fieldX(a.intendedX.back()), fieldY(a.intendedY.back()), kIntendedColour);
    return s;
}

// The time scale of the colours, beside the field.
std::string timeBar(const FieldAnalysis& a) {
    const double barX = kFieldLeft + kFieldSize + 40;
    std::string s = format("<text x=\"%.1f\" y=\"%.1f\" font-weight=\"bold\">time</text>\n", barX, kFieldTop - 8);
    constexpr int kBarSteps = 50;
    for (int k = 0; k < kBarSteps; ++k)
        s += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"16\" height=\"%.2f\" fill=\"%s\"/>\n", barX,
                    kFieldTop + kFieldSize * k / kBarSteps, kFieldSize / kBarSteps + 0.3,
                    svg::timeColour((k + 0.5) / kBarSteps).c_str());
    const double step = svg::tickStep(a.clipSeconds, 10);
    for (double t = 0; t <= a.clipSeconds + 1e-9; t += step) {
        const double py = kFieldTop + t / a.clipSeconds * kFieldSize;
        s += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#222\"/>", barX + 16, py, barX + 21, py);
        s += format("<text x=\"%.1f\" y=\"%.1f\">%s</text>\n", barX + 24, py + 4, svg::secondsLabel(t, step).c_str());
    }
    return s;
}

std::string legend(const FieldAnalysis& a) {
    const double legendY = kFieldTop + kFieldSize + 50;
    std::string s = format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>", kFieldLeft + 4, legendY - 4,
                           svg::timeColour(0.5).c_str());
    s += format("<text x=\"%.1f\" y=\"%.1f\">heard, one dot per window, coloured by time</text>\n", kFieldLeft + 14,
                legendY);
    if (!a.hasIntended) return s;
    s += format("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"/>",
                kFieldLeft + 310, legendY - 4, kFieldLeft + 334, legendY - 4, kIntendedColour);
    s += format("<text x=\"%.1f\" y=\"%.1f\">intended (the render's path walk)</text>\n", kFieldLeft + 340, legendY);
    s += svg::startMarker(kFieldLeft + 4, legendY + 16, kIntendedColour);
    s += format("<text x=\"%.1f\" y=\"%.1f\">start</text>\n", kFieldLeft + 18, legendY + 20);
    s += svg::endMarker(kFieldLeft + 74, legendY + 16, kIntendedColour);
    s += format("<text x=\"%.1f\" y=\"%.1f\">end</text>\n", kFieldLeft + 86, legendY + 20);
    s += format("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"#222\"/>", kFieldLeft + 124, legendY + 16);
    s += format("<text x=\"%.1f\" y=\"%.1f\">with a time: the intended position moves there</text>\n",
                kFieldLeft + 132, legendY + 20);
    return s;
}

// The summary under the plots, cut before "over" onto a second line.
std::string summaryLines(const FieldAnalysis& a) {
    const size_t cut = a.summary.find(" over ");
    std::string s = format("<text x=\"20\" y=\"%.1f\">%s</text>\n", kYPlotTop + kPlotHeight + 56,
                           svg::escape(a.summary.substr(0, cut)).c_str());
    if (cut != std::string::npos)
        s += format("<text x=\"20\" y=\"%.1f\">%s</text>\n", kYPlotTop + kPlotHeight + 72,
                    svg::escape(a.summary.substr(cut + 1)).c_str());
    return s;
}

// The picture draws at most this many windows: a longer clip's windows are
// merged, consecutive ones at a time, so a clip of any length gives a picture
// of bounded size (2000 windows: 40 s of 20 ms windows drawn one by one).
constexpr size_t kDrawnWindowLimit = 2000;

// `a` with its windows merged `group` at a time: the heard position the mean
// of the group's sounding windows (silent when none sounds), the intended one
// the group's mean.
FieldAnalysis mergedForDrawing(const FieldAnalysis& a) {
    FieldAnalysis m = a;
    const size_t n = a.windows.size();
    if (n <= kDrawnWindowLimit) return m;
    const size_t group = (n + kDrawnWindowLimit - 1) / kDrawnWindowLimit;
    m.windows.clear();
    m.intendedX.clear();
    m.intendedY.clear();
    for (size_t first = 0; first < n; first += group) {
        const size_t last = std::min(n, first + group);
        FieldWindow w = a.windows[first];
        double x = 0, y = 0, ix = 0, iy = 0;
        int64_t frames = 0, sounding = 0;
        for (size_t i = first; i < last; ++i) {
            frames += a.windows[i].frames;
            if (a.hasIntended) ix += a.intendedX[i], iy += a.intendedY[i];
            if (a.windows[i].silent) continue;
            x += a.windows[i].x, y += a.windows[i].y;
            ++sounding;
        }
        w.frames = int32_t(frames);
        w.centreSeconds = (double(w.firstFrame) + double(frames) / 2) / a.rateHz;
        w.silent = sounding == 0;
        if (sounding) w.x = int16_t(std::lround(x / double(sounding))), w.y = int16_t(std::lround(y / double(sounding)));
        m.windows.push_back(w);
        if (a.hasIntended) m.intendedX.push_back(ix / double(last - first)), m.intendedY.push_back(iy / double(last - first));
    }
    return m;
}

}  // namespace

std::string drawAnalysisSvg(const FieldAnalysis& analysis) {
    const FieldAnalysis a = mergedForDrawing(analysis);
    std::string s = opening(a, kYPlotTop + kPlotHeight + 84) + field() + heardOnField(a) + intendedOnField(a);
    s += timeBar(a) + legend(a) + plot(a, kXPlotTop, true) + plot(a, kYPlotTop, false);
    s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">time (%s)</text>\n", kPlotLeft + kPlotWidth / 2,
                kYPlotTop + kPlotHeight + 32, svg::tickStep(a.clipSeconds, 12) >= 60 ? "h:mm:ss" : "s");
    return s + summaryLines(a) + "</svg>\n";
}

}  // namespace corv
