// `corvantine render`: a clip through the encoder along the block's path, in
// host-sized buffers, one execute call per buffer, streamed from the input to
// the output in constant memory.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "authoring/text_format.h"
#include "cli/commands.h"
#include "cli/run_summary.h"
#include "cli/plugin_render.h"
#include "cli/setting_options.h"
#include "core/host_record.h"
#include "core/speaker_layouts.h"
#include "core/settings_block.h"
#include "engine/high_rate_sets.h"
#include "engine/sample_io.h"
#include "files/file_io.h"
#include "files/output_file.h"
#include "pipeline/discrete_clip.h"
#include "pipeline/stream_clip.h"
#include "pipeline/stream_pipeline.h"
#include "wav/speaker_layouts.h"
#include "wav/wav_file.h"
#include "wav/sample_frames.h"
#include "wav/wav_mix.h"

namespace corv {

namespace {


constexpr const char* kMonoEncodedNote = "the mono clip was encoded as the two equal channels of a stereo clip: Lt/Rt out";

// "3 h 06 min 24.1 s": to a tenth of a second, so two lengths near the limit read apart.
std::string hoursMinutes(double seconds) {
    char text[64];
    const long total = long(seconds);
    std::snprintf(text, sizeof text, "%ld h %02ld min %04.1f s", total / 3600, (total / 60) % 60,
                  seconds - double(total / 60 * 60));
    return text;
}

// The host record counts a clip's bytes in 32 bits.
std::string limitMessage(const std::string& path, uint64_t clipBytes, int32_t frameBytes, uint32_t rate) {
    const uint64_t frames = clipBytes / uint64_t(frameBytes);
    const uint64_t maxFrames = kClipBytesLimit / uint64_t(frameBytes);
    return path + ": the clip is " + std::to_string(frames) + " frames (" + hoursMinutes(double(frames) / rate) +
           "), longer than a clip can be: the host record counts a clip's bytes in 32 bits, so at most " +
           std::to_string(maxFrames) + " frames of this format (" + hoursMinutes(double(maxFrames) / rate) + " at " +
           std::to_string(rate) + " Hz; 536870911 frames of 16-bit stereo)";
}

// An input of unknown length copied to an unnamed temporary file, so that its
// length is known before the path is laid out.
std::FILE* spool(ByteSource& input, const std::string& path, const OpenedClip& clip, uint64_t& bytes) {
    const uint32_t rate = clip.header.format.sampleRateHz;
    std::FILE* f = std::tmpfile();
    if (!f) fail(kExitFailure, path + ": cannot spool the stream to a temporary file");
    std::vector<uint8_t> buffer(1 << 18);
    bytes = 0;
    for (;;) {
        const size_t got = input.read(buffer.data(), buffer.size());
        if (got == 0) break;
        bytes += got;
        if (clip.hostBytes(bytes) > kClipBytesLimit)
            fail(kExitFailure, limitMessage(path, clip.hostBytes(bytes), clip.hostFrameBytes(), rate) + " (and more follows)");
        if (std::fwrite(buffer.data(), 1, got, f) != got) fail(kExitFailure, path + ": cannot spool the stream");
    }
    if (!input.error().empty()) fail(kExitFailure, path + ": " + input.error());
    std::fflush(f);
    std::rewind(f);
    return f;
}

}  // namespace

OpenedClip openClip(const std::string& inPath, bool monoPassthrough) {
    OpenedClip c;
    claimStandardInput(inPath, "the clip");
    std::string opening;
    c.file = openWavFile(inPath, opening);
    if (!c.file) fail(kExitFailure, inPath + ": " + opening);
    c.source = std::make_unique<FileSource>(c.file);
    std::string problem = readWavHeader(*c.source, c.header);
    if (problem.empty()) problem = clipRefusal(c.header.format);
    if (!problem.empty()) fail(kExitFailure, inPath + ": " + problem);
    warnReadPast(inPath, c.header.note);
    const WavFormat& in = c.header.format;
    c.widen = widenedToStereo(in.channels, monoPassthrough);
    c.flags = int16_t((in.channels == 2 || c.widen ? kFormatStereo : 0) | (in.bitsPerSample == 16 ? kFormat16Bit : 0));
    return c;
}

OpenedClip::~OpenedClip() {
    if (file && file != stdin) std::fclose(file);
    if (spooled) std::fclose(spooled);
}

void OpenedClip::needLength(const std::string& path) {
    if (!header.lengthKnown) {
        spooled = spool(*source, path, *this, header.dataBytes);
        source = std::make_unique<FileSource>(spooled);
        header.lengthKnown = true;
    }
    checkLength(path);
}

void OpenedClip::checkLength(const std::string& path) const {
    const uint64_t bytes = hostBytes(header.dataBytes);
    if (header.lengthKnown && bytes > kClipBytesLimit)
        fail(kExitFailure, limitMessage(path, bytes, hostFrameBytes(), header.format.sampleRateHz));
}

ClipFormat OpenedClip::clipFormat() const {
    return {int32_t(header.lengthKnown ? hostBytes(header.dataBytes) : 0), flags, int32_t(header.format.sampleRateHz)};
}

void OpenedClip::throughFloatFrames() {
    floatFrames = true;
    widen = false;  // the float frames take a mono clip's one channel as both
    flags = int16_t(kFormatStereo | kFormat16Bit);
}

uint64_t OpenedClip::hostBytes(uint64_t dataBytes) const {
    if (floatFrames) return header.format.blockAlignBytes() ? dataBytes / header.format.blockAlignBytes() * 4 : 0;
    return clipBytesFor(dataBytes, widen, header.format.bitsPerSample / 8u);
}

int32_t OpenedClip::hostFrameBytes() const { return frameBytes(flags); }

ClipFormat clipFormatOf(const std::string& path, bool monoPassthrough) {
    OpenedClip c = openClip(path, monoPassthrough);
    // The clip as render takes it: what the DLL's buffers cannot carry goes
    // through the float frames, whose path counts the frames of a 16-bit
    // stereo clip (a 24-bit clip's bytes are no 8-bit frames).
    bool floatFrames = false;
    failOn(routeToStream(path, c.header.format, PhaseNetwork::classic, nullptr, c.widen, floatFrames));
    if (floatFrames) c.throughFloatFrames();
    c.needLength(path);
    return c.clipFormat();
}

namespace {

// What the command line asks for, checked before any file is opened.
struct RenderRequest {
    std::string inPath, outPath, settingsPath, savePath, pluginPath;
    std::vector<std::string> inputFiles;  // read by the setting options
    SettingEdits edits;
    int32_t bufferBytes = kDefaultBufferBytes;
    bool monoPassthrough = false, hostSets = false;
    PhaseNetwork network = PhaseNetwork::classic;
    std::optional<DiscreteLayout> layout;  // --layout 4.0 .. 7.1; none: the Lt/Rt pair (2.0)
    DiscreteStreamSettings send;             // the LFE send of 5.1 and 7.1
    SummaryRequest summary;
};

// What the discrete layouts refuse: options that belong to the matrix or to
// the DLL, an LFE send without an LFE.
void checkDiscreteOptions(const CommandLine& line, const DiscreteLayout* layout) {
    const bool lfeSend = line.has(OptionId::lfeSend);
    if (!layout) {
        if (lfeSend) usage("--lfe-send needs a layout with an LFE channel: --layout 5.1 or 7.1");
        return;
    }
    const std::string name = std::string("--layout ") + layoutOfSpeakers(layout->speakers)->name;
    if (line.has(OptionId::plugin))
        usage("--plugin renders the DLL's Lt/Rt only (a host feeds it two channels); " + name +
              " is the tool's own render: drop --plugin, or give --layout 2.0");
    if (line.has(OptionId::hostSets) || line.has(OptionId::network))
        usage(std::string(line.has(OptionId::hostSets) ? "--host-sets" : "--network") + " is the matrix encoder's; " +
              name + " pans straight to the speakers, with no matrix filters");
    if (line.has(OptionId::monoPassthrough))
        usage("--mono-passthrough is the host's Lt/Rt behaviour; " + name + " pans a mono clip as it is");
    if (lfeSend && layout->lfeChannel() < 0) usage("--lfe-send needs an LFE channel: " + name + " has none (5.1 and 7.1 do)");
}

RenderRequest renderRequest(const CommandLine& line) {
    RenderRequest r;
    // Standard input taken by its role before a setting option reads a file.
    if (!line.positional.empty()) claimStandardInput(line.positional[0], "the clip");
    claimStandardInput(line.text(OptionId::settings), "the block");
    r.edits = settingEdits(line, r.inputFiles);
    r.settingsPath = line.text(OptionId::settings);
    r.savePath = line.text(OptionId::saveSettings);
    r.pluginPath = line.text(OptionId::plugin);
    r.bufferBytes = int32_t(line.number(OptionId::bufferBytes, kDefaultBufferBytes));
    r.monoPassthrough = line.has(OptionId::monoPassthrough);
    r.hostSets = line.has(OptionId::hostSets);
    r.network = networkOf(line);
    const std::string layoutName = line.text(OptionId::renderLayout, "2.0");
    if (layoutName != "2.0") r.layout = discreteLayoutOf(layoutNamed(layoutName)->speakers);
    checkDiscreteOptions(line, r.layout ? &*r.layout : nullptr);
    r.send.lfe = line.has(OptionId::lfeSend);
    r.send.lfeSendDb = line.number(OptionId::lfeSend, 0);
    needPositional(line.positional, 2, "render needs IN.wav and OUT.wav");
    r.inPath = line.positional[0];
    r.outPath = line.positional[1];
#ifndef _WIN32
    if (!r.pluginPath.empty()) usage("--plugin needs the Windows build of the tool (run it under Wine)");
#endif
    if (r.savePath == "-") usage("--save-settings needs a file, not standard output");
    std::vector<std::string> inputs = {r.inPath};
    if (!r.settingsPath.empty()) inputs.push_back(r.settingsPath);
    r.summary = summaryRequest(line, r.outPath, inputs);
    return r;
}

// Neither output may be one of the inputs.
void checkRenderOutputs(const RenderRequest& r) {
    std::vector<std::string> inputs = {r.inPath};
    if (!r.settingsPath.empty()) inputs.push_back(r.settingsPath);
    inputs.insert(inputs.end(), r.inputFiles.begin(), r.inputFiles.end());
    if (!r.pluginPath.empty()) inputs.push_back(r.pluginPath);
    checkOutput(r.outPath, inputs, "the output");
    if (r.savePath.empty()) return;
    std::vector<std::string> others = {r.inPath, r.outPath};
    others.insert(others.end(), r.inputFiles.begin(), r.inputFiles.end());
    if (!r.pluginPath.empty()) others.push_back(r.pluginPath);
    checkOutput(r.savePath, others, "the saved block");
}

// The DLL's bytes asked for: through the plug-in, or the tool's render of the DLL's sets.
const char* dllOption(const RenderRequest& r) {
    return !r.pluginPath.empty() ? "--plugin" : r.hostSets ? "--host-sets" : nullptr;
}

// The input up to its audio, routed: what the DLL's buffers cannot carry goes
// through the float frames. Its length is checked before any work; a stream of
// unknown length is read to its end first where the layout needs it.
OpenedClip openRenderInput(const RenderRequest& r) {
    OpenedClip clip = openClip(r.inPath, r.monoPassthrough);
    const WavFormat& in = clip.header.format;
    // Both channels of a mono clip are the clip (its stereo twin's), so --input
    // both takes it as left does; a right channel it has none.
    if (r.layout && in.channels == 1 && r.edits.inputChannel && *r.edits.inputChannel == 1)
        usage("--input right: " + r.inPath +
              " is mono, its one channel is the source (--input chooses between a stereo clip's channels)");
    bool floatFrames = false;
    failOn(routeToStream(r.inPath, in, r.network, dllOption(r), clip.widen, floatFrames));
    if (floatFrames) clip.throughFloatFrames();
    if (r.edits.any() || (!r.pluginPath.empty() && !floatFrames)) clip.needLength(r.inPath);
    else clip.checkLength(r.inPath);
    return clip;
}

// The block the render starts from: a new one or the saved one, with the
// setting options' OK. A stored block keeps the layout of the clip it was
// made for: a clip of another length is warned of.
std::vector<uint8_t> startingBlock(const RenderRequest& r, const OpenedClip& clip) {
    std::vector<uint8_t> block = editedBlock(r.settingsPath, r.edits, clip.clipFormat());
    if (!r.edits.any() && !r.settingsPath.empty() && clip.header.lengthKnown) {
        const int64_t frames = int64_t(clip.hostBytes(clip.header.dataBytes) / uint64_t(clip.hostFrameBytes()));
        const std::string fit = pathLengthNote(block.data(), frames, int32_t(clip.header.format.sampleRateHz));
        if (!fit.empty()) warnAlways(Warning::pathLength, r.settingsPath + ": " + fit);
    }
    return block;
}

// What will pass through unencoded, said even under --quiet.
void warnUnencoded(const RenderRequest& r, const OpenedClip& clip, const uint8_t* block) {
    if (r.layout && get(block, block::bypass) != 0 && !r.edits.bypass)
        warnAlways(Warning::bypassOn, r.settingsPath + ": the block's bypass is on: the audio passes through to FL and FR, nothing is panned");
    if (clip.floatFrames || r.layout) {
        if (r.layout && clip.header.format.bitsPerSample == 8 && clip.header.format.channels == 2 &&
            get(block, block::inputChannel) != 0)
            warnAlways(Warning::inputChoiceIgnored, "an 8-bit clip is always panned from its left channel, as it is encoded; the input choice " +
                       std::string(get(block, block::inputChannel) == 1 ? "right" : "both") + " is ignored");
        return;
    }
    const bool mono = clip.header.format.channels == 1;
    const int16_t input = get(block, block::inputChannel);
    const bool bypassed = get(block, block::bypass) != 0;
    if (clip.header.format.bitsPerSample != 16 && input != 0 && !bypassed && !(mono && !clip.widen))
        warnAlways(Warning::inputChoiceIgnored, "an 8-bit clip is always encoded from its left channel; the input choice " +
                   std::string(input == 1 ? "right" : "both") + " is ignored");
    const std::string rateNote = hostRateNote(int32_t(clip.header.format.sampleRateHz));
    if (!rateNote.empty() && !bypassed && !(mono && !clip.widen)) warnAlways(Warning::hostRate, r.inPath + ": " + rateNote);
    if (bypassed && !r.edits.bypass)
        warnAlways(Warning::bypassOn, r.settingsPath + ": the block's bypass is on: the audio passes through, nothing is encoded");
    if (mono && !clip.widen)
        warnAlways(Warning::monoPassthrough, r.inPath + ": a mono clip passes through unchanged (--mono-passthrough): nothing is encoded");
}

// The stream from the clip to `out`, in host buffers or, with `frames`, in float frames.
StreamJob renderJob(const RenderRequest& r, OpenedClip& clip, FloatFrameRender* frames, DiscreteFrameRender* discrete,
                    OutputFile& out) {
    const WavFormat& in = clip.header.format;
    StreamJob job;
    job.input = clip.source.get();
    job.lengthKnown = clip.header.lengthKnown;
    job.inputBytes = clip.header.dataBytes;
    job.inputSampleBytes = in.bitsPerSample == 16 ? 2 : 1;
    job.monoToStereo = clip.widen;
    job.clipFrameBytes = clip.hostFrameBytes();
    job.bufferBytes = r.bufferBytes;
    job.output = &out;
    job.outputFormat.channels = uint16_t((clip.flags & kFormatStereo) ? 2 : 1);
    job.outputFormat.bitsPerSample = in.bitsPerSample;
    job.outputFormat.sampleRateHz = in.sampleRateHz;
    if (discrete) {
        job.renderFrames = [discrete](const uint8_t* source, uint32_t count, uint8_t* dest) {
            discrete->render(source, count, dest);
        };
        job.monoToStereo = false;  // the frames take a mono clip's one channel as the source
        job.framesPerCall = DiscreteFrameRender::kFramesPerCall;
        job.maxFrames = kClipBytesLimit / uint64_t(clip.hostFrameBytes());  // the clip the Lt/Rt render would take
        job.inputFrameBytes = discrete->inputFrameBytes();
        job.outputFrameBytes = discrete->outputFrameBytes();
        job.outputFormat = discrete->outputFormat();
        return job;
    }
    if (!frames) return job;
    job.renderFrames = [frames](const uint8_t* source, uint32_t count, uint8_t* dest) {
        frames->render(source, count, dest);
    };
    job.framesPerCall = FloatFrameRender::kFramesPerCall;
    job.maxFrames = kClipBytesLimit / 4;  // as many as a 16-bit stereo clip holds
    job.inputFrameBytes = frames->inputFrameBytes();
    job.outputFrameBytes = frames->outputFrameBytes();
    job.outputFormat = frames->outputFormat();
    return job;
}

// A stereo clip is encoded from one channel unless the input choice is both:
// the frames are watched for the other channel holding different sound. Its
// difference from the encoded channel is summed over the clip, so that two
// channels made from one signal and dithered apart (a difference far under
// the signal) are not taken for two sounds.
constexpr double kAudibleDifferenceDb = -60.0;  // the difference's energy under the encoded channel's

struct ChannelWatch {
    int16_t taken = 0;      // the channel encoded (an 8-bit clip: always the left)
    bool oneOfTwo = false;  // a stereo clip, encoded from one channel
    SampleKind kind = SampleKind::pcm16;
    double signalEnergy = 0, differenceEnergy = 0;
    std::vector<float> scratch;

    void watch(const uint8_t* frames, size_t count) {
        scratch.resize(2 * count);
        samplesToFloats(kind, frames, 2 * count, scratch.data());
        for (size_t i = 0; i < count; ++i) {
            const double signal = scratch[2 * i + size_t(taken)], other = scratch[2 * i + 1 - size_t(taken)];
            signalEnergy += signal * signal;
            differenceEnergy += (other - signal) * (other - signal);
        }
    }
    // The difference's level under the encoded channel's, in dB (+inf: that one is silent).
    double differenceDb() const {
        if (differenceEnergy == 0) return -INFINITY;
        return signalEnergy == 0 ? INFINITY : 10.0 * std::log10(differenceEnergy / signalEnergy);
    }
    bool audible() const { return differenceDb() > kAudibleDifferenceDb; }
};

ChannelWatch channelWatch(const OpenedClip& clip, const uint8_t* block) {
    ChannelWatch w;
    const bool eightBit = !clip.floatFrames && clip.header.format.bitsPerSample != 16;
    w.taken = eightBit ? 0 : get(block, block::inputChannel);
    w.oneOfTwo = clip.header.format.channels == 2 && w.taken != 2 && get(block, block::bypass) == 0;
    w.kind = checkedSampleKind(clip.header.format);
    return w;
}

// The job's render, its input frames watched (the render runs on one thread,
// and the job is done when runStream returns).
void watchChannels(StreamJob& job, ChannelWatch& watch) {
    if (job.renderFrames) {
        job.renderFrames = [inner = job.renderFrames, &watch](const uint8_t* source, uint32_t count, uint8_t* dest) {
            watch.watch(source, count);
            inner(source, count, dest);
        };
    } else if (job.execute) {
        const size_t frameBytes = size_t(job.clipFrameBytes);
        job.execute = [inner = job.execute, frameBytes, &watch](const uint8_t* source, uint8_t* dest,
                                                                int32_t offsetBytes, int32_t lengthBytes) {
            watch.watch(source, size_t(lengthBytes) / frameBytes);
            inner(source, dest, offsetBytes, lengthBytes);
        };
    }
}

// The stream run through the linked core, the float frames or the loaded DLL,
// the block left as the render leaves it.
StreamResult runRenderStream(const RenderRequest& r, StreamJob& job, std::vector<uint8_t>& block,
                             const ClipFormat& format, FloatFrameRender* frames, DiscreteFrameRender* discrete,
                             ChannelWatch& watch) {
    const int32_t rate = format.sampleRateHz;
    StreamResult result;
    if (r.pluginPath.empty()) {
        uint64_t clipped = 0;
        if (!frames && !discrete)
            job.execute = executeThroughCore(block.data(), format.clipLengthBytes, format.formatFlags, rate, &clipped);
        if (watch.oneOfTwo) watchChannels(job, watch);
        result = runStream(job);
        result.clippedSamples = clipped;
        if (frames) block.assign(frames->block(), frames->block() + kSettingsBlockBytes);
        if (discrete) block.assign(discrete->block(), discrete->block() + kSettingsBlockBytes);
        return result;
    }
#ifdef _WIN32
    PluginRender plugin;
    std::string error;
    if (!plugin.open(r.pluginPath, block, format.clipLengthBytes, format.formatFlags, rate, error))
        fail(kExitFailure, error);  // the host's message names the library
    job.execute = plugin.execute();
    if (watch.oneOfTwo) watchChannels(job, watch);
    result = runStream(job);
    plugin.finish(block);
#endif
    return result;
}

// A failed stream ends the command, naming the file at fault.
void failOnStream(const RenderRequest& r, const OpenedClip& clip, const StreamResult& result) {
    const uint64_t pastLimit = r.layout           ? (result.frames + 1) * uint64_t(clip.hostFrameBytes())
                               : clip.floatFrames ? (result.frames + 1) * 4
                                                  : result.clipBytes + 1;
    if (result.failure == StreamFailure::tooLong)
        fail(kExitFailure, limitMessage(r.inPath, pastLimit,
                                        clip.hostFrameBytes(), clip.header.format.sampleRateHz) +
                               " (and more follows)");
    if (result.failure != StreamFailure::none)
        fail(kExitFailure, (result.failure == StreamFailure::output ? r.outPath : r.inPath) + ": " + result.error);
}

// The saved block, then the audio, put in place.
void commitRenderOutputs(const RenderRequest& r, const std::vector<uint8_t>& block, OutputFile& saved, OutputFile& out) {
    std::string error;
    if (!r.savePath.empty() && (!saved.write(block.data(), block.size(), error) || !saved.commit(error)))
        fail(kExitFailure, r.savePath + ": cannot write: " + error);
    if (!out.commit(error)) fail(kExitFailure, r.outPath + ": cannot write: " + error);
}

// The summary of a render through the float frames, whose output is always a
// stereo pair (a mono clip's one channel taken as both).
void summariseFloatFrames(std::FILE* said, const RenderRequest& r, const OpenedClip& clip,
                          const FloatFrameRender& frames, const StreamResult& result, const std::string& channelText) {
    std::fprintf(said, "wrote %s: %s, through the float frames, %s network%s\n", r.outPath.c_str(),
                 describeFrames(frames.outputFormat(), result.frames).c_str(),
                 r.network == PhaseNetwork::wideband ? "wideband" : "classic", channelText.c_str());
    if (clip.header.format.channels == 1) std::fprintf(said, "  %s\n", kMonoEncodedNote);
}

// The summary of a render to a discrete layout.
void summariseDiscrete(std::FILE* said, const RenderRequest& r, const OpenedClip& clip, const StreamResult& result,
                       const ChannelWatch& watch) {
    std::fprintf(said, "wrote %s: %s, the source panned to the speakers%s", r.outPath.c_str(),
                 describeDiscrete(clip.header.format, *r.layout, result.frames).c_str(),
                 !watch.oneOfTwo ? "" : watch.taken == 0 ? ", from the left channel" : ", from the right channel");
    if (r.send.lfe) std::fprintf(said, ", LFE send %+.1f dB below 120 Hz", r.send.lfeSendDb);
    std::fprintf(said, "\n");
}

// The summary of a render in host buffers.
void summariseHostBuffers(std::FILE* said, const RenderRequest& r, const OpenedClip& clip, const StreamResult& result,
                          const std::string& channelText) {
    const WavFormat& in = clip.header.format;
    const uint64_t frames = result.clipBytes / uint64_t(clip.hostFrameBytes());
    const std::string clipText = format("%.3f s of %d-bit %s at %u Hz", double(frames) / in.sampleRateHz,
                                        in.bitsPerSample, (clip.flags & kFormatStereo) ? "stereo" : "mono",
                                        in.sampleRateHz);
    std::fprintf(said, "wrote %s: %s, in buffers of %d bytes%s%s\n", r.outPath.c_str(), clipText.c_str(),
                 hostBufferBytes(r.bufferBytes, clip.hostFrameBytes()),
                 r.pluginPath.empty() ? "" : (" through " + r.pluginPath).c_str(), channelText.c_str());
    if (clip.widen) std::fprintf(said, "  %s\n", kMonoEncodedNote);
}

// Samples beyond full scale, from whichever road the render took (the DLL's are not counted).
void warnRenderOverloads(const RenderRequest& r, const OpenedClip& clip, const FloatFrameRender* frames,
                         const DiscreteFrameRender* discrete, const StreamResult& result) {
    if (discrete)
        warnFullScale(r.outPath, discrete->overloads(), 0, clip.header.format.kind == WavSampleType::floating);
    else if (frames)
        warnFullScale(r.outPath, frames->clippedSamples(), frames->peak(),
                      frames->outputFormat().kind == WavSampleType::floating);
    else if (r.pluginPath.empty())
        warnFullScale(r.outPath, result.clippedSamples, 0, false);
}

// The warning about the channel left out, and the summary (on stderr when the audio is on stdout).
void reportRender(const RenderRequest& r, const OpenedClip& clip, const FloatFrameRender* frames,
                  const DiscreteFrameRender* discrete, const StreamResult& result, const ChannelWatch& watch) {
    const bool sixteen = clip.floatFrames || clip.header.format.bitsPerSample == 16;
    if (watch.oneOfTwo && watch.audible()) {
        const char* taken = watch.taken == 0 ? "left" : "right";
        const double db = watch.differenceDb();
        const std::string by = std::isinf(db) ? format(" (the %s is silent)", taken)
                                              : format(" (their difference %+.1f dB against the %s's level)", db, taken);
        warnAlways(Warning::channelNotEncoded, r.inPath + ": the " + (watch.taken == 0 ? "right" : "left") +
                                                   " channel differs from the " + taken + by + " and is not encoded; " +
                                                   (sixteen ? "--input both mixes them"
                                                            : "an 8-bit clip is encoded from its left channel only"));
    }
    warnRenderOverloads(r, clip, frames, discrete, result);
    if (quiet()) return;
    const std::string channelText =
        !watch.oneOfTwo ? "" : watch.taken == 0 ? ", the left channel encoded" : ", the right channel encoded";
    std::FILE* said = summaryStream(r.outPath);
    if (discrete) summariseDiscrete(said, r, clip, result, watch);
    else if (frames) summariseFloatFrames(said, r, clip, *frames, result, channelText);
    else summariseHostBuffers(said, r, clip, result, channelText);
    if (!r.savePath.empty()) std::fprintf(said, "wrote %s: the settings block after the render\n", r.savePath.c_str());
}

// The render for the JSON summary.
void summariseRender(const RenderRequest& r, const OpenedClip& clip, const StreamJob& job, const StreamResult& result,
                     uint64_t clipped, const uint8_t* block, RunSummary& s) {
    const WavFormat& in = clip.header.format;
    const WavFormat& out = job.outputFormat;
    const bool passThrough = get(block, block::bypass) != 0 || (in.channels == 1 && !clip.widen);
    s.command = "render";
    SampleKind inKind = SampleKind::pcm16, outKind = SampleKind::pcm16;
    sampleKindOf(in, inKind);
    sampleKindOf(out, outKind);
    s.input = {r.inPath, in.channels, in.sampleRateHz, sampleKindName(inKind), in.channels == 1 ? "mono" : "stereo",
               in.channels == 1 ? "FC" : "FL FR"};
    const std::string outLayout = r.layout ? layoutOfSpeakers(r.layout->speakers)->name : out.channels == 1 ? "mono" : passThrough ? "stereo" : "Lt/Rt";
    s.output = {r.outPath, out.channels, out.sampleRateHz, sampleKindName(outKind), outLayout,
                out.channelMask ? maskSpeakers(out.channelMask) : out.channels == 1 ? "FC" : passThrough ? "FL FR" : "Lt Rt"};
    s.frames = out.channels ? result.clipBytes / (uint64_t(out.channels) * uint64_t(sampleBytes(outKind))) : 0;
    if (r.layout || clip.floatFrames) s.frames = result.frames;
    s.clippedSamples = clipped;
    s.setting("road", !r.pluginPath.empty() ? "plug-in" : r.layout ? "speakers" : clip.floatFrames ? "float frames"
                                                                                      : "host buffers");
    s.setting("encoder", get(block, block::encoderMode) == 1 ? "simple" : "full");
    s.setting("network", r.network == PhaseNetwork::wideband ? "wideband" : "classic");
    s.setting("bufferBytes", double(hostBufferBytes(r.bufferBytes, clip.hostFrameBytes())));
    s.setting("bypass", get(block, block::bypass) != 0 ? "on" : "off");
    const int16_t input = get(block, block::inputChannel);
    s.setting("input", input == 1 ? "right" : input == 2 ? "both" : "left");
    if (!r.settingsPath.empty()) s.setting("settings", r.settingsPath);
    if (r.send.lfe) s.setting("lfeSendDb", r.send.lfeSendDb);
}

// Whether the clip is long enough for a progress bar.
bool longClip(const OpenedClip& clip) {
    const uint64_t frames = clip.hostBytes(clip.header.dataBytes) / uint64_t(clip.hostFrameBytes());
    return longWork(clip.header.lengthKnown, frames, clip.header.format.sampleRateHz);
}

}  // namespace

int runRender(const CommandLine& line) {
    const RenderRequest r = renderRequest(line);
    checkRenderOutputs(r);
    OpenedClip clip = openRenderInput(r);
    const ClipFormat format = clip.clipFormat();
    std::vector<uint8_t> block = startingBlock(r, clip);
    std::unique_ptr<FloatFrameRender> frames;
    std::unique_ptr<DiscreteFrameRender> discrete;
    if (r.layout) {
        // The walk of the Lt/Rt render's own execute calls: the float frames' or the DLL's.
        discrete = std::make_unique<DiscreteFrameRender>(clip.header.format, block.data(), clip.flags, r.bufferBytes,
                                                         *r.layout, r.send);
        failOnInput(discrete->problem().empty() ? "" : r.inPath + ": " + discrete->problem());
    } else if (clip.floatFrames) {
        frames = std::make_unique<FloatFrameRender>(r.inPath, clip.header.format, block.data(), r.bufferBytes, r.network);
        failOnInput(frames->problem());
    }
    warnUnencoded(r, clip, block.data());

    OutputFile out, saved;
    std::string error;
    if (!out.open(r.outPath, true, error)) fail(kExitFailure, r.outPath + ": cannot write: " + error);
    if (!r.savePath.empty() && !saved.open(r.savePath, false, error))
        fail(kExitFailure, r.savePath + ": cannot write: " + error);
    StreamJob job = renderJob(r, clip, frames.get(), discrete.get(), out);
    OutputMeter meter;
    if (r.summary.meter()) meter.attach(job);
    ChannelWatch watch = channelWatch(clip, block.data());
    StreamResult result;
    {
        ProgressBar bar("rendering", longClip(clip));
        job.progress = bar.callback();
        result = runRenderStream(r, job, block, format, frames.get(), discrete.get(), watch);
    }
    failOnStream(r, clip, result);
    commitRenderOutputs(r, block, saved, out);
    reportRender(r, clip, frames.get(), discrete.get(), result, watch);
    RunSummary summary;
    const uint64_t clipped = frames ? frames->clippedSamples() : discrete ? discrete->overloads() : result.clippedSamples;
    summariseRender(r, clip, job, result, clipped, block.data(), summary);
    meter.fill(summary, summary.output.layout == "Lt/Rt" ? "Lt/Rt" : summary.output.layout + " (" + summary.output.speakers + ")");
    return finishSummary(r.summary, summary);
}

}  // namespace corv
