// `corvantine edit BLOCK [--clip IN.wav] [--no-open] [--port N]` on Linux: the
// editor as a page in the browser, served from this machine only.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/edit_server.h"
#include "core/host_record.h"
#include "core/settings_block.h"
#include "files/file_io.h"
#include "render/block_setup.h"

namespace corv {

const char* const kEditHelp =
    "usage: corvantine edit BLOCK [--clip IN.wav] [--no-open] [--port N]\n"
    "Opens the editor on BLOCK (a new block if the file does not exist) as a page\n"
    "in the web browser: draw the pan path on the field or set keyframes on the\n"
    "clip's timeline, set the levels, delays and switches, and listen as you edit.\n"
    "The tool serves the page on 127.0.0.1 only, at an address with a random token,\n"
    "and prints it. Save in the page writes BLOCK; Done saves and ends; Cancel ends\n"
    "without writing (as does Ctrl-C, or closing the tab and pressing Ctrl-C).\n"
    "  --clip IN.wav   the clip the path is laid out over and played (default: 10 s\n"
    "                  of 16-bit stereo at 44100 Hz, silent)\n"
    "  --no-open       only print the address (the browser is opened with xdg-open\n"
    "                  when a display is there)\n"
    "  --port N        listen on port N (default: a free port)\n"
    "The page is share/corvantine/editor.html beside the tool (or the file\n"
    "CORV_EDITOR_PAGE names); it also opens from disk without the tool.\n";

namespace {

std::string thisProgram() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), size_t(n)) : std::string();
}

}  // namespace

int runEdit(Args& args) {
    std::vector<std::string> positional;
    EditServerSetup setup;
    std::string word;
    bool isOption = false;
    while (args.next(word, isOption)) {
        if (!isOption) positional.push_back(word);
        else if (word == "--clip") setup.clipPath = args.value(word);
        else if (word == "--no-open") setup.openBrowser = false;
        else if (word == "--port") setup.port = parseWhole(word, args.value(word), 1, 65535);
        else usage("edit: unknown option " + word);
    }
    if (positional.size() != 1) usage("edit needs the BLOCK file to edit");
    setup.blockPath = positional[0];
    if (setup.blockPath == "-") usage("edit writes its block to a file, not to standard output");
    if (!setup.clipPath.empty()) {
        if (setup.clipPath == "-") usage("edit plays its clip from a file: '-' cannot be read twice");
        checkOutput(setup.blockPath, {setup.clipPath}, "the block");
    }

    int16_t formatFlags = kFormatStereo | kFormat16Bit;
    if (!setup.clipPath.empty()) {
        // The tool's own refusals, before a page is offered.
        formatFlags = clipFormatOf(setup.clipPath, false).formatFlags;
        setup.clipBytes = readInput(setup.clipPath);
    }
    if (access(setup.blockPath.c_str(), F_OK) == 0) {
        setup.block = readBlock(setup.blockPath);
        runSetup(setup.block.data(), formatFlags);
    } else {
        setup.blockIsNew = true;
        setup.block = newSettingsBlock(formatFlags);
    }

    const char* override = std::getenv("CORV_EDITOR_PAGE");
    const std::string pagePath = override && *override ? std::string(override) : editorPageBeside(thisProgram());
    if (pagePath.empty())
        fail(kExitFailure, "the editor page (share/corvantine/editor.html) is not installed beside this program");
    setup.page = readInput(pagePath);
    return serveEditor(setup);
}

}  // namespace corv
