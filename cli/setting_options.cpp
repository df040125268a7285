#include "cli/setting_options.h"

#include <cstdlib>

#include "authoring/path_text.h"

namespace corv {

namespace {

// The text of a typed option, or of the file a -file option names (which
// `source` then names, and which joins the inputs); a UTF-8 byte order mark is skipped.
std::string optionText(const std::string& name, const char* fileOption, Args& args,
                       std::vector<std::string>& inputFiles, std::string& source) {
    std::string text;
    if (name != fileOption) {
        source = name;
        return args.value(name);
    }
    source = args.value(name);
    const std::vector<uint8_t> bytes = readInput(source);
    text.assign(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    inputFiles.push_back(source);
    return text;
}

}  // namespace

bool takeSettingOption(const std::string& name, Args& args, SettingEdits& edits, std::vector<std::string>& inputFiles) {
    if (name == "--path" || name == "--path-file") {
        if (edits.path) usage("give one path (--path or --path-file)");
        std::string source;
        const std::string text = optionText(name, "--path-file", args, inputFiles, source);
        std::vector<PanPosition> points;
        const std::string problem = parsePathText(text, points);
        if (!problem.empty()) fail(kExitFailure, source + ": " + problem);
        edits.path = points;
    } else if (name == "--keyframes" || name == "--keyframes-file") {
        if (edits.keyframes) usage("give one set of keyframes (--keyframes or --keyframes-file)");
        std::string source;
        const std::string text = optionText(name, "--keyframes-file", args, inputFiles, source);
        std::vector<Keyframe> keys;
        const std::string problem = parseKeyframes(text, keys);
        if (!problem.empty()) fail(kExitFailure, source + ": " + problem);
        edits.keyframes = keys;
    } else if (name == "--held-points") {
        edits.heldPoints = true;
    } else if (name == "--start-delay") {
        edits.startDelayText = args.value(name);
    } else if (name == "--end-delay") {
        edits.endDelayText = args.value(name);
    } else if (name == "--input") {
        const std::string v = args.value(name);
        if (v == "left") edits.inputChannel = 0;
        else if (v == "right") edits.inputChannel = 1;
        else if (v == "both") edits.inputChannel = 2;
        else usage("--input '" + v + "': say left, right or both");
    } else if (name == "--encoder") {
        const std::string v = args.value(name);
        if (v == "full") edits.encoderMode = 0;
        else if (v == "simple") edits.encoderMode = 1;
        else usage("--encoder '" + v + "': say full or simple");
    } else if (name == "--levels") {
        const std::string v = args.value(name);
        const std::string bad = "--levels '" + v + "': give six levels in dB, L,C,R,S,Lt,Rt (e.g. 0,0,0,-3,0,0)";
        std::array<double, kLevelCount> db{};
        size_t at = 0;
        for (int i = 0; i < kLevelCount; ++i) {
            const size_t comma = v.find(',', at);
            const std::string part = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            char* end = nullptr;
            db[size_t(i)] = std::strtod(part.c_str(), &end);
            if (part.empty() || *end != '\0' || db[size_t(i)] != db[size_t(i)]) usage(bad);
            if ((comma == std::string::npos) != (i == kLevelCount - 1)) usage(bad);
            at = comma + 1;
        }
        edits.levelsDb = db;
    } else if (name == "--limit") {
        edits.limitPercent = parseWhole(name, args.value(name), 0, 100);
    } else if (name == "--bypass") {
        edits.bypass = true;
    } else {
        return false;
    }
    return true;
}

void checkSettingEdits(const SettingEdits& edits) {
    if (edits.keyframes && edits.path) usage("give a path or keyframes, not both");
    if (edits.keyframes && (edits.startDelayText || edits.endDelayText))
        usage("keyframes carry their own times: --start-delay and --end-delay do not apply to them");
    if (edits.heldPoints && !edits.path) usage("--held-points lays out a --path or --path-file: give one");
}

void commitAndReport(uint8_t* block, const SettingEdits& edits, const ClipFormat& clip) {
    std::vector<std::string> notes;
    commitEdits(block, edits, clip, notes);
    for (const std::string& note : notes) warn(note);
}

}  // namespace corv
