// corvantine: the plug-in's whole job from a shell. Renders WAV files along a
// pan path in host-sized buffers, makes settings blocks and shows them.
//
// Each command is one row of the table below and a file of its own.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_table.h"
#include "cli/commands.h"
#ifdef _WIN32
#include "cli/edit_command.h"
#endif
#include "core/settings_block.h"
#include "files/output_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#ifndef CORV_TOOL_VERSION
#define CORV_TOOL_VERSION "unknown"
#endif

namespace corv {

#ifdef _WIN32
// The plug-in's own dialog, opened as a host opens it.
int runEdit(const CommandLine& line) {
    if (line.positional.size() != 1) usage("edit needs the BLOCK file to edit");
    return runEditCommand(line.positional[0], line.text(OptionId::clip), line.text(OptionId::plugin));
}
#endif

}  // namespace corv

namespace {

using namespace corv;

// Each command's run function; what it takes and its help are in the command table.
struct Runner {
    const char* name;
    int (*run)(const CommandLine& line);
};

const Runner kRunners[] = {
    {"render", runRender},         {"new", runNew},       {"show", runShow}, {"analyze", runAnalyze},
    {"automation", runAutomation}, {"decode", runDecode}, {"fold", runFold},
    {"edit", runEdit},
};

bool isHelp(const std::string& w) { return w == "--help" || w == "-h"; }

}  // namespace

static int runTool(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on every build: no CR inserted before each new line.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // The manifest makes the tool's code page UTF-8 (corvantine.exe.manifest): a
    // console shows the names in its messages as such.
    SetConsoleOutputCP(CP_UTF8);
#endif
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        if (words.empty()) usage("say what to do: a command, e.g. corvantine render IN.wav OUT.wav");
        const std::string first = words[0];
        if (isHelp(first) || first == "help") {
            // "corvantine help render" is "corvantine render --help".
            if (first == "help" && words.size() > 1) words = {words[1], "--help"};
            else {
                std::fputs(toolHelp().c_str(), stdout);
                return 0;
            }
        }
        if (first == "--version") {
            std::printf("corvantine %s (settings block layout %d)\n"
                        "Copyright 2026 The Corvantine developers. MIT licence: free to use, copy, change\n"
                        "and share; provided as is, without warranty.\n",
                        CORV_TOOL_VERSION, int(kLayoutVersion));
            return 0;
        }
        for (const Runner& r : kRunners) {
            const CommandInfo* c = commandNamed(r.name);
            if (words[0] != r.name || !c) continue;
            setCurrentCommand(r.name);
            for (size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
                if (isHelp(words[i])) {
                    std::fputs(commandHelp(*c).c_str(), stdout);
                    return 0;
                }
            }
            Args args(std::vector<std::string>(words.begin() + 1, words.end()));
            return r.run(parseCommandLine(*c, args));
        }
        usage("unknown command '" + words[0] + "'");
    } catch (const Failure& f) {
        std::fflush(stdout);
        return f.code;
    }
}

// Every text output ends here: what standard output could not take (a full
// disk, /dev/full) is a failure, not an exit 0 over a cut file.
int main(int argc, char** argv) {
    // A signal that ends the tool (a closed terminal too) leaves no temporary beside an output.
    installOutputSignalHandlers();
    const int code = runTool(argc, argv);
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
    std::fprintf(stderr, "corvantine: standard output: cannot write: %s\n",
                 errno != 0 ? std::strerror(errno) : "a write failed");
    return code == 0 ? kExitFailure : code;
}
