// `corvantine new`: a settings block as the editor's OK leaves it.
#include <cstdio>

#include "cli/commands.h"
#include "cli/setting_options.h"
#include "core/host_record.h"
#include "core/settings_block.h"
#include "engine/high_rate_sets.h"
#include "pipeline/stream_pipeline.h"
#include "wav/wav_file.h"

namespace corv {

int runNew(const CommandLine& line) {
    std::vector<std::string> inputFiles;
    claimStandardInput(line.text(OptionId::clip), "the clip");  // before a setting option reads a file
    const SettingEdits edits = settingEdits(line, inputFiles);
    const std::vector<std::string>& positional = line.positional;
    const std::string clipPath = line.text(OptionId::clip);
    const bool monoPassthrough = line.has(OptionId::monoPassthrough);
    needPositional(positional, 1, "new needs the BLOCK file to write");
    const std::string& blockPath = positional[0];
    if ((edits.path || edits.keyframes) && clipPath.empty())
        usage("--path and --keyframes need --clip IN.wav: the path is laid out over the clip");
    std::vector<std::string> inputs = inputFiles;
    if (!clipPath.empty()) inputs.push_back(clipPath);
    checkOutput(blockPath, inputs, "the block");

    // Without a clip the editor has no points to lay out, so only the flags matter.
    ClipFormat format{0, kFormatStereo | kFormat16Bit, 44100};
    if (!clipPath.empty()) format = clipFormatOf(clipPath, monoPassthrough);
    std::vector<uint8_t> block = newSettingsBlock(format.formatFlags);
    if (edits.any()) commitAndReport(block.data(), edits, format);
    writeOutputs({{blockPath, block}}, true);
    // Which sets a render at the clip's rate filters with, where the tool and the DLL part.
    HighRateSet high;
    std::string sets;
    if ((format.formatFlags & kFormatStereo) && highRateSetFor(format.sampleRateHz, high))
        sets = " (at " + std::to_string(format.sampleRateHz) +
               " Hz render filters with the sets derived for the rate, the DLL with the 44.1 kHz set;"
               " render --host-sets gives the DLL's bytes)";
    if (!quiet())
        std::fprintf(summaryStream(blockPath), "wrote %s: a settings block with %d path points%s\n", blockPath.c_str(),
                    get(block.data(), block::pointCount), sets.c_str());
    return 0;
}

}  // namespace corv
