#include "cli/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "authoring/text_format.h"
#include "render/stream_render.h"

namespace corv {

namespace {
std::string currentCommand;
bool quietRun = false;
}  // namespace

void setCurrentCommand(const std::string& name) { currentCommand = name; }

void fail(int code, const std::string& message) {
    std::fprintf(stderr, "corvantine: %s\n", message.c_str());
    throw Failure{code};
}

void usage(const std::string& message) {
    if (currentCommand.empty())
        std::fprintf(stderr, "corvantine: %s\nTry 'corvantine --help'.\n", message.c_str());
    else
        std::fprintf(stderr, "corvantine: %s\nTry 'corvantine --help' or 'corvantine %s --help'.\n", message.c_str(),
                     currentCommand.c_str());
    throw Failure{kExitUsage};
}

void failOnInput(const std::string& problem) {
    if (!problem.empty()) fail(kExitFailure, problem);
}

void failOn(const Problem& problem) {
    if (problem.kind == Problem::Kind::usage) usage(problem.message);
    if (problem) fail(kExitFailure, problem.message);
}

namespace {
bool stdoutTaken = false;
}  // namespace

void takeStandardOutput() { stdoutTaken = true; }

std::FILE* summaryStream(const std::string& dataPath) {
    return stdoutTaken || isStandardOutput(dataPath) ? stderr : stdout;
}

bool isStandardOutput(const std::string& path) { return path == "-" || path == "/dev/stdout"; }

void refuseSvgBesideJson(const std::string& svgPath, bool json) {
    if (json && isStandardOutput(svgPath))
        usage("--svg - and --json cannot both go to standard output: give --svg a file");
}

namespace {
std::vector<GivenWarning> givenWarnings;
}  // namespace

const char* warningCode(Warning w) {
    switch (w) {
        case Warning::clipped: return "clipped";
        case Warning::optionIgnored: return "option-ignored";
        case Warning::noLfe: return "no-lfe";
        case Warning::bypassOn: return "bypass-on";
        case Warning::inputChoiceIgnored: return "input-choice-ignored";
        case Warning::hostRate: return "host-rate";
        case Warning::monoPassthrough: return "mono-passthrough";
        case Warning::channelNotEncoded: return "channel-not-encoded";
        case Warning::pathLength: return "path-length";
        case Warning::settingAdjusted: return "setting-adjusted";
        case Warning::loudnessTarget: return "loudness-target";
        case Warning::inputTruncated: return "input-truncated";
        case Warning::count: break;
    }
    return "warning";
}

void warnAlways(Warning warning, const std::string& message) {
    givenWarnings.push_back({warning, message});
    std::fprintf(stderr, "corvantine: warning: %s\n", message.c_str());
}

const std::vector<GivenWarning>& warningsGiven() { return givenWarnings; }

void warnReadPast(const std::string& path, const std::string& note) {
    if (!note.empty()) warnAlways(Warning::inputTruncated, path + ": " + note);
}

void warnFullScale(const std::string& outPath, uint64_t samples, double peak, bool floatOutput,
                   const std::string& hint) {
    if (samples == 0) return;
    std::string text = outPath + ": " + std::to_string(samples) + " samples beyond full scale";
    if (peak > 0) text += format(" (peak %+.1f dBFS)", 20.0 * std::log10(peak));
    text += floatOutput ? ", kept in the float output" : ", clipped in the output";
    if (!hint.empty()) text += "; " + hint;
    warnAlways(Warning::clipped, text);
}

void setQuiet(bool q) { quietRun = q; }
bool quiet() { return quietRun; }

bool Args::next(std::string& word, bool& isOption) {
    hasPending_ = false;
    if (!endOfOptions_ && next_ < words_.size() && words_[next_] == "--") {
        endOfOptions_ = true;
        ++next_;
    }
    if (next_ >= words_.size()) return false;
    word = words_[next_++];
    // "-" alone is a file name (standard input or output), never an option.
    isOption = !endOfOptions_ && word.size() > 1 && word[0] == '-';
    if (!isOption) return true;
    const size_t eq = word.find('=');
    if (word.rfind("--", 0) == 0 && eq != std::string::npos) {
        hasPending_ = true;
        pending_ = word.substr(eq + 1);
        word = word.substr(0, eq);
    }
    return true;
}

std::string Args::value(const std::string& name) {
    if (hasPending_) {
        hasPending_ = false;
        return pending_;
    }
    if (next_ >= words_.size()) usage(name + " needs a value");
    return words_[next_++];
}

std::vector<std::string> Args::rest() {
    std::vector<std::string> r(words_.begin() + std::ptrdiff_t(next_), words_.end());
    next_ = words_.size();
    return r;
}

int32_t parseWhole(const std::string& name, const std::string& text, int32_t low, int32_t high) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        usage(name + " '" + text + "' is not a whole number in " + std::to_string(low) + ".." + std::to_string(high));
    return int32_t(v);
}

namespace {

// "classic or wideband", "left, right or both".
std::string sayOneOf(const std::vector<std::string>& words) {
    std::string s;
    for (size_t i = 0; i < words.size(); ++i) s += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return s;
}

double parseNumber(const std::string& name, const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) usage(name + " '" + text + "' is not a number");
    return v;
}

void parseLevels(const std::string& name, const std::string& v, std::array<double, kLevelCount>& db) {
    const std::string bad = name + " '" + v + "': give six levels in dB, L,C,R,S,Lt,Rt (e.g. 0,0,0,-3,0,0)";
    size_t at = 0;
    for (size_t k = 0; k < db.size(); ++k) {
        const size_t comma = v.find(',', at);
        if ((comma == std::string::npos) != (k + 1 == db.size())) usage(bad);
        const std::string part = v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        db[k] = std::strtod(part.c_str(), &end);
        if (part.empty() || *end != '\0' || !std::isfinite(db[k])) usage(bad);
        at = comma + 1;
    }
}

// The option's value read and checked against its kind.
GivenOption takeValue(const OptionInfo& o, Args& args) {
    GivenOption g{o.id, {}, 0, {}};
    if (o.kind == ValueKind::flag) return g;
    g.text = args.value(o.name);
    switch (o.kind) {
    case ValueKind::whole:
        g.number = parseWhole(o.name, g.text, int32_t(o.low), int32_t(o.high));
        break;
    case ValueKind::number:
        g.number = parseNumber(o.name, g.text);
        if (g.number < o.low || g.number > o.high)
            usage(std::string(o.name) + " '" + g.text + "': give " + format("%g", o.high) + " to " + format("%g", o.low));
        break;
    case ValueKind::choice: {
        const std::vector<std::string> words = optionChoices(o);
        bool known = false;
        for (const std::string& w : words) known = known || w == g.text;
        if (!known) usage(std::string(o.name) + " '" + g.text + "': say " + sayOneOf(words));
        break;
    }
    case ValueKind::levels:
        parseLevels(o.name, g.text, g.levelsDb);
        break;
    default:
        break;
    }
    return g;
}

// The option of this name that `command` takes, or null. An option another
// build has is taken, so that the command says where it works.
const OptionInfo* optionOf(const CommandInfo& command, const std::string& name) {
    auto match = [&](OptionId id) { return name == optionInfo(id).name; };
    for (OptionId id : command.options)
        if (match(id)) return &optionInfo(id);
    if (command.settingOptions)
        for (OptionId id : settingOptionIds())
            if (match(id)) return &optionInfo(id);
    return nullptr;
}

}  // namespace

const GivenOption* CommandLine::last(OptionId id) const {
    for (size_t i = given.size(); i-- > 0;)
        if (given[i].id == id) return &given[i];
    return nullptr;
}

size_t CommandLine::count(OptionId id) const {
    size_t n = 0;
    for (const GivenOption& g : given) n += g.id == id;
    return n;
}

std::string CommandLine::text(OptionId id, const std::string& otherwise) const {
    const GivenOption* g = last(id);
    return g ? g->text : otherwise;
}

double CommandLine::number(OptionId id, double otherwise) const {
    const GivenOption* g = last(id);
    return g ? g->number : otherwise;
}

CommandLine parseCommandLine(const CommandInfo& command, Args& args) {
    CommandLine line;
    std::string word;
    bool isOption = false;
    while (args.next(word, isOption)) {
        if (!isOption) {
            line.positional.push_back(word);
            continue;
        }
        const OptionInfo* o = optionOf(command, word);
        if (!o) usage(std::string(command.name) + ": unknown option " + word);
        line.given.push_back(takeValue(*o, args));
    }
    if (line.has(OptionId::quiet)) setQuiet(true);
    return line;
}

PhaseNetwork networkOf(const CommandLine& line) {
    return line.text(OptionId::network) == "wideband" ? PhaseNetwork::wideband : PhaseNetwork::classic;
}

}  // namespace corv

#include "core/settings_block.h"
#include "files/file_io.h"
#include "files/output_file.h"

namespace corv {

namespace {
std::string standardInputRole;  // the input of the running command that reads standard input
}  // namespace

ProgressBar::ProgressBar(const char* verb, bool longWork)
    : verb_(verb), shown_(longWork && !quiet() && isTerminal(stderr)) {}

ProgressBar::~ProgressBar() {
    if (drawn_) std::fprintf(stderr, "\r%60s\r", "");
}

void ProgressBar::update(int64_t done, int64_t total) {
    if (!shown_) return;
    if (total <= 0) {
        const int64_t mb = done >> 20;
        if (mb == last_) return;
        last_ = mb;
        drawn_ = true;
        std::fprintf(stderr, "\r%s: %lld MB read", verb_, (long long)mb);
    } else {
        const int64_t percent = done * 100 / total;
        if (percent == last_) return;
        last_ = percent;
        drawn_ = true;
        const int filled = int(percent * 40 / 100);
        std::fprintf(stderr, "\r%s [%.*s%.*s] %3d%%", verb_, filled, "########################################",
                     40 - filled, "........................................", int(percent));
    }
    std::fflush(stderr);
}

std::function<void(int64_t, int64_t)> ProgressBar::callback() {
    if (!shown_) return {};
    return [this](int64_t done, int64_t total) { update(done, total); };
}

void needPositional(const std::vector<std::string>& positional, size_t count, const std::string& what) {
    if (positional.size() < count) usage(what);
    if (positional.size() > count) usage(what + ": '" + positional[count] + "' is one word too many");
}

void claimStandardInput(const std::string& path, const std::string& role) {
    if (path != "-") return;
    if (!standardInputRole.empty() && standardInputRole != role)
        usage("'-' (standard input) feeds one input: " + standardInputRole + " and " + role + " both name it");
    standardInputRole = role;
}

std::vector<uint8_t> readInput(const std::string& path, const std::string& role) {
    std::vector<uint8_t> bytes;
    std::string error;
    claimStandardInput(path, role);
    if (path == "-") {
        // Small inputs (a block, a path, keyframes): read to the end, bounded.
        constexpr size_t kMaxBytes = size_t(64) << 20;
        uint8_t chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + got);
            if (bytes.size() > kMaxBytes) fail(kExitFailure, "-: standard input holds more than 64 MB: not a block or a path");
        }
        if (std::ferror(stdin)) fail(kExitFailure, std::string("-: ") + std::strerror(errno));
        return bytes;
    }
    if (!readWholeFile(path, bytes, error)) fail(kExitFailure, path + ": " + error);
    return bytes;
}

std::vector<uint8_t> readBlock(const std::string& path) {
    std::vector<uint8_t> bytes = readInput(path, "the block");
    if (bytes.size() != size_t(kSettingsBlockBytes))
        fail(kExitFailure, path + ": not a settings block (a block is 16384 bytes, this file has " +
                               std::to_string(bytes.size()) + ")");
    // Setup repairs a block of another layout in the host; a file from the
    // shell with neither known version is far more likely not a block at all.
    const int16_t version = get(bytes.data(), block::layoutVersion);
    if (version != 10 && version != kLayoutVersion)
        fail(kExitFailure, path + ": not a settings block (its layout version is " + std::to_string(version) +
                               ", a block has 10 or 11)");
    return bytes;
}

void checkOutput(const std::string& output, const std::vector<std::string>& inputs, const char* what) {
    if (output == "-") return;  // standard output is never one of the inputs' files
    for (const std::string& input : inputs)
        if (input != "-" && (output == input || sameFile(output, input)))
            fail(kExitFailure, output + ": " + what + " is the same file as the input " + input);
}

void writeOutputs(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& outputs, bool binary) {
    // Every output written first (a regular file to its temporary), then all
    // put in place, so a failure leaves every target as it was.
    std::vector<OutputFile> files(outputs.size());
    std::string error;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const auto& [path, bytes] = outputs[i];
        if (!files[i].open(path, binary, error) || !files[i].write(bytes.data(), bytes.size(), error))
            fail(kExitFailure, path + ": cannot write: " + error);
    }
    for (size_t i = 0; i < outputs.size(); ++i)
        if (!files[i].commit(error)) fail(kExitFailure, outputs[i].first + ": cannot write: " + error);
}

}  // namespace corv
