#include "cli/run_summary.h"

#include <cmath>
#include <limits>

#include "authoring/json_writer.h"
#include "authoring/text_format.h"
#include "wav/sample_frames.h"
#include "wav/wav_mix.h"
#ifdef CORV_LOUDNESS
#include "analysis/loudness_meter.h"
#endif

namespace corv {

namespace {

void writeAudio(JsonWriter& json, const AudioFacts& a) {
    json.beginObject().key("path").value(a.path).key("channels").value((long long)a.channels);
    json.key("rateHz").value((long long)a.rateHz).key("sample").value(a.sample).key("layout").value(a.layout);
    json.key("speakers").value(a.speakers).endObject();
}

}  // namespace

SummaryRequest summaryRequest(const CommandLine& line, const std::string& audioOut,
                              const std::vector<std::string>& inputs) {
    SummaryRequest r;
    r.jsonOut = line.has(OptionId::summaryJson);
    r.jsonFile = line.text(OptionId::jsonFile);
    r.loudness = line.has(OptionId::loudness);
    r.strict = line.has(OptionId::strict);
    if (r.jsonOut && isStandardOutput(audioOut))
        usage("--json: the audio goes to standard output; give the summary a file with --json-file FILE");
    if (r.jsonOut && isStandardOutput(r.jsonFile)) r.jsonFile.clear();
    if (!r.jsonFile.empty()) {
        if (isStandardOutput(r.jsonFile) && isStandardOutput(audioOut))
            usage("--json-file: the audio goes to standard output; give the summary a file");
        std::vector<std::string> taken = inputs;
        taken.push_back(audioOut);
        if (!isStandardOutput(r.jsonFile)) checkOutput(r.jsonFile, taken, "the JSON summary");
    }
    if (r.jsonOut || isStandardOutput(r.jsonFile)) takeStandardOutput();
    return r;
}

#ifdef CORV_LOUDNESS
struct OutputMeter::Impl {
    std::unique_ptr<LoudnessMeter> meter;
    SampleKind kind = SampleKind::pcm16;
    size_t frameBytes = 0;
};
#else
struct OutputMeter::Impl {};
#endif

OutputMeter::OutputMeter() : impl_(std::make_unique<Impl>()) {}
OutputMeter::~OutputMeter() = default;

bool OutputMeter::attach(StreamJob& job) {
#ifdef CORV_LOUDNESS
    const WavFormat& f = job.outputFormat;
    if (!sampleKindOf(f, impl_->kind).empty() || f.channels == 0) return false;
    impl_->meter = std::make_unique<LoudnessMeter>(f.channels, f.sampleRateHz, f.channelMask);
    if (!impl_->meter->ok()) {
        impl_->meter.reset();
        return false;
    }
    impl_->frameBytes = size_t(f.channels) * size_t(sampleBytes(impl_->kind));
    Impl* impl = impl_.get();
    job.outputTap = [impl](const uint8_t* audio, size_t bytes) {
        impl->meter->addSamples(impl->kind, audio, bytes / impl->frameBytes);
    };
    return true;
#else
    (void)job;
    return false;
#endif
}

void OutputMeter::fill(RunSummary& summary, const std::string& measuredOn) const {
#ifdef CORV_LOUDNESS
    if (!impl_->meter) return;
    const Loudness l = impl_->meter->result();
    summary.measured = true;
    summary.loudness = {l.integratedLufs, l.rangeLu, l.truePeakDbtp, l.samplePeakDbfs, measuredOn};
    summary.peakDbfs = l.samplePeakDbfs;
#else
    (void)summary;
    (void)measuredOn;
#endif
}

std::string loudnessLine(const RunSummary& s) {
    if (!s.measured) return "loudness: not measured (this build has no loudness meter)";
    const LoudnessFacts& l = s.loudness;
    auto figure = [](double v, const char* unit) {
        return std::isfinite(v) ? format("%.1f %s", v, unit) : std::string("-inf ") + unit;
    };
    return "loudness: " + figure(l.integratedLufs, "LUFS") + " integrated, " + format("%.1f LU", l.rangeLu) +
           " range, " + figure(l.truePeakDbtp, "dBTP") + " true peak (" + l.measuredOn + ")";
}

std::string summaryJson(const RunSummary& s) {
    JsonWriter json;
    json.beginObject().key("command").value(s.command);
    json.key("input");
    writeAudio(json, s.input);
    json.key("output");
    writeAudio(json, s.output);
    json.key("frames").value((long long)s.frames);
    json.key("durationSeconds").value(s.output.rateHz ? double(s.frames) / s.output.rateHz : 0.0, 6);
    json.key("clippedSamples").value((long long)s.clippedSamples);
    json.key("peakDbfs");
    if (s.measured) json.value(s.peakDbfs, 2);
    else json.null();
    json.key("loudness");
    if (s.measured) {
        json.beginObject().key("integratedLufs").value(s.loudness.integratedLufs, 2);
        json.key("rangeLu").value(s.loudness.rangeLu, 2).key("truePeakDbtp").value(s.loudness.truePeakDbtp, 2);
        json.key("measuredOn").value(s.loudness.measuredOn).endObject();
    } else {
        json.null();
    }
    if (s.hasGain) json.key("gainDb").value(s.gainDb, 2);
    json.key("settings").beginObject();
    for (const SummarySetting& setting : s.settings) {
        json.key(setting.key);
        if (setting.isNumber) json.value(setting.number, -1);
        else json.value(setting.text);
    }
    json.endObject();
    if (s.hasSteering) {
        json.key("steering").beginObject().key("steered").beginObject(true);
        for (const auto& [speaker, share] : s.steering.steered) json.key(speaker).value(share, 4);
        json.endObject().key("unsteered").value(s.steering.unsteered, 4);
        json.key("meanRadius").value(s.steering.meanRadius, 4).key("radius95").value(s.steering.radius95, 4);
        json.endObject();
    }
    json.key("warnings").beginArray();
    for (const GivenWarning& w : warningsGiven())
        json.beginObject(true).key("code").value(warningCode(w.warning)).key("message").value(w.message).endObject();
    json.endArray().endObject();
    return json.text();
}

int finishSummary(const SummaryRequest& r, RunSummary& summary) {
    if (r.loudness) std::fprintf(summaryStream(summary.output.path), "%s\n", loudnessLine(summary).c_str());
    if (r.jsonOut || isStandardOutput(r.jsonFile)) {
        const std::string text = summaryJson(summary);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (!r.jsonFile.empty()) {
        const std::string text = summaryJson(summary);
        writeOutputs({{r.jsonFile, std::vector<uint8_t>(text.begin(), text.end())}});
    }
    const size_t warnings = warningsGiven().size();
    if (r.strict && warnings > 0) {
        std::fprintf(stderr, "corvantine: --strict: %zu warning%s: exit status %d\n", warnings,
                     warnings == 1 ? "" : "s", kExitWarnings);
        return kExitWarnings;
    }
    return 0;
}

}  // namespace corv
