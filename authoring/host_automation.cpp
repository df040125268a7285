#include "authoring/host_automation.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <cmath>
#include <cstdio>

#include "core/settings_block.h"
#include "engine/limit_law.h"
#include "engine/level_gains.h"
#include "render/path_walk.h"
#include "render/render_buffer.h"

namespace corv {

using namespace ports;

std::vector<PositionStep> walkPositionSteps(const uint8_t* block, int32_t sampleRateHz, int16_t formatFlags,
                                            int32_t bufferBytes, int64_t frames) {
    // The render's walk (render/path_walk.h) taken run by run instead of frame
    // by frame: a run ends where the cursor's entry falls due, and a buffer in
    // which none falls due is passed whole, so an hour's clip costs its entries
    // and the buffers they fall in, not its frames.
    std::vector<PositionStep> steps;
    uint8_t prepared[kSettingsBlockBytes];
    std::memcpy(prepared, block, sizeof prepared);
    if (sampleRateHz != get(prepared, block::sampleRate)) rescalePathTimes(prepared, sampleRateHz);
    PathCursor cursor(prepared);
    const int32_t frameSize = frameBytes(formatFlags);
    const int64_t bufferFrames = bufferBytes / frameSize < 1 ? 1 : bufferBytes / frameSize;
    // The time of the cursor's entry, or -1 once it moves no more (the path's end, the bound).
    auto dueTime = [&]() -> int64_t {
        const int32_t e = cursor.entry();
        const int32_t t = pathTime(prepared, e);
        return t != 0 && e < block::kPathEntryLimit ? t : -1;
    };
    int64_t f = 0;
    while (f < frames) {
        const int64_t bufferEnd = std::min(frames, (f / bufferFrames + 1) * bufferFrames);
        if (f % bufferFrames == 0) cursor.catchUp(int32_t(f));  // a new execute call
        while (f < bufferEnd) {
            cursor.stepFor(int32_t(f));  // at most one entry a frame
            if (steps.empty() || steps.back().x != cursor.x() || steps.back().y != cursor.y())
                steps.push_back({f, cursor.x(), cursor.y()});
            // Held until the frame after the entry's time, as the walk holds it.
            const int64_t t = dueTime();
            f += t < 0 ? bufferEnd - f : std::clamp<int64_t>(t - f + 1, 1, bufferEnd - f);
        }
        const int64_t t = dueTime();
        if (t < 0) break;  // held to the clip's end
        // No entry falls due before frame t + 1: on to the buffer that holds it.
        f = std::max(f, (t + 1) / bufferFrames * bufferFrames);
    }
    return steps;
}

void controlsFromBlock(const uint8_t* b, float (&c)[kControlPortCount], std::vector<std::string>& notes) {
    const PluginInfo& info = pluginInfo(Variant::stereo);
    for (uint32_t p = 0; p < kControlPortCount; ++p) c[p] = info.ports[p].defaultValue;
    const int16_t input = get(b, block::inputChannel);
    c[kPortInput] = input == 0 ? 0.0f : input == 1 ? 1.0f : 2.0f;
    c[kPortEncoder] = get(b, block::encoderMode) == 1 ? 1.0f : 0.0f;
    c[kPortEnabled] = get(b, block::bypass) != 0 ? 0.0f : 1.0f;
    for (int32_t level = 0; level < kLevelCount; ++level) {
        const float gain = get(b, block::gain[level]);
        int16_t position = get(b, block::slider[level]);
        if (position < 0 || position > kSliderMax || levelGain(position) != gain) {
            // A gain the slider did not set: the nearest slider step.
            position = nearestSliderPosition(gain > 0 ? 20.0 * std::log10(double(gain)) : -1000.0);
            if (levelGain(position) != gain)
                notes.push_back("level " + std::to_string(level) + " gain " + std::to_string(gain) +
                                " is no slider step; the control gets the nearest one");
        }
        c[kPortLevelLeft + uint32_t(level)] = float(levelDecibels(position));
    }
    const int16_t limit = get(b, block::surroundLimit);
    const int32_t percent = limitPercent(kLimitPositionMax - (limit < 0 ? 0 : limit > 255 ? 255 : limit));
    c[kPortLimit] = float(percent);
    if (kLimitPositionMax - limitPositionForPercent(percent) != limit)
        notes.push_back("the surround limit " + std::to_string(limit) + " is no whole percentage; the control gets " +
                        std::to_string(percent) + " %");
}

namespace {

// ffmpeg's clock for frame k: k / rate in microseconds, rounded to nearest
// (halves away from zero), as it rescales a frame's time stamp.
int64_t frameTimeMicroseconds(int64_t frame, int32_t rateHz) {
    return (frame * 1000000 + rateHz / 2) / rateHz;
}

std::string timeText(int64_t us) {
    char t[40];
    std::snprintf(t, sizeof t, "%" PRId64 ".%06" PRId64, us / 1000000, us % 1000000);
    return t;
}

std::string valueText(float v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.5f", double(v));
    std::string s = t;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string command(CommandTarget target, const std::string& filter, const PluginInfo& info, uint32_t port, float value) {
    std::string text = filter;
    text += ' ';
    // LADSPA numbers the input controls; they come first, so cN is port N.
    if (target == CommandTarget::lv2) text += info.ports[port].symbol;
    else text += 'c' + std::to_string(port);
    text += ' ';
    text += valueText(value);
    return text;
}

}  // namespace

std::vector<PositionStep> alignToBlocks(const std::vector<PositionStep>& steps, int64_t blockFrames) {
    std::vector<PositionStep> aligned;
    for (PositionStep s : steps) {
        s.frame = (s.frame + blockFrames / 2) / blockFrames * blockFrames;
        if (!aligned.empty() && aligned.back().frame == s.frame) aligned.back() = s;
        else aligned.push_back(s);
    }
    return aligned;
}

std::string ffmpegSendCommands(const std::vector<PositionStep>& steps, const float (&controls)[kControlPortCount],
                               int32_t sampleRateHz, CommandTarget target, const std::string& filter,
                               int64_t blockFrames, Variant variant, const std::vector<ExtraControl>& extra) {
    const PluginInfo& panner = pluginInfo(Variant::stereo);
    const PluginInfo& info = pluginInfo(variant);
    // The value of the driven plug-in's port p: the panner's control of its symbol.
    auto valueOf = [&](uint32_t p) {
        const std::string symbol = info.ports[p].symbol;
        for (const ExtraControl& e : extra)
            if (symbol == e.symbol) return e.value;
        for (uint32_t c = 0; c < kControlPortCount; ++c)
            if (symbol == panner.ports[c].symbol) return controls[c];
        return info.ports[p].defaultValue;
    };
    // Which plug-in the commands drive: they name its ports, and another one's would not take them.
    std::string out = "# corvantine automation for " + std::string(info.name) + " (" +
                      (target == CommandTarget::lv2 ? std::string("LV2 ") + info.uri
                                                    : std::string("LADSPA ") + info.ladspaLabel) +
                      "): " + std::to_string(steps.size()) + " positions at " + std::to_string(sampleRateHz) +
                      " Hz; run with asetnsamples=n=" + std::to_string(blockFrames) + " before asendcmd\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        const PositionStep& s = steps[i];
        out += timeText(frameTimeMicroseconds(s.frame, sampleRateHz)) + " ";
        if (i == 0)
            for (uint32_t p = 0; p < controlPortCount(variant); ++p)
                if (p != kPortX && p != kPortY && info.ports[p].kind == PortKind::controlIn)
                    out += command(target, filter, info, p, valueOf(p)) + ", ";
        // x and y are ports 0 and 1 of every panner.
        out += command(target, filter, info, kPortX, s.x) + ", " + command(target, filter, info, kPortY, s.y) + ";\n";
    }
    return out;
}

std::string mltKeyframes(const std::vector<PositionStep>& steps, int32_t sampleRateHz, int32_t fpsNum,
                         int32_t fpsDen, bool yNotX) {
    std::string out;
    size_t next = 0;
    int32_t last = -1;
    if (steps.empty()) return out;
    // Video frame j starts at sample floor(j * rate * den / num).
    const int64_t lastFrame = steps.back().frame;
    for (int64_t j = 0;; ++j) {
        const int64_t first = j * sampleRateHz * fpsDen / fpsNum;
        while (next + 1 < steps.size() && steps[next + 1].frame <= first) ++next;
        const int32_t v = yNotX ? steps[next].y : steps[next].x;
        if (v != last) {
            if (!out.empty()) out += ";";
            out += std::to_string(j) + "|=" + std::to_string(v);
            last = v;
        }
        if (first >= lastFrame) break;
    }
    return out;
}

}  // namespace corv
