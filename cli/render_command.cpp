// `corvantine render`: a clip through the encoder along the block's path, in
// host-sized buffers, one execute call per buffer, streamed from the input to
// the output in constant memory.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/commands.h"
#include "cli/plugin_render.h"
#include "cli/setting_options.h"
#include "core/host_record.h"
#include "core/settings_block.h"
#include "engine/high_rate_sets.h"
#include "engine/sample_io.h"
#include "files/file_io.h"
#include "files/output_file.h"
#include "pipeline/stream_clip.h"
#include "pipeline/stream_pipeline.h"
#include "wav/wav_file.h"

namespace corv {

namespace {

constexpr int32_t kProgressMinSeconds = 20;  // shorter clips render too fast to watch

// True when a frame of `count` frames of `frameBytes` (two channels of equal
// width) holds different samples in its two channels.
bool framesDiffer(const uint8_t* frames, size_t count, size_t frameBytes) {
    const size_t half = frameBytes / 2;
    for (size_t i = 0; i < count; ++i, frames += frameBytes)
        if (std::memcmp(frames, frames + half, half) != 0) return true;
    return false;
}

// The job's render, watching its input frames: `differs` is set once a frame's
// two channels differ (the render runs on one thread, and the job is done when
// runStream returns).
void watchChannels(StreamJob& job, bool& differs) {
    if (job.renderFrames) {
        const size_t frameBytes = size_t(job.inputFrameBytes);
        job.renderFrames = [inner = job.renderFrames, frameBytes, &differs](const uint8_t* source, uint32_t count,
                                                                            uint8_t* dest) {
            if (!differs) differs = framesDiffer(source, count, frameBytes);
            inner(source, count, dest);
        };
    } else if (job.execute) {
        const size_t frameBytes = size_t(job.clipFrameBytes);
        job.execute = [inner = job.execute, frameBytes, &differs](const uint8_t* source, uint8_t* dest,
                                                                  int32_t offsetBytes, int32_t lengthBytes) {
            if (!differs) differs = framesDiffer(source, size_t(lengthBytes) / frameBytes, frameBytes);
            inner(source, dest, offsetBytes, lengthBytes);
        };
    }
}

class ProgressBar {
public:
    ProgressBar(bool shown) : shown_(shown) {}
    ~ProgressBar() {
        if (drawn_) std::fprintf(stderr, "\r%60s\r", "");
    }
    RenderProgress callback() {
        if (!shown_) return {};
        return [this](int64_t done, int64_t total) {
            if (total <= 0) return;
            const int percent = int(done * 100 / total);
            if (percent == last_) return;
            last_ = percent;
            drawn_ = true;
            const int filled = percent * 40 / 100;
            std::fprintf(stderr, "\rrendering [%.*s%.*s] %3d%%", filled, "########################################",
                         40 - filled, "........................................", percent);
            std::fflush(stderr);
        };
    }

private:
    bool shown_;
    bool drawn_ = false;
    int last_ = -1;
};

std::string hoursMinutes(double seconds) {
    char text[64];
    const long total = long(seconds);
    std::snprintf(text, sizeof text, "%ld h %02ld min", total / 3600, (total / 60) % 60);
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
    c.file = inPath == "-" ? stdin : std::fopen(inPath.c_str(), "rb");
    if (!c.file) fail(kExitFailure, inPath + ": " + std::strerror(errno));
    c.source = std::make_unique<FileSource>(c.file);
    std::string problem = readWavHeader(*c.source, c.header);
    if (problem.empty()) problem = clipRefusal(c.header.format);
    if (!problem.empty()) fail(kExitFailure, inPath + ": " + problem);
    const WavFormat& in = c.header.format;
    c.widen = in.channels == 1 && !monoPassthrough;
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
    if (floatFrames) return header.format.frameBytes() ? dataBytes / header.format.frameBytes() * 4 : 0;
    return clipBytesFor(dataBytes, widen, header.format.bitsPerSample / 8u);
}

int32_t OpenedClip::hostFrameBytes() const { return frameBytes(flags); }

ClipFormat clipFormatOf(const std::string& path, bool monoPassthrough) {
    OpenedClip c = openClip(path, monoPassthrough);
    c.needLength(path);
    return c.clipFormat();
}

int runRender(const CommandLine& line) {
    std::vector<std::string> inputFiles;
    const SettingEdits edits = settingEdits(line, inputFiles);
    const std::vector<std::string>& positional = line.positional;
    const std::string settingsPath = line.text(OptionId::settings), savePath = line.text(OptionId::saveSettings),
                      pluginPath = line.text(OptionId::plugin);
    const int32_t bufferBytes = int32_t(line.number(OptionId::bufferBytes, kDefaultBufferBytes));
    const bool monoPassthrough = line.has(OptionId::monoPassthrough), hostSets = line.has(OptionId::hostSets);
    const PhaseNetwork network = networkOf(line);
    if (positional.size() != 2) usage("render needs IN.wav and OUT.wav");
    const std::string& inPath = positional[0];
    const std::string& outPath = positional[1];
#ifndef _WIN32
    if (!pluginPath.empty()) usage("--plugin needs the Windows build of the tool (run it under Wine)");
#endif
    if (savePath == "-") usage("--save-settings needs a file, not standard output");

    std::vector<std::string> inputs = {inPath};
    if (!settingsPath.empty()) inputs.push_back(settingsPath);
    inputs.insert(inputs.end(), inputFiles.begin(), inputFiles.end());
    if (!pluginPath.empty()) inputs.push_back(pluginPath);
    checkOutput(outPath, inputs, "the output");
    if (!savePath.empty()) {
        std::vector<std::string> others = {inPath, outPath};
        others.insert(others.end(), inputFiles.begin(), inputFiles.end());
        if (!pluginPath.empty()) others.push_back(pluginPath);
        checkOutput(savePath, others, "the saved block");
    }

    // The input, up to its audio. Its length is checked before any work; a
    // stream of unknown length is read to its end first where the layout needs it.
    OpenedClip clip = openClip(inPath, monoPassthrough);
    // The DLL's bytes asked for: through the plug-in, or the tool's render of the DLL's sets.
    const char* const dllOption = !pluginPath.empty() ? "--plugin" : hostSets ? "--host-sets" : nullptr;
    HighRateSet highRate;
    const bool highRateStereo = !dllOption && clip.header.format.channels == 2 &&
                                highRateSetFor(int32_t(clip.header.format.sampleRateHz), highRate);
    // What the DLL's buffers cannot carry goes through the float frames.
    bool floatFrames = false;
    if (!pluginRenders(clip.header.format) || network == PhaseNetwork::wideband || highRateStereo)
        failOn(routeToStream(inPath, clip.header.format, network, dllOption, floatFrames));
    if (floatFrames) clip.throughFloatFrames();
    if (edits.any() || (!pluginPath.empty() && !floatFrames)) clip.needLength(inPath);
    else clip.checkLength(inPath);
    const WavHeader& header = clip.header;
    const WavFormat& in = header.format;
    const bool mono = in.channels == 1;
    const bool widen = clip.widen;
    const bool sixteen = in.bitsPerSample == 16;
    const int16_t flags = clip.flags;
    const int32_t clipFrameBytes = clip.hostFrameBytes();
    const uint32_t rate = in.sampleRateHz;
    const uint64_t clipBytes = clip.hostBytes(header.dataBytes);

    const ClipFormat format = clip.clipFormat();
    std::vector<uint8_t> block;
    if (settingsPath.empty()) {
        block = newSettingsBlock(format.formatFlags);
    } else {
        block = readBlock(settingsPath);
        if (edits.any()) runSetup(block.data(), format.formatFlags);  // the editor opens through setup
    }
    if (edits.any()) commitAndReport(block.data(), edits, format);
    else if (!settingsPath.empty() && header.lengthKnown) {
        // A stored block keeps the layout of the clip it was made for.
        const std::string fit = pathLengthNote(block.data(), int64_t(clipBytes / uint64_t(clipFrameBytes)), int32_t(rate));
        if (!fit.empty()) warnAlways(settingsPath + ": " + fit);
    }
    std::unique_ptr<FloatFrameRender> frameRender;
    if (floatFrames) {
        frameRender = std::make_unique<FloatFrameRender>(inPath, in, block.data(), bufferBytes, network);
        failOnInput(frameRender->problem());
    }
    const bool bypassed = !floatFrames && get(block.data(), block::bypass) != 0;
    if (!floatFrames && !sixteen && get(block.data(), block::inputChannel) != 0 && !bypassed && !(mono && !widen))
        warnAlways("an 8-bit clip is always encoded from its left channel; the input choice " +
                   std::string(get(block.data(), block::inputChannel) == 1 ? "right" : "both") + " is ignored");
    if (bypassed && !edits.bypass)
        warnAlways(settingsPath + ": the block's bypass is on: the audio passes through, nothing is encoded");
    if (!floatFrames && mono && !widen) warnAlways(inPath + ": a mono clip passes through unchanged (--mono-passthrough): nothing is encoded");

    OutputFile out;
    std::string error;
    if (!out.open(outPath, true, error)) fail(kExitFailure, outPath + ": cannot write: " + error);
    OutputFile saved;
    if (!savePath.empty() && !saved.open(savePath, false, error)) fail(kExitFailure, savePath + ": cannot write: " + error);

    StreamJob job;
    job.input = clip.source.get();
    job.lengthKnown = header.lengthKnown;
    job.inputBytes = header.dataBytes;
    job.inputSampleBytes = sixteen ? 2 : 1;
    job.monoToStereo = widen;
    job.clipFrameBytes = clipFrameBytes;
    job.bufferBytes = bufferBytes;
    job.output = &out;
    job.outputFormat = WavFormat{};
    job.outputFormat.channels = uint16_t((flags & kFormatStereo) ? 2 : 1);
    job.outputFormat.bitsPerSample = in.bitsPerSample;
    job.outputFormat.sampleRateHz = rate;
    if (frameRender) {
        job.renderFrames = [&](const uint8_t* source, uint32_t count, uint8_t* dest) {
            frameRender->render(source, count, dest);
        };
        job.framesPerCall = FloatFrameRender::kFramesPerCall;
        job.maxFrames = kClipBytesLimit / 4;  // as many as a 16-bit stereo clip holds
        job.inputFrameBytes = frameRender->inputFrameBytes();
        job.outputFrameBytes = frameRender->outputFrameBytes();
        job.outputFormat = frameRender->outputFormat();
    }
    // A stereo clip is encoded from one channel unless the input choice is both:
    // the frames are watched for the other channel holding different sound.
    const int16_t chosen = get(block.data(), block::inputChannel);
    const int16_t taken = !floatFrames && !sixteen ? 0 : chosen;  // 8-bit: always the left
    const bool oneOfTwo = in.channels == 2 && taken != 2 && get(block.data(), block::bypass) == 0;
    bool channelsDiffer = false;
    const bool longClip = !header.lengthKnown ||
                          clipBytes / uint64_t(clipFrameBytes) >= uint64_t(kProgressMinSeconds) * rate;
    StreamResult result;
    resetClippedSampleCount();
    {
        ProgressBar bar(!quiet() && longClip && isTerminal(stderr));
        job.progress = bar.callback();
        if (pluginPath.empty()) {
            if (!frameRender) job.execute = executeThroughCore(block.data(), format.clipLengthBytes, flags, int32_t(rate));
            if (oneOfTwo) watchChannels(job, channelsDiffer);
            result = runStream(job);
            if (frameRender) block.assign(frameRender->block(), frameRender->block() + kSettingsBlockBytes);
        } else {
#ifdef _WIN32
            PluginRender plugin;
            if (!plugin.open(pluginPath, block, format.clipLengthBytes, flags, int32_t(rate), error))
                fail(kExitFailure, error);  // the host's message names the library
            job.execute = plugin.execute();
            if (oneOfTwo) watchChannels(job, channelsDiffer);
            result = runStream(job);
            plugin.finish(block);
#endif
        }
    }
    if (result.failure == StreamFailure::tooLong)
        fail(kExitFailure, limitMessage(inPath, floatFrames ? (result.frames + 1) * 4 : result.clipBytes + 1, clipFrameBytes, rate) +
                               " (and more follows)");
    if (result.failure != StreamFailure::none)
        fail(kExitFailure, (result.failure == StreamFailure::output ? outPath : inPath) + ": " + result.error);
    if (!savePath.empty() && !saved.write(block.data(), block.size(), error))
        fail(kExitFailure, savePath + ": cannot write: " + error);
    if (!savePath.empty() && !saved.commit(error)) fail(kExitFailure, savePath + ": cannot write: " + error);
    if (!out.commit(error)) fail(kExitFailure, outPath + ": cannot write: " + error);
    if (channelsDiffer)
        warnAlways(inPath + ": the " + (taken == 0 ? "right" : "left") + " channel differs and is not encoded; " +
                   (floatFrames || sixteen ? "--input both mixes them" : "an 8-bit clip is encoded from its left channel only"));
    const std::string channelText = !oneOfTwo ? "" : taken == 0 ? ", the left channel encoded" : ", the right channel encoded";

    // With the audio on standard output the summary goes to stderr.
    std::FILE* said = summaryStream(outPath);
    if (!quiet() && floatFrames) {
        std::fprintf(said, "wrote %s: %s, through the float frames, %s network%s\n", outPath.c_str(),
                     describeFrames(in, result.frames).c_str(), network == PhaseNetwork::wideband ? "wideband" : "classic",
                     channelText.c_str());
        const uint64_t clipped = frameRender->clippedSamples();
        if (clipped && frameRender->outputFormat().kind == WavSampleType::floating)
            std::fprintf(said, "  %llu samples beyond full scale (peak %+.1f dBFS), kept in the float output\n",
                         (unsigned long long)clipped, 20.0 * std::log10(double(frameRender->peak())));
        else if (clipped)
            std::fprintf(said, "  %llu samples clipped at full scale\n", (unsigned long long)clipped);
        if (!savePath.empty()) std::fprintf(said, "wrote %s: the settings block after the render\n", savePath.c_str());
    } else if (!quiet()) {
        const uint64_t frames = result.clipBytes / uint64_t(clipFrameBytes);
        char text[200];
        std::snprintf(text, sizeof text, "%.3f s of %d-bit %s at %u Hz", double(frames) / rate, in.bitsPerSample,
                      (flags & kFormatStereo) ? "stereo" : "mono", rate);
        std::fprintf(said, "wrote %s: %s, in buffers of %d bytes%s%s\n", outPath.c_str(), text,
                     hostBufferBytes(bufferBytes, clipFrameBytes),
                     pluginPath.empty() ? "" : (" through " + pluginPath).c_str(), channelText.c_str());
        if (widen)
            std::fprintf(said, "  the mono clip was encoded as the two equal channels of a stereo clip: Lt/Rt out\n");
        if (pluginPath.empty()) {
            const uint64_t clipped = clippedSampleCount();
            if (clipped) std::fprintf(said, "  %llu samples clipped at full scale\n", (unsigned long long)clipped);
        }
        if (!savePath.empty()) std::fprintf(said, "wrote %s: the settings block after the render\n", savePath.c_str());
    }
    return 0;
}

}  // namespace corv
