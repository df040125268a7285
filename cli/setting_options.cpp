#include "cli/setting_options.h"

#include <cmath>

#include "authoring/path_text.h"
#include "core/settings_block.h"
#include "render/block_setup.h"

namespace corv {

namespace {

// The text of a typed option, or of the file a -file option names (which
// `source` then names, and which joins the inputs); a UTF-8 byte order mark is skipped.
std::string optionText(const GivenOption& g, OptionId fileOption, std::vector<std::string>& inputFiles,
                       std::string& source) {
    std::string text;
    if (g.id != fileOption) {
        source = optionInfo(g.id).name;
        return g.text;
    }
    source = g.text;
    const std::vector<uint8_t> bytes = readInput(source, std::string(optionInfo(g.id).name) + " -");
    // A path or keyframes file is text: a sound file or a block named by mistake
    // is said to be one, not printed back byte by byte.
    for (const uint8_t c : bytes)
        if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            fail(kExitFailure, source + ": not a text file (" + optionInfo(g.id).name + " reads lines of x,y points" +
                                   (g.id == OptionId::keyframesFile ? " with times" : "") + ")");
    text.assign(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    inputFiles.push_back(source);
    return text;
}

// A value that does not read: typed on the command line, a usage error (exit 2);
// in a file, the file's content (exit 1).
[[noreturn]] void refuseValue(const GivenOption& g, OptionId fileOption, const std::string& message) {
    if (g.id == fileOption) fail(kExitFailure, message);
    usage(message);
}

}  // namespace

namespace {

// One setting option into `edits`.
void takeSettingOption(const GivenOption& g, SettingEdits& edits, std::vector<std::string>& inputFiles) {
    const std::string name = optionInfo(g.id).name;
    switch (g.id) {
    case OptionId::path:
    case OptionId::pathFile: {
        if (edits.path) usage("give one path (--path or --path-file)");
        std::string source;
        const std::string text = optionText(g, OptionId::pathFile, inputFiles, source);
        std::vector<PanPosition> points;
        const std::string problem = parsePathText(text, points);
        if (!problem.empty()) refuseValue(g, OptionId::pathFile, source + ": " + problem);
        edits.path = points;
        break;
    }
    case OptionId::keyframes:
    case OptionId::keyframesFile: {
        if (edits.keyframes) usage("give one set of keyframes (--keyframes or --keyframes-file)");
        std::string source;
        const std::string text = optionText(g, OptionId::keyframesFile, inputFiles, source);
        std::vector<Keyframe> keys;
        const std::string problem = parseKeyframes(text, keys);
        if (!problem.empty()) refuseValue(g, OptionId::keyframesFile, source + ": " + problem);
        edits.keyframes = keys;
        break;
    }
    case OptionId::heldPoints: edits.heldPoints = true; break;
    case OptionId::startDelay: edits.startDelayText = g.text; break;
    case OptionId::endDelay: edits.endDelayText = g.text; break;
    case OptionId::input: edits.inputChannel = int16_t(g.text == "left" ? 0 : g.text == "right" ? 1 : 2); break;
    case OptionId::encoder: edits.encoderMode = int16_t(g.text == "simple" ? 1 : 0); break;
    case OptionId::levels: edits.levelsDb = g.levelsDb; break;
    case OptionId::limit: edits.limitPercent = int32_t(g.number); break;
    case OptionId::bypass: edits.bypass = true; break;
    default: break;
    }
}

}  // namespace

SettingEdits settingEdits(const CommandLine& line, std::vector<std::string>& inputFiles) {
    SettingEdits edits;
    for (const GivenOption& g : line.given) takeSettingOption(g, edits, inputFiles);
    checkSettingEdits(edits);
    return edits;
}

void checkSettingEdits(const SettingEdits& edits) {
    if (edits.keyframes && edits.path) usage("give a path or keyframes, not both");
    if (edits.keyframes && (edits.startDelayText || edits.endDelayText))
        usage("keyframes carry their own times: --start-delay and --end-delay do not apply to them");
    if (edits.heldPoints && !edits.path) usage("--held-points lays out a --path or --path-file: give one");
}

std::vector<uint8_t> editedBlock(const std::string& blockPath, const SettingEdits& edits, const ClipFormat& format) {
    std::vector<uint8_t> block;
    if (blockPath.empty()) {
        block = newSettingsBlock(format.formatFlags);
    } else {
        block = readBlock(blockPath);
        if (edits.any()) runSetup(block.data(), format.formatFlags);  // the editor opens through setup
    }
    if (edits.any()) commitAndReport(block.data(), edits, format);
    return block;
}

void commitAndReport(uint8_t* block, const SettingEdits& edits, const ClipFormat& clip) {
    std::vector<std::string> notes;
    commitEdits(block, edits, clip, notes);
    // Each note says the block is not quite what was asked (a value read or
    // clamped, points thinned, OK's own messages): said even under --quiet.
    for (const std::string& note : notes) warnAlways(Warning::settingAdjusted, note);
}

// --fps as N, N/D or a decimal: 25, 30000/1001, 25.5; the NTSC rates 23.976,
// 29.97 and 59.94 are the x000/1001 of MLT's profiles. Anything else (1/0,
// 0, -25, 25fps) is not a frame rate, said of the whole value.
void frameRate(const std::string& fps, int32_t& num, int32_t& den) {
    for (const auto& [text, n] : {std::pair<const char*, int32_t>{"23.976", 24000}, {"29.97", 30000}, {"59.94", 60000}})
        if (fps == text) {
            num = n, den = 1001;
            return;
        }
    // A whole number from 1 to `high`, or 0 for anything else.
    auto whole = [](const std::string& digits, int64_t high) -> int32_t {
        if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
        const int64_t v = std::stoll(digits);
        return v <= high ? int32_t(v) : 0;
    };
    const size_t dot = fps.find('.'), slash = fps.find('/');
    if (dot != std::string::npos && slash == std::string::npos && fps.size() - dot - 1 <= 3 && dot > 0) {
        den = int32_t(std::pow(10, fps.size() - dot - 1));
        num = whole(fps.substr(0, dot) + fps.substr(dot + 1), 1000000000);
    } else {
        num = whole(fps.substr(0, slash), 1000000);
        den = slash == std::string::npos ? 1 : whole(fps.substr(slash + 1), 1000000);
    }
    if (num == 0 || den == 0)
        usage("--fps '" + fps + "' is not a frame rate: give frames per second as N (25), N/D (30000/1001) or a "
              "decimal (29.97), above 0");
}

}  // namespace corv
