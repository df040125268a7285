#include "analysis/analysis_svg.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "authoring/text_format.h"
#include "cli/commands.h"
#include "core/clip_format.h"
#include "core/settings_block.h"
#include "files/file_io.h"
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

std::string jsonNumber(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

}  // namespace

int runAnalyze(const CommandLine& line) {
    const std::vector<std::string>& positional = line.positional;
    const std::string settingsPath = line.text(OptionId::settings), svgPath = line.text(OptionId::svg);
    const bool json = line.has(OptionId::json);
    const int32_t bufferBytes = int32_t(line.number(OptionId::bufferBytes, kDefaultBufferBytes));
    const PhaseNetwork network = networkOf(line);
    if (positional.size() != 1) usage("analyze needs one LTRT.wav");
    const std::string& inPath = positional[0];
    if (!svgPath.empty()) {
        std::vector<std::string> inputs = {inPath};
        if (!settingsPath.empty()) inputs.push_back(settingsPath);
        checkOutput(svgPath, inputs, "the picture");
    }

    EncodeInput input;
    failOnInput(openEncodeInput(inPath, "analyze reads the two channels Lt and Rt of an encode (a render of a stereo clip)", input));
    const SampleKind kind = input.kind;
    const int32_t rateHz = input.rateHz;
    // The render's road for this file: 8 and 16-bit through the plug-in's
    // buffers, 24-bit and float (and the wideband network) through the float
    // frames, cut as a 16-bit stereo clip.
    const bool floatFrames = network != PhaseNetwork::classic ||
                             (kind != SampleKind::pcm8 && kind != SampleKind::pcm16);
    const int16_t flags = kind == SampleKind::pcm8 ? kFormatStereo : int16_t(kFormatStereo | kFormat16Bit);
    std::vector<uint8_t> block;
    if (!settingsPath.empty()) {
        block = readBlock(settingsPath);
        if (get(block.data(), block::bypass) != 0)
            warnAlways(settingsPath + " has bypass on: a render with it passes the clip through unencoded");
    }

    FieldAnalysis a;
    a.clipName = inPath;
    a.rateHz = rateHz;
    a.band = analysisBand(rateHz);

    // Measure: the samples as the decoder would hear them, full scale 1.0, read
    // buffer by buffer up to the data chunk's end (or the stream's).
    WindowMeter meter(rateHz);
    a.windowFrames = meter.windowFrames();
    int64_t frames = 0;
    {
        constexpr int32_t kPiece = 4096;
        const size_t frameBytes = input.frameBytes();
        std::vector<uint8_t> raw(kPiece * frameBytes);
        std::vector<float> pair(2 * kPiece), lt(kPiece), rt(kPiece);
        uint64_t left = input.header.lengthKnown ? input.header.dataBytes / frameBytes : UINT64_MAX;
        while (left > 0) {
            const size_t want = size_t(std::min<uint64_t>(kPiece, left));
            const size_t got = input.source->read(raw.data(), want * frameBytes);
            if (got < want * frameBytes && !input.source->error().empty())
                fail(kExitFailure, inPath + ": " + input.source->error());
            const int32_t n = int32_t(got / frameBytes);
            samplesToFloats(kind, raw.data(), size_t(n) * 2, pair.data());
            for (int32_t i = 0; i < n; ++i) {
                lt[size_t(i)] = pair[2 * size_t(i)];
                rt[size_t(i)] = pair[2 * size_t(i) + 1];
            }
            meter.push(lt.data(), rt.data(), n);
            frames += n;
            left -= uint64_t(n);
            if (size_t(n) < want) break;  // the end of the stream
        }
    }
    a.clipSeconds = double(frames) / rateHz;
    a.windows = meter.finish();
    const size_t heard = size_t(std::count_if(a.windows.begin(), a.windows.end(),
                                              [](const FieldWindow& w) { return !w.silent; }));
    if (heard == 0)
        fail(kExitFailure, inPath + format(": silent: no %.0f ms window reaches %.0f dBFS in %.0f..%.0f Hz, "
                                           "so there is nothing to place",
                                           kWindowSeconds * 1000, kSilenceDbfs, a.band.lowHz, a.band.highHz));

    const FieldCalibration calibration =
        calibrateField(block.empty() ? nullptr : block.data(), rateHz, network, floatFrames);
    if (calibration.points.empty())
        fail(kExitFailure, inPath + ": no coefficient set for " + std::to_string(rateHz) +
                               " Hz, so there is no encode to compare with");
    a.calibrationName = calibration.signalName;
    a.calibrationPoints = calibration.points.size();
    placeWindows(calibration, a.windows);

    // Intended: the render's own walk, window by window.
    std::vector<double> distances;
    double heardSeconds = 0;
    for (const FieldWindow& w : a.windows)
        if (!w.silent) heardSeconds += double(w.frames) / rateHz;
    if (!block.empty()) {
        a.hasIntended = true;
        intendedPositions(block.data(), rateHz, flags, bufferBytes, a.windows, a.intendedX,
                          a.intendedY);
        for (size_t i = 0; i < a.windows.size(); ++i)
            if (!a.windows[i].silent)
                distances.push_back(fieldDistance(a.windows[i].x, a.windows[i].y, a.intendedX[i], a.intendedY[i]));
    }
    const size_t silent = a.windows.size() - heard;
    const std::string over = format("over %.2f s of %.2f s (%.0f of %.0f windows of 20 ms; ", heardSeconds,
                                    a.clipSeconds, double(heard), double(a.windows.size())) +
                             std::to_string(silent) + " silent)";
    if (a.hasIntended)
        a.summary = format("heard vs intended: median %.1f, 95th percentile %.1f field units apart (x weighed by the front share) ",
                           percentile(distances, 0.5), percentile(distances, 0.95)) + over;
    else
        a.summary = "heard positions " + over + "; give --settings BLOCK to compare them with the path";

    if (!svgPath.empty()) {
        const std::string svg = drawAnalysisSvg(a);
        writeOutputs({{svgPath, std::vector<uint8_t>(svg.begin(), svg.end())}});
    }
    if (json) {
        std::string s = "[";
        bool first = true;
        for (size_t i = 0; i < a.windows.size(); ++i) {
            const FieldWindow& w = a.windows[i];
            if (w.silent) continue;
            s += first ? "\n  " : ",\n  ";
            first = false;
            s += "{\"t\": " + jsonNumber(w.centreSeconds, 4) + ", \"x\": " + std::to_string(w.x) +
                 ", \"y\": " + std::to_string(w.y) + ", \"balance\": " + jsonNumber(w.figures.balance, 4) +
                 ", \"correlation\": " + jsonNumber(w.figures.correlation, 4);
            if (a.hasIntended)
                s += ", \"intendedX\": " + jsonNumber(a.intendedX[i], 1) + ", \"intendedY\": " +
                     jsonNumber(a.intendedY[i], 1);
            s += "}";
        }
        s += "\n]\n";
        std::fwrite(s.data(), 1, s.size(), stdout);
        std::fprintf(stderr, "%s\n", a.summary.c_str());
    } else {
        std::printf("%s\n", a.summary.c_str());
    }
    return 0;
}

}  // namespace corv
