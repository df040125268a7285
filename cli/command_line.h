#pragma once
// What every command of the tool shares: the words of the command line parsed
// against the command table, and the three ways a command stops (a usage error,
// exit 2; a failure of a file or its content, exit 1; a warning, which goes on).
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_table.h"
#include "core/problem.h"
#include "core/settings_block.h"

namespace corv {

enum class PhaseNetwork;

constexpr int kExitFailure = 1;  // a file or its content
constexpr int kExitUsage = 2;    // the command line

class Args;

// Thrown to end the command with an exit status; the message is already printed.
struct Failure {
    int code;
};

// The command being run, for messages ("Try 'corvantine render --help'").
void setCurrentCommand(const std::string& name);

[[noreturn]] void fail(int code, const std::string& message);
// A library's refusal: nothing for "" (or no problem), otherwise the line and
// exit 1 for a file or its content, the usage line and exit 2 for the command line.
void failOnInput(const std::string& problem);
void failOn(const Problem& problem);
// One line, then where to read more; exit 2.
[[noreturn]] void usage(const std::string& message);
// What a warning is about, each with a stable code for the JSON summary
// ({code, message}): a code keeps its meaning for ever; a new kind of warning
// gets a new one.
enum class Warning : uint8_t {
    clipped,             // "clipped": samples beyond full scale (clipped, or kept in a float output)
    optionIgnored,       // "option-ignored": an option that does nothing here
    noLfe,               // "no-lfe": --lfe on a layout without an LFE channel
    bypassOn,            // "bypass-on": the block's bypass passes the audio through
    inputChoiceIgnored,  // "input-choice-ignored": an 8-bit clip is encoded from its left channel
    hostRate,            // "host-rate": a rate the plug-in renders its own way
    monoPassthrough,     // "mono-passthrough": a mono clip passed through unencoded
    channelNotEncoded,   // "channel-not-encoded": the other channel differs and is left out
    pathLength,          // "path-length": the block's path was laid out for another clip length
    settingAdjusted,     // "setting-adjusted": a setting read, clamped or thinned
    loudnessTarget,      // "loudness-target": the loudness target was not met (the true-peak ceiling)
    inputTruncated,      // "input-truncated": a data chunk cut short, read as far as it goes
    count                // not a warning: how many there are
};
const char* warningCode(Warning w);
struct GivenWarning {
    Warning warning;
    std::string message;
};
// A warning that the output is not what was asked (nothing encoded, an input
// ignored, a setting read or clamped, a path that does not fit, samples
// clipped): said on stderr at once, even under --quiet, which hides only
// summaries and progress. Every command's warnings go through here, and the
// run keeps them in order, with their codes, for whatever reports on it (the
// JSON summary, --strict).
void warnAlways(Warning warning, const std::string& message);
const std::vector<GivenWarning>& warningsGiven();
// The one warning for output samples beyond full scale, in every command:
// clipped in an integer output, kept in a float one. `peak` is the largest
// magnitude at full scale 1.0 (0 when not measured); `hint` what to do ("" for none).
void warnFullScale(const std::string& outPath, uint64_t samples, double peak, bool floatOutput,
                   const std::string& hint = "");
// The fault a WAV reader read past (a data chunk cut short), as a warning naming the file.
void warnReadPast(const std::string& path, const std::string& note);
void setQuiet(bool quiet);
// Where a command's summary goes when its data goes to `dataPath`: stderr when
// that is standard output ("-" or /dev/stdout), stdout otherwise.
std::FILE* summaryStream(const std::string& dataPath);
// "-" or /dev/stdout.
bool isStandardOutput(const std::string& path);
// A picture (--svg PATH) and --json cannot share standard output: a usage error.
void refuseSvgBesideJson(const std::string& svgPath, bool json);
// Standard output carries something else (the JSON summary): every summary goes to stderr.
void takeStandardOutput();
bool quiet();

// The words after the command. Options take their value as the next word or
// after '='; after "--" every word is positional.
class Args {
public:
    explicit Args(std::vector<std::string> words) : words_(std::move(words)) {}
    // The next word; false when none is left. `isOption` tells whether it is an
    // option (after "--" none is, nor is "-" alone); for "--name=value" the name
    // is returned and value() gives the rest.
    bool next(std::string& word, bool& isOption);
    std::string value(const std::string& name);
    // The words not yet taken (for a command that parses its own line).
    std::vector<std::string> rest();

private:
    std::vector<std::string> words_;
    size_t next_ = 0;
    bool endOfOptions_ = false;
    bool hasPending_ = false;
    std::string pending_;
};

// A progress bar on stderr for long work (`longWork`: 20 s of audio or more, or
// a stream of unknown length), shown on a terminal only and not with --quiet.
// `verb` names the work; without a total (a pipe of unknown length) it counts
// the megabytes done.
class ProgressBar {
public:
    ProgressBar(const char* verb, bool longWork);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    void update(int64_t doneBytes, int64_t totalBytes);
    // update() as a stream job's progress callback (empty when not shown).
    std::function<void(int64_t, int64_t)> callback();

private:
    const char* verb_;
    bool shown_;
    bool drawn_ = false;
    int64_t last_ = -1;
};
constexpr int32_t kProgressMinSeconds = 20;  // shorter work is done too fast to watch
// Long work for a bar: a length unknown, or frames of 20 s or more at `rateHz`.
inline bool longWork(bool lengthKnown, uint64_t frames, uint32_t rateHz) {
    return !lengthKnown || frames >= uint64_t(kProgressMinSeconds) * rateHz;
}

// The command's words: exactly `count`, or a usage error saying `what` it needs
// (and, for one too many, naming it).
void needPositional(const std::vector<std::string>& positional, size_t count, const std::string& what);

int32_t parseWhole(const std::string& name, const std::string& text, int32_t low, int32_t high);

// One option as given, its value checked against its kind in the option table.
struct GivenOption {
    OptionId id;
    std::string text;                    // the value as given ("" for a flag)
    double number = 0;                   // whole and number
    std::array<double, kLevelCount> levelsDb{};  // levels
};

// A command's line parsed once, from the command table: its positional words
// and its options in the order given (a later one overrides an earlier one
// where the command says nothing else).
class CommandLine {
public:
    std::vector<std::string> positional;
    std::vector<GivenOption> given;

    bool has(OptionId id) const { return last(id) != nullptr; }
    const GivenOption* last(OptionId id) const;
    size_t count(OptionId id) const;
    std::string text(OptionId id, const std::string& otherwise = "") const;
    double number(OptionId id, double otherwise) const;
};

// Every word after the command, checked against what `command` takes: an
// option it does not take, a value of the wrong kind or outside its range is a
// usage error. --quiet takes effect here.
CommandLine parseCommandLine(const CommandInfo& command, Args& args);

// --network's value, for the commands that take it (classic when not given).
PhaseNetwork networkOf(const CommandLine& line);

}  // namespace corv

namespace corv {

// Standard input feeds one input of a command: "-" given for a second input
// (`role`: "the clip", "the block"...) is a usage error. A no-op for any other path.
void claimStandardInput(const std::string& path, const std::string& role);
// A whole input file ("-" is standard input); a failure names the file and ends the command.
std::vector<uint8_t> readInput(const std::string& path, const std::string& role = "an input");
// A settings block: 16384 bytes of layout version 10 or 11, or the command fails.
std::vector<uint8_t> readBlock(const std::string& path);
// Fails when `output` names one of `inputs` (also through links or another spelling).
void checkOutput(const std::string& output, const std::vector<std::string>& inputs, const char* what);
// Small outputs (blocks, pictures): all staged first, so a failure leaves every target as it was.
// `binary`: bytes no terminal should get (a block), refused there as audio is.
void writeOutputs(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& outputs, bool binary = false);

}  // namespace corv
