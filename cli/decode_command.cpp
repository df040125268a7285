// `corvantine decode LTRT.wav OUT.wav`: the engine's active matrix decoder
// streamed from an Lt/Rt file to the speakers of a layout, or with --passive
// the plain passive decode to L, R, C and S it has always written.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/run_summary.h"
#include "core/byte_image.h"
#include "core/speaker_layouts.h"
#include "engine/pair_decoder.h"
#include "files/output_file.h"
#include "pipeline/stream_pipeline.h"
#include "wav/sample_frames.h"
#include "wav/speaker_layouts.h"
#include "wav/wav_input.h"
#ifdef CORV_HEADPHONES
#include "monitor/headphone_decoder.h"
#endif

namespace corv {

namespace {

// A sum of two 16-bit samples halved: exact, rounded half away from zero, never
// out of range.
int16_t half(int32_t sum) { return int16_t(sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2)); }

// Frames per call of a render, as the stream job makes them.
const uint32_t kFramesPerCall = StreamJob{}.framesPerCall;

// Streams the input's frames through `render` into OUT (the tool's reader,
// ring and writer: constant memory); a failure names its file and ends the
// command. Returns the frames written.
// `lagFrames`: the render's lag, taken out (the first frames dropped, the
// last drained through `drain`), so the output lines up with the input.
uint64_t streamDecode(EncodeInput& input, const std::string& inPath, const std::string& outPath,
                      const WavFormat& format, RenderFrames render, OutputMeter* meter, uint32_t lagFrames = 0,
                      std::function<void(uint32_t, uint8_t*)> drain = {}) {
    std::string error;
    OutputFile out;
    if (!out.open(outPath, true, error)) fail(kExitFailure, outPath + ": cannot write: " + error);
    StreamJob job;
    job.input = input.source.get();
    job.lengthKnown = input.header.lengthKnown;
    job.inputBytes = input.header.dataBytes;
    job.inputFrameBytes = int32_t(input.pairFrameBytes());
    job.outputFrameBytes = int32_t(format.channels * (format.bitsPerSample / 8));
    job.output = &out;
    job.outputFormat = format;
    job.renderFrames = std::move(render);
    job.lagFrames = lagFrames;
    job.drain = std::move(drain);
    if (meter) meter->attach(job);
    ProgressBar bar("decoding", longWork(job.lengthKnown, job.inputBytes / uint64_t(job.inputFrameBytes),
                                          input.header.format.sampleRateHz));
    job.progress = bar.callback();
    const StreamResult result = runStream(job);
    if (result.failure != StreamFailure::none)
        fail(kExitFailure, (result.failure == StreamFailure::output ? outPath : inPath) + ": " + result.error);
    if (!out.commit(error)) fail(kExitFailure, outPath + ": cannot write: " + error);
    return result.frames;
}

// The passive 4.0 decode, with the bytes it has always had.
int decodePassive(const std::string& inPath, const std::string& outPath, EncodeInput& input, OutputMeter* meter,
                  RunSummary& summary) {
    const SampleKind kind = input.kind;
    const bool isFloat = kind != SampleKind::pcm8 && kind != SampleKind::pcm16;
    // The four channels in an extensible header, so players take them as 4.0.
    WavFormat quad;
    quad.kind = isFloat ? WavSampleType::floating : WavSampleType::pcm;
    quad.channels = 4;
    quad.bitsPerSample = isFloat ? 32 : 16;
    quad.channelMask = layoutCalled("4.0").mask();
    quad.sampleRateHz = uint32_t(input.rateHz);

    std::vector<float> pair(2 * kFramesPerCall);
    const uint64_t written = streamDecode(input, inPath, outPath, quad, [&](const uint8_t* p, uint32_t frames, uint8_t* dest) {
        if (isFloat) {
            // 24-bit and float: in float frames, each half formed in double and rounded once.
            samplesToFloats(kind, p, 2 * size_t(frames), pair.data());
            for (size_t i = 0; i < frames; ++i) {
                const float lt = pair[2 * i], rt = pair[2 * i + 1];
                const float quad[4] = {lt, rt, float((double(lt) + rt) / 2), float((double(rt) - lt) / 2)};
                for (int k = 0; k < 4; ++k) storeF32(dest + 16 * i + 4 * size_t(k), quad[k]);
            }
            return;
        }
        const bool sixteen = kind == SampleKind::pcm16;
        for (size_t i = 0; i < frames; ++i, p += sixteen ? 4 : 2) {
            // 8-bit samples widen to 16 bits exactly (times 256).
            const int32_t lt = sixteen ? loadI16(p) : (int32_t(p[0]) - 128) * 256;
            const int32_t rt = sixteen ? loadI16(p + 2) : (int32_t(p[1]) - 128) * 256;
            const int16_t quad[4] = {int16_t(lt), int16_t(rt), half(lt + rt), half(rt - lt)};
            for (int k = 0; k < 4; ++k) storeI16(dest + 8 * i + 2 * size_t(k), quad[k]);
        }
    }, meter);
    summary.output = {outPath, 4, uint32_t(input.rateHz), isFloat ? "32-bit float" : "16-bit", "4.0", "FL FR FC BC"};
    summary.frames = written;
    summary.setting("decode", "passive");
    if (!quiet())
        std::fprintf(summaryStream(outPath), "wrote %s: %.3f s of %s 4.0 (L, R, C, S) at %d Hz, a passive decode\n",
                     outPath.c_str(), double(written) / input.rateHz, isFloat ? "32-bit float" : "16-bit",
                     input.rateHz);
    return 0;
}

// The active decode's and the headphones' output samples: --format 16, 24 or
// float (the default), converted from the float outputs by the rule every
// command writes with, the samples beyond full scale counted.
class DecodeOutput {
public:
    explicit DecodeOutput(const CommandLine& line) {
        const std::string f = line.text(OptionId::decodeFormat, "float");
        kind_ = f == "16" ? SampleKind::pcm16 : f == "24" ? SampleKind::pcm24 : SampleKind::float32;
    }
    WavFormat format(int32_t channels, uint32_t mask, int32_t rateHz) const {
        WavFormat w;
        w.kind = kind_ == SampleKind::float32 ? WavSampleType::floating : WavSampleType::pcm;
        w.channels = uint16_t(channels);
        w.bitsPerSample = uint16_t(8 * sampleBytes(kind_));
        w.channelMask = mask;
        w.sampleRateHz = uint32_t(rateHz);
        return w;
    }
    // Frame i's `channels` outputs, one from each plane, into the call's frames.
    void interleave(const float* const* planes, int32_t channels, uint32_t frames) {
        frames_.resize(size_t(channels) * frames);
        for (size_t i = 0; i < frames; ++i)
            for (int32_t k = 0; k < channels; ++k) frames_[size_t(channels) * i + size_t(k)] = planes[k][i];
    }
    void store(uint8_t* dest) { overs_ += floatsToSamples(kind_, frames_.data(), frames_.size(), dest); }
    const char* name() const { return sampleKindName(kind_); }
    uint64_t overs() const { return overs_; }
    void warn(const std::string& outPath) const {
        warnFullScale(outPath, overs_, 0, kind_ == SampleKind::float32);
    }

private:
    SampleKind kind_ = SampleKind::float32;
    std::vector<float> frames_;
    uint64_t overs_ = 0;
};

// A call's frames of the pair as two float signals (pair: scratch for both).
void splitPair(SampleKind kind, const uint8_t* p, uint32_t frames, std::vector<float>& pair, std::vector<float>& lt,
               std::vector<float>& rt) {
    samplesToFloats(kind, p, 2 * size_t(frames), pair.data());
    for (size_t i = 0; i < frames; ++i) lt[i] = pair[2 * i], rt[i] = pair[2 * i + 1];
}

// The pair streamed into OUT a call at a time: each call's frames split into
// lt and rt, then `decode` writes the call's output frames from them. A
// decoder that lags by `lagFrames` has its lag taken out: the first frames are
// dropped and silence after the end gives the last ones.
uint64_t streamPair(EncodeInput& input, const std::string& inPath, const std::string& outPath, const WavFormat& format,
                    OutputMeter* meter, uint32_t lagFrames, std::vector<float>& lt, std::vector<float>& rt,
                    const std::function<void(uint32_t, uint8_t*)>& decode) {
    const SampleKind kind = input.kind;
    std::vector<float> pair(2 * kFramesPerCall);
    return streamDecode(
        input, inPath, outPath, format,
        [&](const uint8_t* p, uint32_t frames, uint8_t* dest) {
            splitPair(kind, p, frames, pair, lt, rt);
            decode(frames, dest);
        },
        meter, lagFrames,
        [&](uint32_t frames, uint8_t* dest) {
            std::fill(lt.begin(), lt.end(), 0.0f);
            std::fill(rt.begin(), rt.end(), 0.0f);
            decode(frames, dest);
        });
}

// Where the steering sent the sound, for the summary: "FL 40%, FC 21%, ...,
// unsteered 12%" (outputs under 0.5 % left out).
std::string steeringSummary(const PairDecoder& d) {
    const SteeringTally& t = d.tally();
    const double total = t.total();
    if (!(total > 0)) return "nothing to steer (silence)";
    std::string text;
    char part[64];
    for (int32_t k = 0; k < d.channels(); ++k) {
        if (t.steered[k] < 0.005 * total) continue;
        std::snprintf(part, sizeof part, "%s%s %.0f%%", text.empty() ? "" : ", ", speakerFacts(d.speakers().role[k]).name,
                      100 * t.steered[k] / total);
        text += part;
    }
    std::snprintf(part, sizeof part, "%sunsteered %.0f%%", text.empty() ? "" : ", ", 100 * t.unsteered / total);
    char radius[96];
    std::snprintf(radius, sizeof radius, "; steering radius %.2f on average, 95%% of the energy under %.2f",
                  t.meanRadius(), t.radiusQuantile(0.95));
    return "steered " + text + part + radius;
}

// Where the steering sent the sound, for the JSON summary.
SteeringFacts steeringFacts(const PairDecoder& d) {
    SteeringFacts f;
    const SteeringTally& t = d.tally();
    const double total = t.total();
    for (int32_t k = 0; k < d.channels(); ++k)
        f.steered.emplace_back(speakerFacts(d.speakers().role[k]).name, total > 0 ? t.steered[k] / total : 0.0);
    f.unsteered = total > 0 ? t.unsteered / total : 0.0;
    f.meanRadius = t.meanRadius();
    f.radius95 = t.radiusQuantile(0.95);
    return f;
}

void summariseActive(const PairDecoder& d, const std::string& outPath, int32_t rateHz, uint32_t channels,
                     uint64_t frames, RunSummary& summary) {
    summary.output = {outPath, channels, uint32_t(rateHz), "32-bit float", layoutOfSpeakers(d.speakers())->name,
                      speakerNames(d.speakers())};
    summary.frames = frames;
    summary.setting("decode", "active");
    summary.setting("core", d.core() == DecoderCore::tiles ? "tiles" : "low-latency");
    if (d.core() == DecoderCore::lowLatency) summary.setting("bands", double(d.bandCount()));
    else summary.setting("latencyFrames", double(d.latencyFrames()));
    summary.hasSteering = true;
    summary.steering = steeringFacts(d);
}

// What the decode was, for the summary: "steered per time-frequency tile
// (a 1024-frame transform, its 21.3 ms lag taken out)" or "in 4 bands (the
// low-latency core)".
std::string coreSummary(const PairDecoder& d, double rateHz) {
    char text[160];
    if (d.core() == DecoderCore::tiles)
        std::snprintf(text, sizeof text, "steered per time-frequency tile (a %d-frame transform, its %.1f ms lag taken out)",
                      d.latencyFrames(), 1000.0 * d.latencyFrames() / rateHz);
    else
        std::snprintf(text, sizeof text, "in %d band%s (the low-latency core)", d.bandCount(), d.bandCount() == 1 ? "" : "s");
    return text;
}

int decodeActive(const std::string& inPath, const std::string& outPath, EncodeInput& input,
                 const DecoderSettings& settings, DecoderCore core, DecodeOutput& samples, OutputMeter* meter,
                 RunSummary& summary) {
    PairDecoder decoder(input.rateHz, settings, core);
    const int32_t channels = decoder.channels();
    const WavFormat format = samples.format(channels, maskOf(decoder.speakers()), input.rateHz);

    // Buffers for one call, made once: the stream runs in constant memory.
    std::vector<float> lt(kFramesPerCall), rt(kFramesPerCall);
    std::vector<float> planar(size_t(channels) * kFramesPerCall);
    float* outputs[kMaxDecoderOutputs];
    for (int32_t k = 0; k < channels; ++k) outputs[k] = planar.data() + size_t(k) * kFramesPerCall;
    const uint64_t written = streamPair(input, inPath, outPath, format, meter, uint32_t(decoder.latencyFrames()), lt, rt,
                                        [&](uint32_t frames, uint8_t* dest) {
                                            decoder.process(lt.data(), rt.data(), outputs, frames);
                                            samples.interleave(outputs, channels, frames);
                                            samples.store(dest);
                                        });
    summariseActive(decoder, outPath, input.rateHz, uint32_t(channels), written, summary);
    summary.output.sample = samples.name();
    samples.warn(outPath);
    summary.clippedSamples = samples.overs();
    if (!quiet())
        std::fprintf(summaryStream(outPath),
                     "wrote %s: %.3f s of %s %s (%s) at %d Hz, an active decode %s; %s\n",
                     outPath.c_str(), double(written) / input.rateHz, samples.name(),
                     layoutOfSpeakers(decoder.speakers())->name, speakerNames(decoder.speakers()).c_str(), input.rateHz,
                     coreSummary(decoder, input.rateHz).c_str(), steeringSummary(decoder).c_str());
    return 0;
}

#ifdef CORV_HEADPHONES
// The decode heard on headphones: the speakers through the measured set into
// a stereo float file, in time with the input (the monitor's aligned timing).
int decodeHeadphones(const std::string& inPath, const std::string& outPath, EncodeInput& input,
                     const DecoderSettings& settings, DecoderCore core, const std::string& sofaPath,
                     DecodeOutput& samples, OutputMeter* meter, RunSummary& summary) {
    constexpr int32_t kBlockFrames = 1024;  // divides the stream's calls: no call ends inside a block
    static_assert(4096 % kBlockFrames == 0, "the stream's calls are 4096 frames");
    HeadphoneDecoder::Opened opened =
        HeadphoneDecoder::open(sofaPath, input.rateHz, settings, kBlockFrames, MonitorTiming::aligned, core);
    if (!opened.decoder)
        fail(kExitFailure, sofaPath + ": cannot read the head-related responses at " + std::to_string(input.rateHz) +
                               " Hz: " + describeSofaError(opened.error));
    HeadphoneDecoder& monitor = *opened.decoder;
    const WavFormat format = samples.format(2, kSpeakerFL | kSpeakerFR, input.rateHz);

    std::vector<float> lt(kFramesPerCall), rt(kFramesPerCall), left(kFramesPerCall), right(kFramesPerCall);
    const uint64_t written = streamPair(input, inPath, outPath, format, meter, uint32_t(monitor.latencyFrames()), lt, rt,
                                        [&](uint32_t frames, uint8_t* dest) {
                                            monitor.process(lt.data(), rt.data(), left.data(), right.data(), frames);
                                            const float* const ears[2] = {left.data(), right.data()};
                                            samples.interleave(ears, 2, frames);
                                            samples.store(dest);
                                        });
    samples.warn(outPath);
    summary.clippedSamples = samples.overs();
    const PairDecoder& decoder = monitor.decoder();
    if (settings.active) summariseActive(decoder, outPath, input.rateHz, 2, written, summary);
    summary.output = {outPath, 2, uint32_t(input.rateHz), samples.name(), "headphones", "FL FR"};
    summary.frames = written;
    summary.setting("headphones", sofaPath);
    if (!quiet())
        std::fprintf(summaryStream(outPath),
                     "wrote %s: %.3f s of %s stereo for headphones at %d Hz: the %s decode's %s (%s) heard "
                     "through %s; %s\n",
                     outPath.c_str(), double(written) / input.rateHz, samples.name(), input.rateHz,
                     settings.active ? "active" : "passive", layoutOfSpeakers(decoder.speakers())->name,
                     speakerNames(decoder.speakers()).c_str(),
                     sofaPath.c_str(), settings.active ? steeringSummary(decoder).c_str() : "no steering");
    return 0;
}
#endif

}  // namespace

int runDecode(const CommandLine& line) {
    const std::vector<std::string>& positional = line.positional;
    needPositional(positional, 2, "decode needs LTRT.wav and OUT.wav");
    const bool passive = line.has(OptionId::passive);
    DecoderSettings settings;
    if (line.has(OptionId::decodeLayout)) {
        settings.speakers = layoutNamed(line.text(OptionId::decodeLayout))->speakers;
        if (passive && !(settings.speakers == layoutCalled("4.0").speakers)) usage("decode: --passive decodes to 4.0 only");
    }
    settings.surroundDelayMs = line.number(OptionId::surroundDelay, kDefaultSurroundDelayMs);
    settings.bandCount = int32_t(line.number(OptionId::bands, kDefaultDecoderBands));
    // --bands sets the low-latency core's bands, and so chooses it.
    const DecoderCore core =
        line.has(OptionId::lowLatency) || line.has(OptionId::bands) ? DecoderCore::lowLatency : DecoderCore::tiles;
    const std::string& inPath = positional[0];
    const std::string& outPath = positional[1];
    const bool headphones = line.has(OptionId::headphones);
    if (line.has(OptionId::sofa) && !headphones) usage("decode: --sofa chooses the set --headphones hears through");
    if (passive && !headphones && line.has(OptionId::decodeFormat))
        usage("decode: --passive writes its own samples (16-bit from an 8 or 16-bit file, float from 24-bit or "
              "float); --format is the active decode's and --headphones'");
    DecodeOutput samples(line);
    checkOutput(outPath, {inPath}, "the output");
    const SummaryRequest request = summaryRequest(line, outPath, {inPath});

    EncodeInput input;
    failOnInput(openEncodeInput(inPath, "decode reads the two channels Lt and Rt of an encode", input));
    warnReadPast(inPath, input.header.note);
    if ((!passive || headphones) && input.rateHz > kMaxDecoderRateHz)
        fail(kExitFailure, inPath + ": " + std::to_string(input.rateHz) + " Hz: the decoder runs at up to " +
                               std::to_string(int32_t(kMaxDecoderRateHz)) + " Hz");
    RunSummary summary;
    summary.command = "decode";
    summary.input = {inPath, 2, uint32_t(input.rateHz), sampleKindName(input.kind), "Lt/Rt", "Lt Rt"};
    summary.setting("surroundDelayMs", settings.surroundDelayMs);
    OutputMeter meter;
    OutputMeter* const measure = request.meter() ? &meter : nullptr;
#ifdef CORV_HEADPHONES
    if (headphones) {
        if (passive) settings.speakers = layoutCalled("4.0").speakers, settings.active = false;
        const std::string sofaPath = line.has(OptionId::sofa) ? line.text(OptionId::sofa) : kDefaultSofaPath;
        decodeHeadphones(inPath, outPath, input, settings, core, sofaPath, samples, measure, summary);
    } else
#endif
    if (passive) decodePassive(inPath, outPath, input, measure, summary);
    else decodeActive(inPath, outPath, input, settings, core, samples, measure, summary);
    meter.fill(summary, summary.output.layout + " (" + summary.output.speakers + ")");
    return finishSummary(request, summary);
}

}  // namespace corv
