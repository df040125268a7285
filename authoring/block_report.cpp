/*
 * Turns the raw bytes of a settings block into a report, as aligned text or as JSON, without
 * changing the block. Both forms read the fields through the same typed offsets and share the
 * helpers that count the path entries walked and scan a delay line, so they agree on where a path
 * ends. The keyframes are worked out from the path by readKeyframes on each call. Nothing is kept
 * between calls: the text grows in one string, the JSON in one writer whose containers must be
 * closed innermost first.
 */
#include "authoring/block_report.h"

#include "authoring/json_writer.h"
#include "authoring/path_keyframes.h"
#include "authoring/text_format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/settings_block.h"
#include "editor/field_mapping.h"
#include "engine/level_gains.h"
#include "engine/limit_law.h"

namespace corv {

namespace {

// Same order as kLevelNames, block::slider and block::gain, since one index reads all four.
const char* const kLevelWords[kLevelCount] = {"left", "centre", "right", "surround", "Lt output", "Rt output"};
const char* const kAllPassBands[3] = {"low", "mid", "high"};

// The stored bits go beside the decimal to tell apart values that print alike, such as NaNs of
// different payloads; 1.0 shows as 0x3F800000.
uint32_t bitsOf(const uint8_t* b, F32Field f) { return loadU32(b + f.offsetBytes); }

// Any value other than 0 and 1 is told as both channels, the reading controlsFromBlock gives it
// too; the raw number is printed beside the word.
const char* channelWord(int16_t v) { return v == 0 ? "left" : (v == 1 ? "right" : "L + R (mean of both)"); }
const char* encoderWord(int16_t v) { return v == 1 ? "simple encoder" : "full matrix encoder"; }

// The entries a render walks: up to the first time 0 (included) or entry 1100.
int32_t walkedEntries(const uint8_t* b) {
    // The bound is tested before the time, so the entry at the bound is counted without a look at
    // its time.
    int32_t i = 0;
    while (i < block::kPathEntryLimit && pathTime(b, i) != 0) ++i;
    // The entry that stopped the walk counts too: times 100, 200, 0 stop at i = 2 and give 3, and
    // a time 0 in entry 0 gives 1. Callers can therefore rely on at least one entry.
    return i + 1;
}

struct LineStats { int32_t nonzero = 0; float peak = 0.0f; };

LineStats delayLineStats(const uint8_t* b, int32_t line) {
    LineStats s;
    for (int32_t k = 0; k < block::kDelayLineSlots; ++k) {
        const float v = loadF32(b + block::delayLineOffset(line) + 4 * k);
        // A NaN differs from 0 and is counted, but it fails the comparison below and so never
        // becomes the peak. A negative zero equals 0 and is not counted.
        if (v != 0.0f) ++s.nonzero;
        const float a = v < 0 ? -v : v;
        if (a > s.peak) s.peak = a;
    }
    return s;
}

// A frame's time in words: seconds at the block's rate, or the frame without one.
std::string frameTime(int32_t frame, int32_t rate) {
    // The cast comes before the division, which would otherwise drop the fraction: frame 22050 at
    // 44100 Hz gives 0.500 s.
    return rate > 0 ? format("%.3f s", double(frame) / rate) : format("frame %d", frame);
}

// Every entry a render walks, with its time.
std::string pathEntries(const uint8_t* b, int32_t rate) {
    const int32_t entries = walkedEntries(b);
    std::string s = format("path               %d entries walked\n", entries);
    s += "  entry    x    y       time   seconds\n";
    for (int32_t i = 0; i < entries; ++i) {
        const int32_t t = pathTime(b, i);
        // An entry at the bound may have a time other than 0 and is then shown with it, so a full
        // table can close without an "end" row.
        std::string when = t == 0 ? "end" : (rate > 0 ? format("%.6f", double(t) / rate) : "-");
        s += format("  %5d  %3d  %3d  %9d   %s\n", i, pathX(b, i), pathY(b, i), t, when.c_str());
    }
    return s;
}

// The path in one line beside its keyframes: how long it runs and where it goes.
std::string pathExtent(const uint8_t* b, int32_t rate) {
    const int32_t entries = walkedEntries(b);
    // A single entry means that entry 0 already has time 0, so there is no length or range to
    // tell.
    if (entries == 1) return format("path               none: every frame takes entry 0's position, %d,%d\n", pathX(b, 0), pathY(b, 0));
    // Each bound starts at the far end of its range so that the first entry replaces it: an x of
    // 200 turns 511..0 into 200..200.
    int16_t x0 = 511, x1 = 0, y0 = 255, y1 = 0;
    int32_t end = 0;
    for (int32_t i = 0; i < entries; ++i) {
        x0 = std::min(x0, pathX(b, i)), x1 = std::max(x1, pathX(b, i));
        y0 = std::min(y0, pathY(b, i)), y1 = std::max(y1, pathY(b, i));
        // The walk normally closes on a time 0, so the length is the largest time, not the last
        // one: 100, 200, 0 run to 200. The closing entry's position still counts in the ranges.
        end = std::max(end, pathTime(b, i));
    }
    return format("path               %d entries walked over %s; x %d..%d, y %d..%d (every entry: --entries)\n",
                  entries, frameTime(end, rate).c_str(), x0, x1, y0, y1);
}

// JSON has no NaN or infinity: a block written elsewhere may hold them.

}  // namespace

std::string describeBlock(const uint8_t* b, bool entries) {
    std::string s;
    const int32_t rate = get(b, block::sampleRate);
    s += format("sample rate        %d Hz (the rate the path times count frames at; 0: not yet known)\n", rate);
    s += format("commit mark        %d%s\n", get(b, block::commitMark),
                get(b, block::commitMark) == 100 ? " (a commit laid out a path)" : "");
    s += format("input channel      %d (%s)\n", get(b, block::inputChannel), channelWord(get(b, block::inputChannel)));
    s += format("encoder mode       %d (%s)\n", get(b, block::encoderMode), encoderWord(get(b, block::encoderMode)));
    s += format("ring index         %d\n", get(b, block::ringIndex));
    s += format("start delay        %d ms\n", get(b, block::startDelayMs));
    s += format("end delay          %d ms\n", get(b, block::endDelayMs));
    s += format("point count        %d\n", get(b, block::pointCount));
    s += format("path start delay   %d ms\n", get(b, block::pathStartDelay));
    s += format("path end delay     %d ms\n", get(b, block::pathEndDelay));
    s += format("bits per sample    %d\n", get(b, block::bitsPerSample));
    s += format("spare (24)         %d\n", get(b, block::spare24));
    // The band name is padded to four characters, which keeps the values in the same column as the
    // fields above.
    for (int i = 0; i < 3; ++i)
        s += format("all-pass %-4s      %.9g (0x%08X)\n", kAllPassBands[i], get(b, block::allPassState[i]),
                    bitsOf(b, block::allPassState[i]));
    s += "levels             slider  level dB    gain\n";
    for (int l = 0; l < kLevelCount; ++l) {
        const int16_t slider = get(b, block::slider[l]);
        // The decibels are worked out from the slider while the gain is the stored one, so a gain
        // the slider did not set shows up as a disagreement within the row.
        s += format("  %-2s %-12s   %6d  %+9.5f   %.9g (0x%08X)\n", kLevelNames[l], kLevelWords[l], slider,
                    levelDecibels(slider), get(b, block::gain[l]), bitsOf(b, block::gain[l]));
    }
    const int16_t limit = get(b, block::surroundLimit);
    // The block stores the limit reversed: a stored 0 is position kLimitPositionMax, and the
    // percentage is taken from the position, not from the stored number.
    s += format("surround limit     %d (limit position %d, %d %%)\n", limit, kLimitPositionMax - limit,
                limitPercent(kLimitPositionMax - limit));
    // Bypass is on for any value but 0, while gang below is on only for 1: a stored 2 reads "on"
    // here and "off" there.
    s += format("bypass             %d (%s)\n", get(b, block::bypass), get(b, block::bypass) ? "on" : "off");
    s += format("gang               %d (%s)\n", get(b, block::gang), get(b, block::gang) == 1 ? "on" : "off");
    // The 11 in the message is plain text and has to be changed by hand along with kLayoutVersion.
    s += format("layout version     %d%s\n", get(b, block::layoutVersion),
                get(b, block::layoutVersion) == kLayoutVersion ? "" : " (setup repairs it to 11)");
    for (int32_t line = 0; line < block::kDelayLineCount; ++line) {
        const LineStats st = delayLineStats(b, line);
        s += format("delay line %d       %d of %d slots nonzero, peak %.9g\n", line, st.nonzero, block::kDelayLineSlots,
                    double(st.peak));
    }
    // readKeyframes gives no keys when the block's rate is 0 or less, so the division by the rate
    // in the loop below is never reached with 0.
    const PathKeyframes keys = readKeyframes(b);
    s += format("keyframes          %zu%s\n", keys.keys.size(),
                keys.keys.empty() ? "" : (keys.exact ? " (the tool's, as written)" : " (the corners the path is close to)"));
    for (const PathKeyframe& k : keys.keys)
        s += format("  %12.6f s  %3d,%3d\n", double(k.frame) / keys.sampleRateHz, k.at.x, k.at.y);
    return s + (entries ? pathEntries(b, rate) : pathExtent(b, rate));
}

// The member names are what a reader of the JSON depends on. Unlike the text, this form has no
// choice of detail: it lists every entry walked, and gives a delay line's nonzero count without
// its peak.
std::string describeBlockJson(const uint8_t* b) {
    JsonWriter json;
    json.beginObject();
    // Widens each integer field to long long, so one overload of value serves them all; floats are
    // written directly, since they need a digit count.
    auto field = [&](const char* name, long long v) { json.key(name).value(v); };
    field("sampleRate", get(b, block::sampleRate));
    field("commitMark", get(b, block::commitMark));
    field("inputChannel", get(b, block::inputChannel));
    field("encoderMode", get(b, block::encoderMode));
    field("ringIndex", get(b, block::ringIndex));
    field("startDelayMs", get(b, block::startDelayMs));
    field("endDelayMs", get(b, block::endDelayMs));
    field("pointCount", get(b, block::pointCount));
    field("pathStartDelay", get(b, block::pathStartDelay));
    field("pathEndDelay", get(b, block::pathEndDelay));
    field("bitsPerSample", get(b, block::bitsPerSample));
    field("spare24", get(b, block::spare24));
    json.key("allPassState").beginArray(true);
    // Digits of -1 select nine significant digits, enough to read the same float back; a NaN or an
    // infinity comes out as null.
    for (const F32Field& f : block::allPassState) json.value(double(get(b, f)), -1);
    json.endArray().key("levels").beginArray();
    for (int l = 0; l < kLevelCount; ++l) {
        json.beginObject(true).key("level").value(std::string(kLevelNames[l]));
        json.key("slider").value(get(b, block::slider[l]));
        json.key("decibels").value(levelDecibels(get(b, block::slider[l])), 5);
        json.key("gain").value(double(get(b, block::gain[l])), -1).endObject();
    }
    json.endArray();
    field("surroundLimit", get(b, block::surroundLimit));
    field("limitPercent", limitPercent(kLimitPositionMax - get(b, block::surroundLimit)));
    field("bypass", get(b, block::bypass));
    field("gang", get(b, block::gang));
    field("layoutVersion", get(b, block::layoutVersion));
    json.key("delayLinesNonzeroSlots").beginArray(true);
    for (int32_t line = 0; line < block::kDelayLineCount; ++line) json.value(delayLineStats(b, line).nonzero);
    json.endArray().key("path").beginArray();
    const int32_t entries = walkedEntries(b);
    // The closing entry is included, so this array has at least one member, even for a block
    // without a path.
    for (int32_t i = 0; i < entries; ++i)
        json.beginObject(true).key("x").value(pathX(b, i)).key("y").value(pathY(b, i)).key("time").value(pathTime(b, i)).endObject();
    // The path's corners read back: the tool's keyframes where it wrote them.
    const PathKeyframes keys = readKeyframes(b);
    // False also when there are no keyframes or the path was drawn, so it does not by itself mean
    // that a reading failed.
    json.endArray().key("keyframesExact").boolean(keys.exact).key("keyframes").beginArray();
    for (const PathKeyframe& k : keys.keys)
        json.beginObject(true).key("frame").value((long long)k.frame).key("seconds").value(double(k.frame) / keys.sampleRateHz, 9)
            .key("x").value(k.at.x).key("y").value(k.at.y).endObject();
    json.endArray().endObject();
    return json.text();
}

}  // namespace corv
