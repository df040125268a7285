// `corvantine show`: a settings block in words, as JSON, or its path drawn.
#include <cstdio>

#include "analysis/path_svg.h"
#include "authoring/block_report.h"
#include "cli/commands.h"

namespace corv {

int runShow(const CommandLine& line) {
    const std::vector<std::string>& positional = line.positional;
    const std::string svgPath = line.text(OptionId::svg);
    const bool json = line.has(OptionId::json);
    needPositional(positional, 1, "show needs the BLOCK file to read");
    refuseSvgBesideJson(svgPath, json);
    if (!svgPath.empty()) checkOutput(svgPath, {positional[0]}, "the picture");
    const std::vector<uint8_t> block = readBlock(positional[0]);
    if (!svgPath.empty()) {
        const std::string svg = drawBlockSvg(block.data());
        writeOutputs({{svgPath, std::vector<uint8_t>(svg.begin(), svg.end())}});
        // The words (or the JSON) go to standard output, so the note goes to stderr.
        if (!quiet()) std::fprintf(stderr, "corvantine: wrote %s: the path drawn\n", svgPath.c_str());
        if (!json) return 0;
    }
    const std::string text = json ? describeBlockJson(block.data()) : describeBlock(block.data(), line.has(OptionId::entries));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace corv
