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
#include "cli/commands.h"
#ifdef _WIN32
#include "cli/edit_command.h"
#endif
#include "core/settings_block.h"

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
const char* const kEditHelp = kEditUsage;
int runEdit(Args& args) {
    std::vector<std::string> words = args.rest();
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return runEditCommand(int(argv.size()), argv.data());
}
#endif

}  // namespace corv

namespace {

using namespace corv;

const Command kCommands[] = {
    {"render", "encode a WAV clip along a pan path into an Lt/Rt pair", kRenderHelp, runRender},
    {"new", "write a new settings block, as the editor's OK leaves it", kNewHelp, runNew},
    {"show", "print a settings block in words or JSON, or draw its path", kShowHelp, runShow},
    {"analyze", "where a matrix decoder would steer an Lt/Rt file, against the path", kAnalyzeHelp, runAnalyze},
    {"automation", "write a block's path as host automation for the LADSPA and LV2 plug-ins", kAutomationHelp,
     runAutomation},
    {"decode", "a passive matrix decode of an Lt/Rt file to 4.0 (L, R, C, S)", kDecodeHelp, runDecode},
    {"fold", "fold a surround mix (3.0 to 7.1) down to an Lt/Rt pair", kFoldHelp, runFold},
#ifdef _WIN32
    {"edit", "open the plug-in's own editor on a settings block", kEditHelp, runEdit},
#else
    {"edit", "draw the path and set the block in the web browser, with live preview", kEditHelp, runEdit},
#endif
};

void printToolHelp() {
    std::printf("usage: corvantine COMMAND [arguments]   (corvantine COMMAND --help for its options)\n"
                "A surround panner and matrix encoder: the plug-in's job from a shell.\n\ncommands:\n");
    for (const Command& c : kCommands) std::printf("  %-8s %s\n", c.name, c.summary);
    std::printf("\n  --help     this text\n  --version  the tool's version\n"
                "Exit status: 0 done, 1 a file or its content was refused, 2 a wrong command line.\n");
}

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
                printToolHelp();
                return 0;
            }
        }
        if (first == "--version") {
            std::printf("corvantine %s (settings block layout %d)\n", CORV_TOOL_VERSION, int(kLayoutVersion));
            return 0;
        }
        for (const Command& c : kCommands) {
            if (words[0] != c.name) continue;
            setCurrentCommand(c.name);
            for (size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
                if (isHelp(words[i])) {
                    std::fputs(c.help, stdout);
                    return 0;
                }
            }
            Args args(std::vector<std::string>(words.begin() + 1, words.end()));
            return c.run(args);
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
    const int code = runTool(argc, argv);
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
    std::fprintf(stderr, "corvantine: standard output: cannot write: %s\n",
                 errno != 0 ? std::strerror(errno) : "a write failed");
    return code == 0 ? kExitFailure : code;
}
