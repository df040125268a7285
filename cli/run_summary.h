#pragma once
// The summary of one render, fold or decode for machines: one JSON object
// (--json on standard output, --json-file FILE), the loudness of the output
// in the summary line (--loudness), and --strict's exit status 3 when any
// warning was raised. Every command fills the same RunSummary, so the three
// share one schema (the manual pages' JSON SUMMARY section).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "pipeline/stream_pipeline.h"

namespace corv {

constexpr int kExitWarnings = 3;  // --strict: the output was written, and something needs a look

struct AudioFacts {
    std::string path;
    uint32_t channels = 0;
    uint32_t rateHz = 0;
    std::string sample;  // "16-bit", "32-bit float"...
    std::string layout;  // "Lt/Rt", "5.1", "stereo"...
    std::string speakers;  // "FL FR FC LFE BL BR" (may be empty)
};

// One setting as the summary gives it: a number or a word.
struct SummarySetting {
    std::string key;
    std::string text;
    double number = 0;
    bool isNumber = false;
};

// Where the decoder's steering sent the sound: each output's share of the
// energy it steered, the unsteered share, the steering radius.
struct SteeringFacts {
    std::vector<std::pair<std::string, double>> steered;  // speaker, share 0..1
    double unsteered = 0;
    double meanRadius = 0, radius95 = 0;
};

struct LoudnessFacts {
    double integratedLufs = 0, rangeLu = 0, truePeakDbtp = 0, samplePeakDbfs = 0;
    std::string measuredOn;  // "Lt/Rt" or "5.1 (FL FR FC LFE BL BR)"
};

struct RunSummary {
    std::string command;
    AudioFacts input, output;
    uint64_t frames = 0;
    uint64_t clippedSamples = 0;  // clipped at full scale, or beyond it in a float output
    double peakDbfs = 0;          // of the output as written (-inf: silence)
    bool measured = false;        // loudness (and the peak) known
    LoudnessFacts loudness;
    std::vector<SummarySetting> settings;
    bool hasSteering = false;
    SteeringFacts steering;
    bool hasGain = false;  // fold --loudness-target
    double gainDb = 0;

    void setting(const std::string& key, const std::string& text) { settings.push_back({key, text, 0, false}); }
    void setting(const std::string& key, double number) { settings.push_back({key, "", number, true}); }
};

// What the command line asks of the summary, checked before any work: --json
// with the audio on standard output is refused (use --json-file).
struct SummaryRequest {
    bool jsonOut = false;
    std::string jsonFile;
    bool loudness = false;  // the loudness line in the summary
    bool strict = false;
    bool meter() const { return jsonOut || !jsonFile.empty() || loudness; }
};
SummaryRequest summaryRequest(const CommandLine& line, const std::string& audioOut,
                              const std::vector<std::string>& inputs);

// Measures the loudness of every byte `job` writes (its outputTap), on each
// channel with its weight from the output format's channel mask. The meter
// must outlive the stream.
class OutputMeter {
public:
    OutputMeter();
    ~OutputMeter();
    // false when this build has no loudness meter or the format is refused.
    bool attach(StreamJob& job);
    // The loudness measured, into `summary` (peak included); `measuredOn` names the channels.
    void fill(RunSummary& summary, const std::string& measuredOn) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "loudness: -23.0 LUFS integrated, 4.2 LU range, -1.5 dBTP true peak (Lt/Rt)".
std::string loudnessLine(const RunSummary& summary);
std::string summaryJson(const RunSummary& summary);

// The end of a command: the loudness line (--loudness, unless --quiet), the
// JSON, and the exit status: 0, or 3 under --strict when a warning was raised.
int finishSummary(const SummaryRequest& request, RunSummary& summary);

}  // namespace corv
