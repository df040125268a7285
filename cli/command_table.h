#pragma once
// The one source of what the tool's command line takes: every command's
// synopsis, description and notes, which options it takes, and every option's
// value (its kind, its choices) and one-line help. The parser reads options
// from it (cli/command_line.h), `--help` prints it, and the manual pages and
// the shell completion are made from it. Data only: no command runs from here.
#include <cstdint>
#include <string>
#include <vector>

namespace corv {

enum class ValueKind : uint8_t {
    flag,    // no value
    text,    // any word; `value` names it ("NAME", "\"x,y x,y ...\"")
    file,    // a file's name ("-" where the command says so)
    whole,   // a whole number in low..high
    number,  // a decimal number in low..high
    choice,  // one of the words of `value`, separated by '|', or of names()
    levels,  // six levels in dB, "L,C,R,S,Lt,Rt"
};

enum class OptionId : uint8_t {
    // The command options.
    bufferBytes, settings, saveSettings, monoPassthrough, plugin, network, quiet, clip, json, svg, sendcmd, target,
    filter, mlt, fps, block, foldLayout, lfe, trim, encoder, format, hostSets, noOpen, port, decodeLayout, passive,
    surroundDelay, bands, lowLatency, headphones, sofa, renderLayout, lfeSend, pluginLayout,
    summaryJson, jsonFile, loudness, loudnessTarget, truePeakMax, strict, decodeFormat, entries,
    // The setting options (render, new, automation): the editor's controls.
    path, pathFile, heldPoints, keyframes, keyframesFile, startDelay, endDelay, input, levels, limit, bypass,
    count
};

struct OptionInfo {
    OptionId id;
    const char* name;   // "--encoder"
    ValueKind kind;
    const char* value;  // the value as --help shows it: "N", "FILE", "full|simple"; "" for a flag
    const char* help;   // one line
    double low = 0, high = 0;                        // whole and number
    std::vector<std::string> (*names)() = nullptr;  // choice words not spelled in `value`
};

enum class Build : uint8_t { both, windowsOnly, linuxOnly };

struct CommandInfo {
    const char* name;
    const char* summary;      // one line for `corvantine --help`
    const char* synopsis;     // the usage line after "corvantine "
    const char* description;  // lines of at most 80 columns, each ending in '\n'
    std::vector<OptionId> options;  // in the order --help lists them
    bool settingOptions;      // also takes the setting options
    const char* notes;        // after the options: formats, examples ("" for none)
    Build build = Build::both;  // the builds that have it
};

// One worked example of a command: the line as typed (after "corvantine")
// and what it does, for --help's end and the manual page's EXAMPLES.
struct CommandExample {
    const char* line;  // "render take1.wav take1-ltrt.wav --path '0,0 511,0 255,255'"
    const char* what;  // one line
};
// A command's examples (none for a name without them).
const std::vector<CommandExample>& commandExamples(const std::string& name);

// Every command, in the order `corvantine --help` lists them, each build's
// own included (edit is the plug-in's dialog on Windows, a page on Linux).
const std::vector<CommandInfo>& commandTable();
const CommandInfo* commandNamed(const std::string& name);
const OptionInfo& optionInfo(OptionId id);
// The setting options, in the order --help lists them.
const std::vector<OptionId>& settingOptionIds();
// The words a choice option takes: `value` split at '|', or names().
std::vector<std::string> optionChoices(const OptionInfo& option);
// Whether this build has the option or the command (--plugin is Windows only).
bool builtHere(OptionId id);
bool builtHere(const CommandInfo& command);

// The text of `corvantine NAME --help` and of `corvantine --help`.
std::string commandHelp(const CommandInfo& command);
std::string toolHelp();

// The pieces of that text that belong to no one row, for the manual pages
// made from the table: the notes every command with setting options ends
// with, the tool's one-line description and what its exit status means.
const char* settingOptionsNotes();
const char* toolDescription();
const char* exitStatusText();

}  // namespace corv
