#include "authoring/path_keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/settings_block.h"
#include "engine/pan_law.h"

namespace corv {

namespace {

// The reading works in entry index, not in frames: the timed layout gives each
// moving leg its entries evenly, so a leg is a straight line in index, while
// the frames of its entries are rounded. Entry j (1 and up; entry 0 is the hold
// before the first keyframe) spans u = j - 0.5 .. j + 0.5 and holds the
// position of the leg's line at its middle, u = j; a leg's ends are its line at
// the edges of its first and last entries.
struct Entry {
    int64_t start = 0, end = 0;  // frames: the entry holds from start up to end
    int16_t x = 0, y = 0;
};

// Sums over the middles of entries 1..j of the moving part, for least
// squares lines over any run of entries in O(1).
struct Sums {
    double n = 0, u = 0, uu = 0, x = 0, xx = 0, ux = 0, y = 0, yy = 0, uy = 0;
    Sums operator-(const Sums& o) const {
        return {n - o.n, u - o.u, uu - o.uu, x - o.x, xx - o.xx, ux - o.ux, y - o.y, yy - o.yy, uy - o.uy};
    }
};

struct Line {
    double ax = 0, bx = 0, ay = 0, by = 0;  // x = ax + bx * u, y alike
    double x(double u) const { return ax + bx * u; }
    double y(double u) const { return ay + by * u; }
};

// How far (in position units) an entry may sit from its leg's fitted line: the
// half unit of rounding, and as much again for a least squares line over a few
// steps of a slow leg.
constexpr double kRoundingUnits = 1.0;
// Two legs that meet further apart than this (in position units) jump.
constexpr double kJumpUnits = 3.0;
// An entry that lasts this many times the median entry is a hold and a leg of its own.
constexpr double kHoldSpan = 2.0;
// At most this many entries may be read as holds and jumps alone.
constexpr size_t kFewEntries = 64;

Line fit(const Sums& s, double& error) {
    const double du = s.uu - s.u * s.u / s.n;
    Line l;
    if (s.n < 2 || du <= 0) {  // one entry: a flat piece
        l.ax = s.x / s.n;
        l.ay = s.y / s.n;
        error = 0;
        return l;
    }
    l.bx = (s.ux - s.u * s.x / s.n) / du;
    l.by = (s.uy - s.u * s.y / s.n) / du;
    l.ax = (s.x - l.bx * s.u) / s.n;
    l.ay = (s.y - l.by * s.u) / s.n;
    const double ex = s.xx - s.x * s.x / s.n - l.bx * (s.ux - s.u * s.x / s.n);
    const double ey = s.yy - s.y * s.y / s.n - l.by * (s.uy - s.u * s.y / s.n);
    error = std::max(0.0, ex) + std::max(0.0, ey);
    return l;
}

PanPosition rounded(double x, double y) {
    PanPosition p;
    p.x = int16_t(std::clamp<long>(std::lround(x), 0, kPanXMax));
    p.y = int16_t(std::clamp<long>(std::lround(y), 0, kPanYMax));
    return p;
}

bool apart(double x0, double y0, double x1, double y1) {
    return std::fabs(x0 - x1) > kJumpUnits || std::fabs(y0 - y1) > kJumpUnits;
}

// The entries a render walks with times: up to the point count, while the
// times rise (a time 0 or a step back ends the walk).
std::vector<Entry> timedEntries(const uint8_t* b, PanPosition& after) {
    const int32_t count = std::clamp<int32_t>(get(b, block::pointCount), 0, block::kPathEntryLimit);
    std::vector<Entry> out;
    int64_t previous = 0;
    int32_t i = 0;
    for (; i < count; ++i) {
        const int32_t t = pathTime(b, i);
        if (t <= previous) break;
        out.push_back({previous, t, pathX(b, i), pathY(b, i)});
        previous = t;
    }
    after.x = pathX(b, i);
    after.y = pathY(b, i);
    return out;
}

// How far `keys` written again are from the block's entries: the entries
// (up to the two ending ones) whose x, y or time differ, and a difference in count.
int32_t mismatch(const uint8_t* block, const std::vector<PathKeyframe>& keys, int32_t rate, uint8_t* scratch) {
    std::vector<Keyframe> seconds;
    for (const PathKeyframe& k : keys) seconds.push_back({double(k.frame) / rate, k.at});
    std::memcpy(scratch, block, size_t(kSettingsBlockBytes));
    const int32_t count = writeTimedPath(scratch, seconds, rate);
    const int32_t stored = get(block, block::pointCount);
    int32_t wrong = count == stored ? 0 : 1;
    for (int32_t i = 0; i < std::min(count, stored) + 2; ++i)
        if (pathX(block, i) != pathX(scratch, i) || pathY(block, i) != pathY(scratch, i) ||
            pathTime(block, i) != pathTime(scratch, i))
            ++wrong;
    return wrong;
}

// A corner an entry or two off (where one entry fits both legs) or a position
// a step or two off (a leg of few entries) set right: each keyframe moved to
// the frames of the entries about it and the positions about it, while that
// brings the entries written again closer.
void settle(const uint8_t* block, int32_t rate, const std::vector<Entry>& entries, std::vector<PathKeyframe>& keys,
            int32_t& wrong) {
    std::vector<uint8_t> scratch(static_cast<size_t>(kSettingsBlockBytes));
    std::vector<int64_t> ends;
    for (const Entry& e : entries) ends.push_back(e.end);
    for (int pass = 0; pass < 3 && wrong > 0; ++pass) {
        bool moved = false;
        for (size_t i = 0; i < keys.size() && wrong > 0; ++i) {
            const auto at = std::lower_bound(ends.begin(), ends.end(), keys[i].frame);
            const int64_t here = at - ends.begin();
            std::vector<PathKeyframe> bestKeys;
            for (int64_t de = -4; de <= 4; ++de) {
                int64_t frame = keys[i].frame;
                if (i == 0 && de != 0) frame = std::max<int64_t>(0, frame + de);  // 0 and 1 write alike
                else if (de != 0 && here + de >= 0 && here + de < int64_t(ends.size())) frame = ends[size_t(here + de)];
                else if (de != 0) continue;
                for (int dx = -2; dx <= 2; ++dx)
                    for (int dy = -2; dy <= 2; ++dy) {
                        if (de == 0 && dx == 0 && dy == 0) continue;
                        std::vector<PathKeyframe> tried = keys;
                        PathKeyframe& k = tried[i];
                        k.frame = frame;
                        k.at.x = int16_t(std::clamp(k.at.x + dx, 0, int(kPanXMax)));
                        k.at.y = int16_t(std::clamp(k.at.y + dy, 0, int(kPanYMax)));
                        if (i > 0 && k.frame < tried[i - 1].frame) continue;
                        if (i + 1 < tried.size() && k.frame > tried[i + 1].frame) continue;
                        const int32_t w = mismatch(block, tried, rate, scratch.data());
                        if (w < wrong) {
                            bestKeys = tried;
                            wrong = w;
                        }
                    }
            }
            // A keyframe in the middle of a straight leg (a leg of two entries
            // read as two quick moves) goes, where the entries stay as close.
            if (i > 0 && i + 1 < keys.size()) {
                std::vector<PathKeyframe> tried = bestKeys.empty() ? keys : bestKeys;
                tried.erase(tried.begin() + long(i));
                const int32_t w = mismatch(block, tried, rate, scratch.data());
                if (w <= wrong) {
                    bestKeys = tried;
                    wrong = w;
                }
            }
            if (!bestKeys.empty()) {
                keys = bestKeys;
                moved = true;
            }
        }
        if (!moved) break;
    }
}

// The moving part of the entries (1..m) with running sums for least squares
// lines over any run of them, and which of them are holds.
struct MovingEntries {
    const std::vector<Entry>& entries;
    int32_t m = 0;
    std::vector<Sums> sums;      // sums[j]: entries 1..j
    std::vector<int32_t> holds;  // holds among entries 1..j

    bool isHold(int32_t j) const { return holds[size_t(j)] > holds[size_t(j) - 1]; }
    bool holdsIn(int32_t a, int32_t j) const { return holds[size_t(j)] > holds[size_t(a) - 1]; }
    Line line(int32_t a, int32_t j, double& error) const { return fit(sums[size_t(j)] - sums[size_t(a) - 1], error); }
    double error(int32_t a, int32_t j) const {
        double e = 0;
        line(a, j, e);
        return e;
    }
    // Every entry of a..j within rounding (half a unit, and half its step,
    // since each entry is a step) of the line through them.
    bool straight(int32_t a, int32_t j, Line& l) const {
        double e = 0;
        l = line(a, j, e);
        for (int32_t i = a; i <= j; ++i) {
            const Entry& en = entries[size_t(i)];
            if (std::fabs(l.x(i) - en.x) > kRoundingUnits || std::fabs(l.y(i) - en.y) > kRoundingUnits) return false;
        }
        return true;
    }
};

// An entry is a hold when it lasts kHoldSpan times the median entry (or every
// one, with `everyHold`).
MovingEntries movingEntries(const std::vector<Entry>& entries, bool everyHold) {
    MovingEntries run{entries, int32_t(entries.size()) - 1, {}, {}};
    const int32_t m = run.m;
    std::vector<int64_t> spans;
    for (int32_t j = 1; j <= m; ++j) spans.push_back(entries[size_t(j)].end - entries[size_t(j)].start);
    std::vector<int64_t> sorted = spans;
    std::nth_element(sorted.begin(), sorted.begin() + m / 2, sorted.end());
    const double median = double(sorted[size_t(m / 2)]);

    run.sums.resize(size_t(m) + 1);
    run.holds.assign(size_t(m) + 1, 0);
    for (int32_t j = 1; j <= m; ++j) {
        const Entry& e = entries[size_t(j)];
        const double u = j, x = e.x, y = e.y;
        Sums s = run.sums[size_t(j) - 1];
        s.n += 1;
        s.u += u;
        s.uu += u * u;
        s.x += x;
        s.xx += x * x;
        s.ux += u * x;
        s.y += y;
        s.yy += y * y;
        s.uy += u * y;
        run.sums[size_t(j)] = s;
        const bool hold = everyHold || (spans[size_t(j) - 1] > 1 && double(spans[size_t(j) - 1]) > kHoldSpan * median);
        run.holds[size_t(j)] = run.holds[size_t(j) - 1] + (hold ? 1 : 0);
    }
    return run;
}

// The last entry of each leg: legs as long as they stay straight, from the
// first entry on; a hold is a leg of its own. A corner where one entry fits
// both legs may land an entry late: `settle` sees to it.
std::vector<int32_t> straightLegEnds(const MovingEntries& run) {
    std::vector<int32_t> ends;
    for (int32_t a = 1; a <= run.m;) {
        int32_t j = a;
        Line line;
        // Any two entries make a line: a leg goes on past its first entry
        // only where three are straight, else the first is a quick move of its own.
        const bool quick = a + 2 <= run.m && !run.holdsIn(a, a + 2) && !run.straight(a, a + 2, line);
        while (!run.isHold(a) && !quick && j < run.m && !run.isHold(j + 1) && run.straight(a, j + 1, line)) ++j;
        ends.push_back(j);
        a = j + 1;
    }
    return ends;
}

// A leg noticed its corner only some entries late: each corner moved to
// where the two legs beside it fit best (least squares), holds kept.
void fitCorners(const MovingEntries& run, std::vector<int32_t>& ends) {
    for (int pass = 0; pass < 2; ++pass)
        for (size_t k = 0; k + 1 < ends.size(); ++k) {
            const int32_t a = k == 0 ? 1 : ends[k - 1] + 1, z = ends[k + 1];
            if (run.isHold(ends[k]) || run.isHold(ends[k] + 1) || ends[k] == a || ends[k] + 1 == z) continue;
            int32_t bestEnd = ends[k];
            double best = run.error(a, ends[k]) + run.error(ends[k] + 1, z);
            for (int32_t e = std::max(a + 1, ends[k] - 32); e <= std::min(z - 2, ends[k] + 32); ++e) {
                const double c = run.error(a, e) + run.error(e + 1, z);
                if (c < best) {
                    best = c;
                    bestEnd = e;
                }
            }
            ends[k] = bestEnd;
        }
}

// A leg of one entry is a hold when it lasts (its position is the keyframes'
// own) and otherwise a quick move, whose one entry is the middle of its two
// ends: its ends come from the legs beside it.
struct Leg {
    int32_t a, b;
    Line line;
    bool quick;
};

std::vector<Leg> legsOf(const MovingEntries& run, const std::vector<int32_t>& ends) {
    std::vector<Leg> legs;
    int32_t a = 1;
    for (int32_t b : ends) {
        double error = 0;
        legs.push_back({a, b, run.line(a, b, error), a == b && !run.holdsIn(a, b)});
        a = b + 1;
    }
    return legs;
}

// One side of a join of two legs: where a leg's line reaches it.
struct Side {
    double x, y, weight;  // weight: entries behind the value (a hold or a stored position: exact)
};
constexpr double kExact = 1e9;

std::optional<Side> legEnd(const Leg& l, double u) {
    if (l.quick) return std::nullopt;
    return Side{l.line.x(u), l.line.y(u), l.a == l.b ? kExact : double(l.b - l.a + 1)};
}

// Where the legs meet: one keyframe, or two on one frame where they jump.
void keyframesAtJoins(const std::vector<Entry>& entries, const std::vector<Leg>& legs, int64_t firstFrame,
                      PanPosition after, std::vector<PathKeyframe>& keys) {
    const Entry& first = entries[0];
    Side previous{double(first.x), double(first.y), kExact};  // the last corner's value after it
    for (size_t k = 0; k <= legs.size(); ++k) {
        const bool last = k == legs.size();
        const int64_t frame = k == 0 ? firstFrame : entries[size_t(legs[k - 1].b)].end;
        std::optional<Side> left = k == 0 ? Side{double(first.x), double(first.y), kExact}
                                          : legEnd(legs[k - 1], legs[k - 1].b + 0.5);
        std::optional<Side> right =
            last ? Side{double(after.x), double(after.y), kExact} : legEnd(legs[k], legs[k].a - 0.5);
        if (!left && !right) {  // between two quick moves: the middle of the one before
            const Entry& e = entries[size_t(legs[k - 1].a)];
            left = Side{2.0 * e.x - previous.x, 2.0 * e.y - previous.y, 1};
        }
        if (!left) left = right;
        if (!right) right = left;
        if (apart(left->x, left->y, right->x, right->y)) {
            keys.push_back({frame, rounded(left->x, left->y)});
            keys.push_back({frame, rounded(right->x, right->y)});
            previous = *right;
            continue;
        }
        const double w = left->weight + right->weight;
        const double x = (left->x * left->weight + right->x * right->weight) / w;
        const double y = (left->y * left->weight + right->y * right->weight) / w;
        keys.push_back({frame, rounded(x, y)});
        previous = Side{x, y, w};
    }
}

// The keyframes of the entries (at least one): `everyHold` reads every entry
// as a hold, for paths of holds and jumps, with no moving entries to compare with.
std::vector<PathKeyframe> readLegs(const std::vector<Entry>& entries, PanPosition after, bool everyHold) {
    std::vector<PathKeyframe> keys;
    // Entry 0 holds the first keyframe's position up to its frame (frame 1 for
    // a keyframe at 0, which the layout writes as 1).
    const Entry& first = entries[0];
    const int64_t firstFrame = first.end <= 1 ? 0 : first.end;
    keys.push_back({firstFrame, {first.x, first.y}});
    if (entries.size() == 1) {
        if (after.x != first.x || after.y != first.y) keys.push_back({firstFrame, after});
    } else {
        const MovingEntries run = movingEntries(entries, everyHold);
        std::vector<int32_t> ends = straightLegEnds(run);
        fitCorners(run, ends);
        keyframesAtJoins(entries, legsOf(run, ends), firstFrame, after, keys);
    }
    // A keyframe that repeats the one before it (same frame, same place) says nothing.
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const PathKeyframe& p, const PathKeyframe& q) {
                               return p.frame == q.frame && p.at.x == q.at.x && p.at.y == q.at.y;
                           }),
               keys.end());
    return keys;
}

}  // namespace

PathKeyframes readKeyframes(const uint8_t* b) {
    PathKeyframes read;
    read.sampleRateHz = get(b, block::sampleRate);
    PanPosition after;
    const std::vector<Entry> entries = timedEntries(b, after);
    if (entries.empty() || read.sampleRateHz <= 0) return read;
    read.keys = readLegs(entries, after, false);
    if (!hasTimedPath(b)) return read;  // a drawn path: the legs it is close to

    // The tool's keyframes: the reading that writes the entries again, or the closest.
    std::vector<uint8_t> scratch(static_cast<size_t>(kSettingsBlockBytes));
    int32_t wrong = mismatch(b, read.keys, read.sampleRateHz, scratch.data());
    // A few entries that the straight legs do not write again may be holds
    // and jumps only (keyframes two by two at one place): each entry its own hold.
    // Read so, any entries write themselves again, so only where they are few.
    if (wrong > 0 && entries.size() <= kFewEntries) {
        std::vector<PathKeyframe> holds = readLegs(entries, after, true);
        const int32_t w = mismatch(b, holds, read.sampleRateHz, scratch.data());
        if (w < wrong) {
            read.keys = holds;
            wrong = w;
        }
    }
    settle(b, read.sampleRateHz, entries, read.keys, wrong);
    read.exact = wrong == 0;
    return read;
}
std::vector<Keyframe> keyframeSeconds(const PathKeyframes& read) {
    std::vector<Keyframe> out;
    for (const PathKeyframe& k : read.keys) out.push_back({double(k.frame) / read.sampleRateHz, k.at});
    return out;
}

std::string keyframeLines(const PathKeyframes& read) {
    std::string out;
    char line[64];
    for (const Keyframe& k : keyframeSeconds(read)) {
        // Nine decimals: a frame at 200 kHz is 5000 ns, so the frame comes back.
        std::snprintf(line, sizeof line, "%.9f", k.seconds);
        std::string t = line;
        while (t.back() == '0') t.pop_back();
        if (t.back() == '.') t.pop_back();
        std::snprintf(line, sizeof line, "s %d,%d\n", k.at.x, k.at.y);
        out += t + line;
    }
    return out;
}

}  // namespace corv
