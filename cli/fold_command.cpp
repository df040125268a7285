#include "cli/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "authoring/text_format.h"
#include "cli/run_summary.h"
#include "engine/decibels.h"
#include "engine/fold_down.h"
#include "wav/speaker_layouts.h"
#include "engine/level_gains.h"
#include "files/output_file.h"
#include "pipeline/stream_clip.h"
#include "pipeline/stream_pipeline.h"
#include "render/stream_render.h"
#include "wav/sample_frames.h"
#include "wav/wav_file.h"
#include "wav/wav_input.h"
#include "wav/wav_mix.h"

namespace corv {

namespace {

struct FoldOptions {
    std::string in, out, layout;
    bool lfe = false, levelsGiven = false, networkGiven = false;
    double trimDb = 0;
    double levelsDb[kLevelCount] = {};
    bool simple = false;
    PhaseNetwork network = PhaseNetwork::classic;
    std::string format = "same";
    bool hasTarget = false, hasCeiling = false;
    double targetLufs = 0, truePeakMaxDbtp = 0;
    SummaryRequest summary;
};

FoldOptions foldOptions(const CommandLine& line) {
    FoldOptions o;
    const std::vector<std::string>& positional = line.positional;
    o.layout = line.text(OptionId::foldLayout);
    o.lfe = line.has(OptionId::lfe);
    o.trimDb = line.number(OptionId::trim, 0);
    if (const GivenOption* levels = line.last(OptionId::levels)) {
        std::copy(levels->levelsDb.begin(), levels->levelsDb.end(), o.levelsDb);
        o.levelsGiven = true;
    }
    o.simple = line.text(OptionId::encoder) == "simple";
    o.network = networkOf(line);
    o.networkGiven = line.has(OptionId::network);
    o.format = line.text(OptionId::format, "same");
    needPositional(positional, 2, "fold needs IN.wav and OUT.wav");
    o.in = positional[0];
    o.out = positional[1];
    o.hasTarget = line.has(OptionId::loudnessTarget);
    o.targetLufs = line.number(OptionId::loudnessTarget, 0);
    o.hasCeiling = line.has(OptionId::truePeakMax);
    o.truePeakMaxDbtp = line.number(OptionId::truePeakMax, 0);
    if (o.hasCeiling && !o.hasTarget) usage("fold: --true-peak-max is the ceiling of --loudness-target: give both");
    if (o.hasTarget) {
        struct stat st {};
        if (o.in == "-" || o.in == "/dev/stdin" || ::stat(o.in.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            usage("fold: --loudness-target reads IN twice (measured, then folded): give a regular file, not a pipe");
    }
    o.summary = summaryRequest(line, o.out, {o.in});
    return o;
}

// What the layout is chosen from: the file's channel count and mask.
struct MixShape {
    int32_t channels = 0;
    bool hasMask = false;
    uint32_t mask = 0;
};

// The layout of the clip, or a one-line refusal naming the file and the layout.
const NamedLayout& chooseLayout(const FoldOptions& o, const MixShape& clip, std::string& source) {
    const std::string channels = std::to_string(clip.channels) + " channels";
    if (!o.layout.empty()) {
        const NamedLayout& l = *layoutNamed(o.layout);
        if (l.channels() != clip.channels)
            fail(kExitFailure, o.in + ": layout " + l.name + " has " + std::to_string(l.channels()) + " channels, the file " + channels);
        source = "given by --layout";
        return l;
    }
    if (clip.hasMask) {
        const NamedLayout* l = layoutOfMask(clip.mask);
        if (l && !(l->uses & kFolded)) l = nullptr;
        const std::string speakers = maskSpeakers(clip.mask);
        if (!l) {
            const bool frontPair = (clip.mask & (kSpeakerFL | kSpeakerFR)) == (kSpeakerFL | kSpeakerFR);
            fail(kExitFailure, o.in + ": layout " + speakers + (frontPair ? " is not one the fold takes" : " has no front pair") +
                        " (it takes " + layoutNames(kFolded) + "; give --layout if the mask is wrong)");
        }
        if (l->channels() != clip.channels)
            fail(kExitFailure, o.in + ": layout " + speakers + " names " + std::to_string(l->channels()) + " speakers, the file has " +
                        channels + " (give --layout)");
        source = "from the channel mask";
        return *l;
    }
    if (clip.channels <= 2) fail(kExitFailure, o.in + ": a " + (clip.channels == 1 ? "mono" : "stereo") + " file has nothing to fold: pan it with 'corvantine render'");
    const NamedLayout* l = defaultLayout(clip.channels);
    if (!l) fail(kExitFailure, o.in + ": no channel mask, and no layout is taken for " + channels + " (give --layout)");
    source = "no channel mask: taken by its channel count";
    return *l;
}

SampleKind outputKind(const FoldOptions& o, SampleKind in) {
    if (o.format == "8") return SampleKind::pcm8;
    if (o.format == "16") return SampleKind::pcm16;
    if (o.format == "24") return SampleKind::pcm24;
    if (o.format == "float") return SampleKind::float32;
    return in;
}

// The fold as the pipeline's stage: whole frames of the mix in, Lt/Rt in the
// output's samples out, counting what goes beyond full scale.
class FoldRender {
public:
    static constexpr uint32_t kFramesPerCall = 4096;

    // `gain`: one linear gain on Lt and Rt (1: the fold as it is, bit for bit).
    FoldRender(const FoldPlan& plan, const StreamSettings& settings, StreamEncoder& encoder, int32_t channels,
               SampleKind in, SampleKind out, double gain)
        : plan_(plan), settings_(settings), encoder_(encoder), channels_(channels), in_(in), out_(out), gain_(gain),
          samples_(size_t(kFramesPerCall) * size_t(channels)), channelStarts_(size_t(channels)) {
        for (int32_t ch = 0; ch < channels; ++ch) channelStarts_[size_t(ch)] = samples_.data() + ch;
        for (std::vector<float>* v : {&l_, &c_, &r_, &s_, &lt_, &rt_}) v->resize(kFramesPerCall);
        pair_.resize(2 * kFramesPerCall);
    }

    void render(const uint8_t* source, uint32_t n, uint8_t* dest) {
        samplesToFloats(in_, source, size_t(n) * size_t(channels_), samples_.data());
        foldFrames(plan_, channelStarts_.data(), uint32_t(channels_), n, l_.data(), c_.data(), r_.data(), s_.data());
        renderStreamChannels(encoder_, settings_, l_.data(), c_.data(), r_.data(), s_.data(), lt_.data(), rt_.data(), n);
        for (uint32_t i = 0; i < n; ++i) {
            pair_[2 * i] = float(double(lt_[i]) * gain_), pair_[2 * i + 1] = float(double(rt_[i]) * gain_);
            peak_ = std::max({peak_, std::fabs(double(pair_[2 * i])), std::fabs(double(pair_[2 * i + 1]))});
        }
        overs_ += floatsToSamples(out_, pair_.data(), 2 * size_t(n), dest);
    }

    uint64_t overs() const { return overs_; }
    double peak() const { return peak_; }

private:
    const FoldPlan& plan_;
    const StreamSettings& settings_;
    StreamEncoder& encoder_;
    int32_t channels_;
    SampleKind in_, out_;
    double gain_;
    std::vector<float> samples_, l_, c_, r_, s_, lt_, rt_, pair_;
    std::vector<const float*> channelStarts_;
    uint64_t overs_ = 0;
    double peak_ = 0;
};

// The encoder's settings from the options, with what the simple encoder ignores warned of.
StreamSettings foldSettings(const FoldOptions& o) {
    StreamSettings s;
    s.simple = o.simple;
    s.network = o.network;
    for (int32_t k = 0; k < kLevelCount; ++k)
        s.gain[k] = o.levelsGiven ? levelGain(nearestSliderPosition(o.levelsDb[k])) : 1.0f;
    if (o.simple && o.levelsGiven) warnAlways(Warning::optionIgnored, "the simple encoder has no channel levels: --levels is ignored");
    if (o.simple && o.networkGiven && o.network == PhaseNetwork::wideband)
        warnAlways(Warning::optionIgnored, "the simple encoder has no phase network: --network is ignored");
    return s;
}

// The stereo Lt/Rt header of the output: wide samples in an extensible header, which names the pair FL FR.
WavFormat foldOutputFormat(SampleKind outKind, uint32_t rateHz) {
    WavFormat f;
    f.kind = outKind == SampleKind::float32 ? WavSampleType::floating : WavSampleType::pcm;
    f.channels = 2;
    f.bitsPerSample = uint16_t(8 * sampleBytes(outKind));
    f.sampleRateHz = rateHz;
    if (outKind == SampleKind::pcm24 || outKind == SampleKind::float32) f.channelMask = 0x3;
    return f;
}

// The mix opened up to its audio, its sample format and its layout chosen.
struct FoldInput {
    WavInput wav;
    SampleKind kind = SampleKind::pcm16;
    const NamedLayout* layout = nullptr;
    std::string layoutSource;
};

void openFoldInput(const FoldOptions& o, FoldInput& in) {
    failOnInput(openWavInput(o.in, in.wav));
    warnReadPast(o.in, in.wav.header.note);
    const WavFormat& format = in.wav.header.format;
    const std::string unsupported = sampleKindOf(format, in.kind);
    if (!unsupported.empty()) fail(kExitFailure, o.in + ": " + unsupported);
    const MixShape shape{int32_t(format.channels), format.extensible && format.channelMask != 0, format.channelMask};
    in.layout = &chooseLayout(o, shape, in.layoutSource);
}

// One pass of the mix through the fold and the encoder by the one pipeline,
// in constant memory, into `outPath` in `outKind`, its output measured by
// `meter` (when attached).
struct FoldPass {
    uint64_t frames = 0;
    uint64_t overs = 0;
    double peak = 0;
};

// The clip warning and the summary (on stderr when the audio is on stdout).
void reportFold(const FoldOptions& o, const FoldInput& in, const FoldPlan& plan, const FoldPass& fold,
                SampleKind outKind, const RunSummary& summary) {
    if (fold.overs > 0)
        warnFullScale(o.out, fold.overs, fold.peak, outKind == SampleKind::float32,
                      format("try --trim %.0f", std::max(-24.0, std::floor(-20.0 * std::log10(fold.peak)) - 1.0)));
    if (quiet()) return;
    std::FILE* const said = summaryStream(o.out);
    std::fprintf(said, "read %s: %s (%s), %u Hz, %s, %llu frames\n", o.in.c_str(), in.layout->name,
                 in.layoutSource.c_str(), in.wav.header.format.sampleRateHz, sampleKindName(in.kind),
                 static_cast<unsigned long long>(fold.frames));
    std::fprintf(said, "fold: %s%s\n", describeFold(plan).c_str(),
                 o.trimDb != 0 ? (", all trimmed by " + std::to_string(o.trimDb).substr(0, 5) + " dB").c_str() : "");
    std::fprintf(said, "encoder: %s, %s network%s\n", o.simple ? "simple" : "full",
                 o.simple ? "no" : (o.network == PhaseNetwork::wideband ? "wideband" : "classic"),
                 o.levelsGiven && !o.simple ? ", levels as given" : "");
    if (summary.hasGain)
        std::fprintf(said, "gain: %+.2f dB on Lt/Rt for the target %.1f LUFS\n", summary.gainDb, o.targetLufs);
    std::fprintf(said, "wrote %s: %s stereo Lt/Rt\n", o.out.c_str(), sampleKindName(outKind));
}

FoldPass foldPass(const FoldOptions& o, FoldInput& in, const FoldPlan& plan, const StreamSettings& settings,
                  const std::string& outPath, SampleKind outKind, double gain, OutputMeter* meter, const char* verb) {
    const WavHeader& header = in.wav.header;
    const int32_t rate = int32_t(header.format.sampleRateHz);
    StreamEncoder encoder;
    if (!openStream(encoder, rate))
        fail(kExitFailure, o.in + ": " + streamRateRefusal(rate));
    FoldRender fold(plan, settings, encoder, header.format.channels, in.kind, outKind, gain);

    std::string error;
    OutputFile out;
    if (!out.open(outPath, true, error)) fail(kExitFailure, outPath + ": " + error);
    StreamJob job;
    job.input = in.wav.source.get();
    job.lengthKnown = header.lengthKnown;
    job.inputBytes = header.dataBytes;
    job.renderFrames = [&fold](const uint8_t* source, uint32_t n, uint8_t* dest) { fold.render(source, n, dest); };
    job.framesPerCall = FoldRender::kFramesPerCall;
    job.inputFrameBytes = int32_t(header.format.channels) * sampleBytes(in.kind);
    job.outputFrameBytes = 2 * sampleBytes(outKind);
    job.output = &out;
    job.outputFormat = foldOutputFormat(outKind, header.format.sampleRateHz);
    if (meter) meter->attach(job);
    ProgressBar bar(verb, longWork(header.lengthKnown, header.dataBytes / uint64_t(job.inputFrameBytes),
                                   header.format.sampleRateHz));
    job.progress = bar.callback();
    const StreamResult result = runStream(job);
    if (result.failure != StreamFailure::none)
        fail(kExitFailure, (result.failure == StreamFailure::output ? outPath : o.in) + ": " + result.error);
    if (!out.commit(error)) fail(kExitFailure, outPath + ": " + error);
    return {result.frames, fold.overs(), fold.peak()};
}

// --loudness-target: the fold measured first (in float, so the true peak is
// the fold's own, before any clipping), then the one gain that meets the
// target, held under the true-peak ceiling. Returns the gain in dB.
double targetGainDb(const FoldOptions& o, const FoldPlan& plan, const StreamSettings& settings) {
    FoldInput first;
    openFoldInput(o, first);
    OutputMeter meter;
    RunSummary measured;
    foldPass(o, first, plan, settings, "/dev/null", SampleKind::float32, 1.0, &meter, "measuring");
    meter.fill(measured, "Lt/Rt");
    if (!measured.measured) fail(kExitFailure, o.in + ": the loudness of the fold cannot be measured at this rate");
    const LoudnessFacts& l = measured.loudness;
    if (!std::isfinite(l.integratedLufs))
        fail(kExitFailure, o.in + ": the fold is silent (nothing above the loudness gate): no gain meets a target");
    double gainDb = o.targetLufs - l.integratedLufs;
    if (o.hasCeiling && std::isfinite(l.truePeakDbtp) && l.truePeakDbtp + gainDb > o.truePeakMaxDbtp) {
        const double held = o.truePeakMaxDbtp - l.truePeakDbtp;
        warnAlways(Warning::loudnessTarget,
                   format("%s: the fold reaches %.1f LUFS, not the target %.1f: at the target its true peak would be "
                          "%+.1f dBTP, over the ceiling %+.1f dBTP, so the gain stops at %+.2f dB (no limiter)",
                          o.in.c_str(), l.integratedLufs + held, o.targetLufs, l.truePeakDbtp + gainDb,
                          o.truePeakMaxDbtp, held));
        gainDb = held;
    }
    return gainDb;
}

void summariseFold(const FoldOptions& o, const FoldInput& in, const FoldPass& pass, SampleKind outKind,
                   RunSummary& s) {
    const WavFormat& f = in.wav.header.format;
    s.command = "fold";
    s.input = {o.in, f.channels, f.sampleRateHz, sampleKindName(in.kind), in.layout->name, speakerNames(in.layout->speakers)};
    s.output = {o.out, 2, f.sampleRateHz, sampleKindName(outKind), "Lt/Rt", "Lt Rt"};
    s.frames = pass.frames;
    s.clippedSamples = pass.overs;
    s.setting("layout", in.layout->name);
    s.setting("layoutFrom", in.layoutSource);
    s.setting("lfe", o.lfe ? "folded" : "left out");
    s.setting("trimDb", o.trimDb);
    s.setting("encoder", o.simple ? "simple" : "full");
    s.setting("network", o.simple ? "none" : o.network == PhaseNetwork::wideband ? "wideband" : "classic");
    s.setting("levels", o.levelsGiven && !o.simple ? "as given" : "0 dB");
    if (o.hasTarget) s.setting("loudnessTargetLufs", o.targetLufs);
    if (o.hasCeiling) s.setting("truePeakMaxDbtp", o.truePeakMaxDbtp);
}

int fold(const FoldOptions& o) {
    checkOutput(o.out, {o.in}, "the output");
    FoldInput in;
    openFoldInput(o, in);
    const int32_t rate = int32_t(in.wav.header.format.sampleRateHz);
    {
        StreamEncoder probe;
        if (!openStream(probe, rate)) fail(kExitFailure, o.in + ": " + streamRateRefusal(rate));
    }
    const StreamSettings settings = foldSettings(o);
    const FoldPlan plan = makeFoldPlan(in.layout->speakers, o.lfe, o.trimDb);
    if (o.lfe && !in.layout->speakers.has(SpeakerRole::lfe))
        warnAlways(Warning::noLfe, o.in + ": --lfe: the layout " + in.layout->name + " has no LFE channel; nothing is added");
    const SampleKind outKind = outputKind(o, in.kind);
    RunSummary summary;
    double gain = 1.0;
    if (o.hasTarget) {
        summary.hasGain = true;
        summary.gainDb = targetGainDb(o, plan, settings);
        gain = decibelsToGain(summary.gainDb);
    }
    OutputMeter meter;
    const FoldPass pass = foldPass(o, in, plan, settings, o.out, outKind, gain, o.summary.meter() ? &meter : nullptr,
                                   "folding");
    reportFold(o, in, plan, pass, outKind, summary);
    summariseFold(o, in, pass, outKind, summary);
    meter.fill(summary, "Lt/Rt");
    return finishSummary(o.summary, summary);
}

}  // namespace

int runFold(const CommandLine& line) { return fold(foldOptions(line)); }

}  // namespace corv
