// `corvantine edit BLOCK [--clip IN.wav] [--no-open] [--port N] [--fps N[/D]]` on Linux: the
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
#include "cli/setting_options.h"
#include "render/block_setup.h"

namespace corv {

namespace {

std::string thisProgram() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), size_t(n)) : std::string();
}

}  // namespace

int runEdit(const CommandLine& line) {
    const std::vector<std::string>& positional = line.positional;
    EditServerSetup setup;
    setup.clipPath = line.text(OptionId::clip);
    if (line.has(OptionId::noOpen)) setup.openBrowser = false;
    if (line.has(OptionId::port)) setup.port = int32_t(line.number(OptionId::port, 0));
    if (line.has(OptionId::fps)) frameRate(line.text(OptionId::fps), setup.fpsNum, setup.fpsDen);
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
        // The server streams the clip from its file as the page asks for it.
        formatFlags = clipFormatOf(setup.clipPath, false).formatFlags;
    }
    if (access(setup.blockPath.c_str(), F_OK) == 0) {
        setup.onDisk = readBlock(setup.blockPath);
        setup.block = setup.onDisk;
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
