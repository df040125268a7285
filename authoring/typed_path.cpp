#include "authoring/typed_path.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "core/settings_block.h"

namespace corv {

namespace {

constexpr int32_t kTimedEntryBudget = block::kPathEntryLimit - 2;  // two ending entries follow

PanPosition lerp(const PanPosition& a, const PanPosition& b, double u) {
    PanPosition p;
    p.x = int16_t(std::lround(a.x + (b.x - a.x) * u));
    p.y = int16_t(std::lround(a.y + (b.y - a.y) * u));
    return p;
}

bool same(const PanPosition& a, const PanPosition& b) { return a.x == b.x && a.y == b.y; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

bool readNumber(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
}

bool readTime(std::string s, double& seconds) {
    double scale = 1;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "ms") == 0) {
        s.resize(s.size() - 2);
        scale = 0.001;
    } else if (s.size() > 1 && s.back() == 's') {
        s.pop_back();
    }
    const size_t colon = s.find(':');
    double v = 0;
    if (colon != std::string::npos && scale == 1) {
        // m:ss.s or h:mm:ss.s (a video editor's time code, 00:00:01.5)
        const size_t second = s.find(':', colon + 1);
        double hours = 0, minutes = 0;
        if (second != std::string::npos) {
            if (!readNumber(s.substr(0, colon), hours) || !readNumber(s.substr(colon + 1, second - colon - 1), minutes) ||
                !readNumber(s.substr(second + 1), v))
                return false;
        } else if (!readNumber(s.substr(0, colon), minutes) || !readNumber(s.substr(colon + 1), v)) {
            return false;
        }
        v += minutes * 60 + hours * 3600;
    } else if (!readNumber(s, v)) {
        return false;
    }
    seconds = v * scale;
    return seconds >= 0;
}

}  // namespace

std::vector<PanPosition> sweepPoints(const std::vector<PanPosition>& keys, int32_t count) {
    const int32_t k = int32_t(keys.size());
    if (k <= 1 || count <= 1) return {keys.front()};
    std::vector<PanPosition> out(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const double u = double(i) * (k - 1) / (count - 1);  // in key units
        int32_t seg = int32_t(u);
        if (seg >= k - 1) seg = k - 2;
        out[size_t(i)] = lerp(keys[size_t(seg)], keys[size_t(seg) + 1], u - seg);
    }
    return out;
}

std::vector<PanPosition> heldPoints(const std::vector<PanPosition>& keys, int32_t limit) {
    const size_t k = keys.size();
    if (k <= size_t(limit)) return keys;
    std::vector<PanPosition> out(static_cast<size_t>(limit));
    for (size_t i = 0; i < size_t(limit); ++i) out[i] = keys[i * (k - 1) / size_t(limit - 1)];
    return out;
}

std::string parseKeyframes(const std::string& text, std::vector<Keyframe>& keys) {
    keys.clear();
    size_t at = 0;
    int line = 1;
    while (at <= text.size()) {
        size_t end = at;
        while (end < text.size() && text[end] != ';' && text[end] != '\n') ++end;
        std::string item = text.substr(at, end - at);
        const int itemLine = line;
        if (end < text.size() && text[end] == '\n') ++line;
        at = end + 1;
        const size_t hash = item.find('#');
        if (hash != std::string::npos) item.resize(hash);
        item = trim(item);
        if (item.empty()) continue;
        const std::string where = "line " + std::to_string(itemLine) + ": '" + item + "'";
        const size_t blank = item.find_first_of(" \t");
        Keyframe key;
        const std::string timeText = blank == std::string::npos ? item : item.substr(0, blank);
        const std::string pos = blank == std::string::npos ? "" : trim(item.substr(blank));
        if (!readTime(timeText, key.seconds))
            return where + " does not start with a time (write e.g. 1.5s 511,0; 1500ms, 1.5, 0:01.5 and 00:00:01.5 work too)";
        const size_t comma = pos.find(',');
        double x = 0, y = 0;
        if (comma == std::string::npos || !readNumber(trim(pos.substr(0, comma)), x) ||
            !readNumber(trim(pos.substr(comma + 1)), y) || x != std::floor(x) || y != std::floor(y))
            return where + " has no position (write TIME x,y with whole numbers, e.g. 1.5s 511,0)";
        if (x < 0 || y < 0 || x > kPanXMax || y > kPanYMax) return where + " is out of range (x 0..511, y 0..255)";
        if (!keys.empty() && key.seconds < keys.back().seconds) return where + " goes back in time";
        key.at.x = int16_t(x);
        key.at.y = int16_t(y);
        keys.push_back(key);
    }
    if (keys.empty()) return "no keyframes";
    return {};
}

int32_t writeTimedPath(uint8_t* b, const std::vector<Keyframe>& keys, int32_t rate) {
    struct Entry {
        PanPosition at;
        int64_t time;
    };
    const size_t k = keys.size();
    std::vector<int64_t> frame(k);
    for (size_t i = 0; i < k; ++i) frame[i] = std::llround(keys[i].seconds * rate);

    // Entries per moving segment: shared out by duration, at least one each,
    // never more than one per frame. A hold needs one entry, a jump none.
    std::vector<int64_t> share(k, 0);
    int64_t movingFrames = 0, fixed = 1;
    for (size_t j = 0; j + 1 < k; ++j) {
        const int64_t d = frame[j + 1] - frame[j];
        if (d <= 0) continue;
        if (same(keys[j].at, keys[j + 1].at)) ++fixed;
        else movingFrames += d;
    }
    int64_t budget = kTimedEntryBudget - fixed;
    for (size_t j = 0; j + 1 < k; ++j) {
        const int64_t d = frame[j + 1] - frame[j];
        if (d <= 0) continue;
        if (same(keys[j].at, keys[j + 1].at)) share[j] = 1;
        else share[j] = std::max<int64_t>(1, std::min<int64_t>(d, budget * d / (movingFrames ? movingFrames : 1)));
    }
    std::vector<Entry> entries;
    entries.push_back({keys[0].at, std::max<int64_t>(1, frame[0])});
    for (size_t j = 0; j + 1 < k; ++j) {
        const int64_t d = frame[j + 1] - frame[j];
        if (d <= 0) continue;
        const int64_t n = share[j];
        for (int64_t s = 1; s <= n; ++s) {
            // Each entry holds for the frames up to its time: the position at the middle of them.
            const PanPosition at = n == 1 && same(keys[j].at, keys[j + 1].at)
                                       ? keys[j + 1].at
                                       : lerp(keys[j].at, keys[j + 1].at, (double(s) - 0.5) / double(n));
            const int64_t time = frame[j] + (d * s + n / 2) / n;
            if (time <= entries.back().time) continue;
            entries.push_back({at, time});
        }
    }
    while (int32_t(entries.size()) > kTimedEntryBudget) entries.pop_back();  // never: the shares fit

    const PanPosition last = keys.back().at;
    std::memset(b + block::kPathOffset, 0, size_t((block::kPathEntryLimit + 4) * block::kPathEntryBytes));
    int32_t i = 0;
    for (const Entry& e : entries) {
        setPathX(b, i, e.at.x);
        setPathY(b, i, e.at.y);
        setPathTime(b, i, int32_t(e.time));
        ++i;
    }
    const int32_t count = i;
    for (int r = 0; r < 2; ++r, ++i) {
        setPathX(b, i, last.x);
        setPathY(b, i, last.y);
        setPathTime(b, i, 0);
    }
    std::memcpy(b + pathEntryOffset(0) + pathEntry::kSpareOffset, kTimedPathMark, pathEntry::kSpareBytes);
    set(b, block::pointCount, int16_t(count));
    set(b, block::sampleRate, rate);
    set(b, block::commitMark, block::kCommitMark);
    set(b, block::startDelayMs, int16_t(0));
    set(b, block::endDelayMs, int16_t(0));
    set(b, block::pathStartDelay, int16_t(0));
    set(b, block::pathEndDelay, int16_t(0));
    return count;
}

bool hasTimedPath(const uint8_t* b) {
    return get(b, block::pointCount) > 0 &&
           std::memcmp(b + pathEntryOffset(0) + pathEntry::kSpareOffset, kTimedPathMark, pathEntry::kSpareBytes) == 0;
}

void restoreTimedPath(uint8_t* b, const uint8_t* timed) {
    const int32_t pathEnd = pathEntryOffset(block::kPathEntryLimit + 4);
    std::memcpy(b + block::kPathOffset, timed + block::kPathOffset, size_t(pathEnd - block::kPathOffset));
    for (const I16Field f : {block::pointCount, block::startDelayMs, block::endDelayMs, block::pathStartDelay,
                             block::pathEndDelay, block::commitMark})
        set(b, f, get(timed, f));
    set(b, block::sampleRate, get(timed, block::sampleRate));
}

}  // namespace corv
