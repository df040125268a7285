// `corvantine automation`: a block's pan path, or a new --path laid out over a
// clip, written as the Linux plug-ins' host automation: an ffmpeg asendcmd
// script and MLT keyframes for x and y, the block's other settings as the
// controls' fixed values.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/host_automation.h"
#include "cli/commands.h"
#include "cli/setting_options.h"
#include "core/clip_format.h"
#include "core/settings_block.h"
#include "wav/wav_input.h"

namespace corv {

const char* const kAutomationHelp =
    "usage: corvantine automation [BLOCK] --clip IN.wav [setting options] [options]\n"
    "Writes the pan path of BLOCK (or of a new block made from the setting options,\n"
    "e.g. --path) as the automation of the corvantine plug-ins' x and y controls, as\n"
    "the render walks it over IN.wav; the block's other settings become the\n"
    "controls' fixed values. With setting options a BLOCK is opened and OK pressed,\n"
    "as `render --settings BLOCK` does.\n"
    "  --clip IN.wav         the clip the path runs over (its rate and length)\n"
    "  --sendcmd FILE        an ffmpeg asendcmd script (the default, to standard output: -)\n"
    "  --target lv2|ladspa   the filter it drives: lv2 ('lv2 x 300', the default) or\n"
    "                        ladspa ('ladspa c0 300')\n"
    "  --filter NAME         the filter's name in the graph (default: the target)\n"
    "  --mlt FILE            MLT keyframes, two lines '0=...' (x) and '1=...' (y): the\n"
    "                        properties of the filter ladspa.4720\n"
    "  --fps N[/D]           the MLT project's frame rate (default 25)\n"
    "  --buffer-bytes N      the render's buffer size (default 16384): the path's walk\n"
    "                        catches up at the start of each buffer\n"
    "  --block N             ffmpeg's block of N frames (asetnsamples=n=N, default 1):\n"
    "                        each change moved to the block start nearest it\n"
    "A change lands on its own frame with one-frame blocks, and the output is the\n"
    "render's; blocks of 512 run some 300 times faster, a little off the render:\n"
    "  ffmpeg -i IN.wav -af 'asetnsamples=n=512:p=0,asendcmd=f=SCRIPT,lv2=p=urn\\\\:corvantine\\\\:pan' OUT.wav\n"
    CORV_SETTING_OPTIONS_HELP;

namespace {

void writeText(const std::string& path, const std::string& text) {
    if (path == "-") std::fwrite(text.data(), 1, text.size(), stdout);
    else writeOutputs({{path, std::vector<uint8_t>(text.begin(), text.end())}});
}

// What the path runs over: a clip's format and length. Only the header is
// read from a file; a stream is read through (not kept) to its end or its
// data chunk's.
struct ClipShape {
    int16_t formatFlags = 0;
    int32_t frameBytes = 0;
    int32_t sampleRateHz = 0;
    uint64_t dataBytes = 0;
};

ClipShape readClipShape(const std::string& path) {
    WavInput input;
    failOnInput(openWavInput(path, input));
    const WavHeader& header = input.header;
    FileSource& source = *input.source;
    const std::string problem = pluginClipProblem(header);
    if (!problem.empty()) fail(kExitFailure, path + ": " + problem);
    ClipShape shape;
    const WavFormat& f = header.format;
    shape.formatFlags = int16_t((f.channels == 2 ? kFormatStereo : 0) | (f.bitsPerSample == 16 ? kFormat16Bit : 0));
    shape.frameBytes = int32_t(f.frameBytes());
    shape.sampleRateHz = int32_t(f.sampleRateHz);
    const long audioAt = std::ftell(input.file);
    if (header.lengthKnown && source.size() >= 0 && audioAt >= 0) {
        if (header.dataBytes > uint64_t(source.size() - audioAt)) fail(kExitFailure, path + ": truncated: the data chunk");
        shape.dataBytes = header.dataBytes;
        return shape;
    }
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        const uint64_t left = header.lengthKnown ? header.dataBytes - shape.dataBytes : buffer.size();
        const size_t want = size_t(std::min<uint64_t>(left, buffer.size()));
        if (want == 0) break;
        const size_t got = source.read(buffer.data(), want);
        shape.dataBytes += got;
        if (got < want) break;
    }
    if (!source.error().empty()) fail(kExitFailure, path + ": " + source.error());
    if (header.lengthKnown && shape.dataBytes < header.dataBytes) fail(kExitFailure, path + ": truncated: the data chunk");
    if (shape.dataBytes > uint64_t(INT32_MAX))
        fail(kExitFailure, path + ": data chunk of " + std::to_string(shape.dataBytes) + " bytes is too long");
    return shape;
}

}  // namespace

int runAutomation(Args& args) {
    std::vector<std::string> positional, inputFiles;
    SettingEdits edits;
    std::string clipPath, sendcmdPath, mltPath, filter, word;
    CommandTarget target = CommandTarget::lv2;
    int32_t fpsNum = 25, fpsDen = 1, bufferBytes = 16384, blockFrames = 1;
    bool isOption = false;
    while (args.next(word, isOption)) {
        if (!isOption) positional.push_back(word);
        else if (takeSettingOption(word, args, edits, inputFiles)) continue;
        else if (word == "--clip") clipPath = args.value(word);
        else if (word == "--sendcmd") sendcmdPath = args.value(word);
        else if (word == "--mlt") mltPath = args.value(word);
        else if (word == "--filter") filter = args.value(word);
        else if (word == "--buffer-bytes") bufferBytes = parseWhole(word, args.value(word), 1, INT32_MAX);
        else if (word == "--block") blockFrames = parseWhole(word, args.value(word), 1, 1 << 20);
        else if (word == "--target") {
            const std::string v = args.value(word);
            if (v == "lv2") target = CommandTarget::lv2;
            else if (v == "ladspa") target = CommandTarget::ladspa;
            else usage("--target '" + v + "': say lv2 or ladspa");
        } else if (word == "--fps") {
            const std::string v = args.value(word);
            const size_t slash = v.find('/');
            fpsNum = parseWhole(word, v.substr(0, slash), 1, 1000000);
            fpsDen = slash == std::string::npos ? 1 : parseWhole(word, v.substr(slash + 1), 1, 1000000);
        } else usage("automation: unknown option " + word);
    }
    if (positional.size() > 1) usage("automation takes one BLOCK");
    if (clipPath.empty()) usage("automation needs --clip IN.wav: the path's times run over the clip's frames");
    if (positional.empty() && !edits.path) usage("automation needs a BLOCK with a path, or a --path");
    if (sendcmdPath.empty() && mltPath.empty()) sendcmdPath = "-";
    if (sendcmdPath == "-" && mltPath == "-") usage("--sendcmd and --mlt cannot both go to standard output");
    if (filter.empty()) filter = target == CommandTarget::lv2 ? "lv2" : "ladspa";
    std::vector<std::string> inputs = inputFiles;
    inputs.push_back(clipPath);
    if (!positional.empty()) inputs.push_back(positional[0]);
    for (const std::string& out : {sendcmdPath, mltPath})
        if (!out.empty() && out != "-") checkOutput(out, inputs, "the automation");

    const ClipShape clip = readClipShape(clipPath);
    const ClipFormat format{int32_t(clip.dataBytes), clip.formatFlags, clip.sampleRateHz};
    std::vector<uint8_t> block;
    if (positional.empty()) {
        block = newSettingsBlock(format.formatFlags);
    } else {
        block = readBlock(positional[0]);
        if (edits.any()) runSetup(block.data(), format.formatFlags);  // the editor opens through setup
    }
    if (edits.any()) commitAndReport(block.data(), edits, format);
    if (!(format.formatFlags & kFormatStereo))
        warnAlways("the block's render passes a mono clip through unchanged; the plug-in encodes it");

    const int32_t frameBytes = clip.frameBytes;
    const int64_t frames = int64_t(clip.dataBytes / uint64_t(frameBytes));
    const int32_t step = bufferBytes / frameBytes > 0 ? bufferBytes / frameBytes * frameBytes : frameBytes;
    const std::vector<PositionStep> steps =
        walkPositionSteps(block.data(), clip.sampleRateHz, format.formatFlags, step, frames);
    float controls[ports::kControlPortCount];
    std::vector<std::string> notes;
    controlsFromBlock(block.data(), controls, notes);
    for (const std::string& n : notes) warnAlways(n);

    if (!mltPath.empty())
        writeText(mltPath, "0=" + mltKeyframes(steps, clip.sampleRateHz, fpsNum, fpsDen, false) + "\n1=" +
                               mltKeyframes(steps, clip.sampleRateHz, fpsNum, fpsDen, true) + "\n");
    if (!sendcmdPath.empty())
        writeText(sendcmdPath, ffmpegSendCommands(alignToBlocks(steps, blockFrames), controls, clip.sampleRateHz,
                                                  target, filter, blockFrames));
    if (!quiet() && sendcmdPath != "-" && mltPath != "-")
        std::printf("wrote the automation of %zu positions over %lld frames at %d Hz\n", steps.size(),
                    (long long)frames, clip.sampleRateHz);
    return 0;
}

}  // namespace corv
