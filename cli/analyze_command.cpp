#include "analysis/analysis_svg.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "authoring/json_writer.h"
#include "authoring/text_format.h"
#include "cli/commands.h"
#include "core/clip_format.h"
#include "core/settings_block.h"
#include "files/file_io.h"
#include "pipeline/stream_clip.h"
#include "pipeline/stream_pipeline.h"
#include "wav/sample_frames.h"
#include "wav/wav_input.h"

namespace corv {

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = p * double(v.size() - 1);
    const size_t lo = size_t(at);
    const size_t hi = lo + 1 < v.size() ? lo + 1 : lo;
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

// What the command line asks for.
struct AnalyzeRequest {
    std::string inPath, settingsPath, svgPath;
    bool json = false;
    int32_t bufferBytes = kDefaultBufferBytes;
    PhaseNetwork network = PhaseNetwork::classic;
};

AnalyzeRequest analyzeRequest(const CommandLine& line) {
    AnalyzeRequest r;
    r.settingsPath = line.text(OptionId::settings);
    r.svgPath = line.text(OptionId::svg);
    r.json = line.has(OptionId::json);
    r.bufferBytes = int32_t(line.number(OptionId::bufferBytes, kDefaultBufferBytes));
    r.network = networkOf(line);
    needPositional(line.positional, 1, "analyze needs one LTRT.wav");
    r.inPath = line.positional[0];
    refuseSvgBesideJson(r.svgPath, r.json);
    if (!r.svgPath.empty()) {
        std::vector<std::string> inputs = {r.inPath};
        if (!r.settingsPath.empty()) inputs.push_back(r.settingsPath);
        checkOutput(r.svgPath, inputs, "the picture");
    }
    return r;
}

// The block the file was rendered with, if given.
std::vector<uint8_t> renderedBlock(const std::string& settingsPath) {
    if (settingsPath.empty()) return {};
    std::vector<uint8_t> block = readBlock(settingsPath);
    if (get(block.data(), block::bypass) != 0)
        warnAlways(Warning::bypassOn, settingsPath + " has bypass on: a render with it passes the clip through unencoded");
    return block;
}

// The samples as the decoder would hear them, full scale 1.0, read buffer by
// buffer up to the data chunk's end (or the stream's), into the windows'
// meter. Returns the frames read.
int64_t meterInput(const std::string& inPath, EncodeInput& input, WindowMeter& meter) {
    constexpr int32_t kPiece = 4096;
    const size_t frameBytes = input.pairFrameBytes();
    std::vector<uint8_t> raw(kPiece * frameBytes);
    std::vector<float> pair(2 * kPiece), lt(kPiece), rt(kPiece);
    uint64_t left = input.header.lengthKnown ? input.header.dataBytes / frameBytes : UINT64_MAX;
    int64_t frames = 0;
    const bool known = input.header.lengthKnown;
    ProgressBar bar("analyzing", longWork(known, known ? left : 0, uint32_t(input.rateHz)));
    while (left > 0) {
        const size_t want = size_t(std::min<uint64_t>(kPiece, left));
        const size_t got = input.source->read(raw.data(), want * frameBytes);
        if (got < want * frameBytes && !input.source->error().empty())
            fail(kExitFailure, inPath + ": " + input.source->error());
        const int32_t n = int32_t(got / frameBytes);
        samplesToFloats(input.kind, raw.data(), size_t(n) * 2, pair.data());
        for (int32_t i = 0; i < n; ++i) {
            lt[size_t(i)] = pair[2 * size_t(i)];
            rt[size_t(i)] = pair[2 * size_t(i) + 1];
        }
        meter.push(lt.data(), rt.data(), n);
        frames += n;
        bar.update(frames * int64_t(frameBytes), known ? int64_t(input.header.dataBytes) : -1);
        left -= uint64_t(n);
        if (size_t(n) < want) break;  // the end of the stream
    }
    return frames;
}

size_t heardWindows(const FieldAnalysis& a) {
    return size_t(std::count_if(a.windows.begin(), a.windows.end(), [](const FieldWindow& w) { return !w.silent; }));
}

// Each heard window placed where the engine's encodes of the test signal at
// the file's rate say a decoder would steer it. The render's road for this
// file: 8 and 16-bit through the plug-in's buffers, 24-bit and float (and the
// wideband network) through the float frames, cut as a 16-bit stereo clip.
void placeHeard(FieldAnalysis& a, const AnalyzeRequest& r, const EncodeInput& input, const std::vector<uint8_t>& block) {
    const bool floatFrames = r.network != PhaseNetwork::classic ||
                             (input.kind != SampleKind::pcm8 && input.kind != SampleKind::pcm16);
    const FieldCalibration calibration =
        calibrateField(block.empty() ? nullptr : block.data(), a.rateHz, r.network, floatFrames);
    if (calibration.points.empty())
        fail(kExitFailure, r.inPath + ": " + streamRateRefusal(a.rateHz) + ", so there is no encode to compare with");
    a.calibrationName = calibration.signalName;
    a.calibrationPoints = calibration.points.size();
    placeWindows(calibration, a.windows);
}

// Intended: the render's own walk, window by window; the distances of the heard windows from it.
std::vector<double> placeIntended(FieldAnalysis& a, const AnalyzeRequest& r, const EncodeInput& input,
                                  const std::vector<uint8_t>& block) {
    std::vector<double> distances;
    if (block.empty()) return distances;
    const int16_t flags = input.kind == SampleKind::pcm8 ? kFormatStereo : int16_t(kFormatStereo | kFormat16Bit);
    a.hasIntended = true;
    intendedPositions(block.data(), a.rateHz, flags, r.bufferBytes, a.windows, a.intendedX, a.intendedY);
    for (size_t i = 0; i < a.windows.size(); ++i)
        if (!a.windows[i].silent)
            distances.push_back(fieldDistance(a.windows[i].x, a.windows[i].y, a.intendedX[i], a.intendedY[i]));
    return distances;
}

// The one line the command prints.
std::string analysisSummary(const FieldAnalysis& a, const std::vector<double>& distances) {
    const size_t heard = heardWindows(a);
    double heardSeconds = 0;
    for (const FieldWindow& w : a.windows)
        if (!w.silent) heardSeconds += double(w.frames) / a.rateHz;
    const std::string over = format("over %.2f s of %.2f s (%.0f of %.0f windows of 20 ms; ", heardSeconds,
                                    a.clipSeconds, double(heard), double(a.windows.size())) +
                             std::to_string(a.windows.size() - heard) + " silent)";
    if (!a.hasIntended) return "heard positions " + over + "; give --settings BLOCK to compare them with the path";
    return format("heard vs intended: median %.1f, 95th percentile %.1f field units apart (x weighed by the front "
                  "share) ",
                  percentile(distances, 0.5), percentile(distances, 0.95)) +
           over;
}

// The heard windows as JSON: the fields analyze --help names.
std::string analysisJson(const FieldAnalysis& a) {
    JsonWriter json;
    json.beginArray();
    for (size_t i = 0; i < a.windows.size(); ++i) {
        const FieldWindow& w = a.windows[i];
        if (w.silent) continue;
        json.beginObject(true).key("t").value(w.centreSeconds, 4).key("x").value(w.x).key("y").value(w.y);
        json.key("balance").value(w.figures.balance, 4).key("correlation").value(w.figures.correlation, 4);
        if (a.hasIntended) json.key("intendedX").value(a.intendedX[i], 1).key("intendedY").value(a.intendedY[i], 1);
        json.endObject();
    }
    json.endArray();
    return json.text();
}

}  // namespace

int runAnalyze(const CommandLine& line) {
    const AnalyzeRequest r = analyzeRequest(line);
    EncodeInput input;
    claimStandardInput(r.inPath, "the encode");
    failOnInput(openEncodeInput(r.inPath, "analyze reads the two channels Lt and Rt of an encode (a render of a stereo clip)", input));
    warnReadPast(r.inPath, input.header.note);
    const std::vector<uint8_t> block = renderedBlock(r.settingsPath);

    FieldAnalysis a;
    a.clipName = r.inPath;
    a.rateHz = input.rateHz;
    a.band = analysisBand(a.rateHz);
    WindowMeter meter(a.rateHz);
    a.windowFrames = meter.windowFrames();
    a.clipSeconds = double(meterInput(r.inPath, input, meter)) / a.rateHz;
    a.windows = meter.finish();
    if (heardWindows(a) == 0)
        fail(kExitFailure, r.inPath + format(": silent: no %.0f ms window reaches %.0f dBFS in %.0f..%.0f Hz, "
                                             "so there is nothing to place",
                                             kWindowSeconds * 1000, kSilenceDbfs, a.band.lowHz, a.band.highHz));
    placeHeard(a, r, input, block);
    a.summary = analysisSummary(a, placeIntended(a, r, input, block));

    if (!r.svgPath.empty()) {
        const std::string svg = drawAnalysisSvg(a);
        writeOutputs({{r.svgPath, std::vector<uint8_t>(svg.begin(), svg.end())}});
    }
    if (r.json) {
        const std::string text = analysisJson(a);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (!quiet()) std::fprintf(r.json ? stderr : stdout, "%s\n", a.summary.c_str());
    return 0;
}

}  // namespace corv
