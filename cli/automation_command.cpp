// `corvantine automation`: a block's pan path, or a new --path laid out over a
// clip, written as the Linux plug-ins' host automation: an ffmpeg asendcmd
// script and MLT keyframes for x and y, the block's other settings as the
// controls' fixed values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "authoring/host_automation.h"
#include "cli/commands.h"
#include "cli/setting_options.h"
#include "core/clip_format.h"
#include "core/settings_block.h"
#include "pipeline/stream_pipeline.h"
#include "wav/wav_input.h"

namespace corv {

namespace {

void writeText(const std::string& path, const std::string& text) {
    if (path == "-") std::fwrite(text.data(), 1, text.size(), stdout);
    else writeOutputs({{path, std::vector<uint8_t>(text.begin(), text.end())}});
}

// What the path runs over: a clip's format and length. Only the header is
// read from a file; a stream is read through (not kept) to its end or its
// data chunk's.
struct ClipShape {
    int16_t channels = 2;  // the file's own: a mono clip is walked as its stereo twin
    int16_t formatFlags = 0;
    int32_t frameBytes = 0;
    int32_t sampleRateHz = 0;
    uint64_t dataBytes = 0;
};

ClipShape readClipShape(const std::string& path) {
    WavInput input;
    claimStandardInput(path, "the clip");
    failOnInput(openWavInput(path, input));
    warnReadPast(path, input.header.note);
    const WavHeader& header = input.header;
    FileSource& source = *input.source;
    const std::string problem = pluginClipProblem(header);
    if (!problem.empty()) fail(kExitFailure, path + ": " + problem);
    ClipShape shape;
    const WavFormat& f = header.format;
    shape.channels = int16_t(f.channels);
    shape.formatFlags = int16_t((f.channels == 2 ? kFormatStereo : 0) | (f.bitsPerSample == 16 ? kFormat16Bit : 0));
    shape.frameBytes = int32_t(f.blockAlignBytes());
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

namespace {

// What the command line asks for, checked before any file is read.
struct AutomationRequest {
    std::string blockPath, clipPath, sendcmdPath, mltPath, filter;
    std::vector<std::string> inputFiles;  // read by the setting options
    SettingEdits edits;
    CommandTarget target = CommandTarget::lv2;
    int32_t bufferBytes = kDefaultBufferBytes, fpsNum = 25, fpsDen = 1, blockFrames = 1;
    ports::Variant variant = ports::Variant::stereo;  // the panner driven: --layout 2.0, 5.1 or 7.1
    std::vector<ExtraControl> extra;                  // the 5.1 and 7.1 panners' LFE send
};

AutomationRequest automationRequest(const CommandLine& line) {
    AutomationRequest r;
    // Standard input taken by its role before a setting option reads a file.
    claimStandardInput(line.text(OptionId::clip), "the clip");
    if (!line.positional.empty()) claimStandardInput(line.positional[0], "the block");
    r.edits = settingEdits(line, r.inputFiles);
    r.clipPath = line.text(OptionId::clip);
    r.sendcmdPath = line.text(OptionId::sendcmd);
    r.mltPath = line.text(OptionId::mlt);
    r.target = line.text(OptionId::target) == "ladspa" ? CommandTarget::ladspa : CommandTarget::lv2;
    r.filter = line.text(OptionId::filter);
    r.bufferBytes = int32_t(line.number(OptionId::bufferBytes, kDefaultBufferBytes));
    r.blockFrames = int32_t(line.number(OptionId::block, 1));
    frameRate(line.text(OptionId::fps, "25"), r.fpsNum, r.fpsDen);
    const std::string layout = line.text(OptionId::pluginLayout, "2.0");
    r.variant = layout == "5.1" ? ports::Variant::discrete51 : layout == "7.1" ? ports::Variant::discrete71 : r.variant;
    if (r.variant != ports::Variant::stereo && line.has(OptionId::mlt))
        usage("--mlt: MLT feeds a plug-in channel pairs and cannot feed the " + layout +
              " panner's one input and its speakers; drive it from ffmpeg (--sendcmd)");
    if (line.has(OptionId::lfeSend) && r.variant == ports::Variant::stereo) usage("--lfe-send needs --layout 5.1 or 7.1");
    if (line.has(OptionId::lfeSend)) r.extra = {{"lfe", 1.0f}, {"lfe_level", float(line.number(OptionId::lfeSend, 0))}};
    if (line.positional.size() > 1) usage("automation takes one BLOCK");
    if (!line.positional.empty()) r.blockPath = line.positional[0];
    if (r.clipPath.empty()) usage("automation needs --clip IN.wav: the path's times run over the clip's frames");
    if (r.blockPath.empty() && !r.edits.path) usage("automation needs a BLOCK with a path, or a --path");
    if (r.sendcmdPath.empty() && r.mltPath.empty()) r.sendcmdPath.push_back('-');  // the default: standard output
    if (r.sendcmdPath == "-" && r.mltPath == "-") usage("--sendcmd and --mlt cannot both go to standard output");
    if (r.filter.empty()) r.filter = r.target == CommandTarget::lv2 ? "lv2" : "ladspa";
    std::vector<std::string> inputs = r.inputFiles;
    inputs.push_back(r.clipPath);
    if (!r.blockPath.empty()) inputs.push_back(r.blockPath);
    for (const std::string& out : {r.sendcmdPath, r.mltPath})
        if (!out.empty() && out != "-") checkOutput(out, inputs, "the automation");
    return r;
}

// The clip the path is walked over: a mono one as the stereo twin render makes of it.
ClipShape walkedClip(const std::string& path) {
    ClipShape clip = readClipShape(path);
    if (widenedToStereo(clip.formatFlags & kFormatStereo ? 2 : 1, false)) {
        clip.formatFlags = int16_t(clip.formatFlags | kFormatStereo);
        clip.frameBytes *= 2;
        clip.dataBytes *= 2;
    }
    return clip;
}

}  // namespace

int runAutomation(const CommandLine& line) {
    const AutomationRequest r = automationRequest(line);
    const ClipShape clip = walkedClip(r.clipPath);
    const ClipFormat format{int32_t(clip.dataBytes), clip.formatFlags, clip.sampleRateHz};
    const std::vector<uint8_t> block = editedBlock(r.blockPath, r.edits, format);

    const int64_t frames = int64_t(clip.dataBytes / uint64_t(clip.frameBytes));
    // ffmpeg hands a mono clip to the stereo panner upmixed at -3 dB: the mono panner takes it as it is.
    const ports::Variant driven =
        r.variant == ports::Variant::stereo && clip.channels == 1 ? ports::Variant::mono : r.variant;
    const std::vector<PositionStep> steps = walkPositionSteps(
        block.data(), clip.sampleRateHz, format.formatFlags, hostBufferBytes(r.bufferBytes, clip.frameBytes), frames);
    float controls[ports::kControlPortCount];
    std::vector<std::string> notes;
    controlsFromBlock(block.data(), controls, notes);
    for (const std::string& n : notes) warnAlways(Warning::settingAdjusted, n);

    if (!r.mltPath.empty())
        writeText(r.mltPath, "0=" + mltKeyframes(steps, clip.sampleRateHz, r.fpsNum, r.fpsDen, false) + "\n1=" +
                                 mltKeyframes(steps, clip.sampleRateHz, r.fpsNum, r.fpsDen, true) + "\n");
    if (!r.sendcmdPath.empty())
        writeText(r.sendcmdPath, ffmpegSendCommands(alignToBlocks(steps, r.blockFrames), controls, clip.sampleRateHz,
                                                    r.target, r.filter, r.blockFrames, driven, r.extra));
    if (!quiet() && r.sendcmdPath != "-" && r.mltPath != "-")
        std::printf("wrote the automation of %zu positions over %lld frames at %d Hz\n", steps.size(),
                    (long long)frames, clip.sampleRateHz);
    return 0;
}

}  // namespace corv
