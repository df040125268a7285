// `corvantine show`: a settings block in words, as JSON, or its path drawn.
#include <cstdio>

#include "analysis/path_svg.h"
#include "authoring/block_report.h"
#include "cli/commands.h"

namespace corv {

const char* const kShowHelp =
    "usage: corvantine show BLOCK [--json] [--svg FILE]\n"
    "Prints every field of the settings block in words, with the path as a table.\n"
    "  --json                the same as JSON, on standard output\n"
    "  --svg FILE            the pan field with the path drawn, as an SVG picture\n"
    "With --svg alone nothing else is printed but a line naming the picture; with\n"
    "--svg and --json both are written.\n";

int runShow(Args& args) {
    std::vector<std::string> positional;
    std::string svgPath, word;
    bool json = false, isOption = false;
    while (args.next(word, isOption)) {
        if (!isOption) positional.push_back(word);
        else if (word == "--json") json = true;
        else if (word == "--svg") svgPath = args.value(word);
        else usage("show: unknown option " + word);
    }
    if (positional.size() != 1) usage("show needs the BLOCK file to read");
    if (!svgPath.empty()) checkOutput(svgPath, {positional[0]}, "the picture");
    const std::vector<uint8_t> block = readBlock(positional[0]);
    if (!svgPath.empty()) {
        const std::string svg = drawBlockSvg(block.data());
        writeOutputs({{svgPath, std::vector<uint8_t>(svg.begin(), svg.end())}});
        // The words (or the JSON) go to standard output, so the note goes to stderr.
        std::fprintf(stderr, "corvantine: wrote %s: the path drawn\n", svgPath.c_str());
        if (!json) return 0;
    }
    const std::string text = json ? describeBlockJson(block.data()) : describeBlock(block.data());
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace corv
