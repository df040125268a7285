#include "cli/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/fold_down.h"
#include "engine/level_gains.h"
#include "files/output_file.h"
#include "pipeline/stream_clip.h"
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
    if (positional.size() != 2) usage("fold needs IN.wav and OUT.wav");
    o.in = positional[0];
    o.out = positional[1];
    return o;
}

// What the layout is chosen from: the file's channel count and mask.
struct MixShape {
    int32_t channels = 0;
    bool hasMask = false;
    uint32_t mask = 0;
};

// The layout of the clip, or a one-line refusal naming the file and the layout.
const SurroundLayout& chooseLayout(const FoldOptions& o, const MixShape& clip, std::string& source) {
    const std::string channels = std::to_string(clip.channels) + " channels";
    if (!o.layout.empty()) {
        const SurroundLayout& l = *layoutNamed(o.layout);
        if (l.channels != clip.channels)
            fail(kExitFailure, o.in + ": layout " + l.name + " has " + std::to_string(l.channels) + " channels, the file " + channels);
        source = "given by --layout";
        return l;
    }
    if (clip.hasMask) {
        const SurroundLayout* l = layoutOfMask(clip.mask);
        const std::string speakers = maskSpeakers(clip.mask);
        if (!l) {
            const bool frontPair = (clip.mask & (kSpeakerFL | kSpeakerFR)) == (kSpeakerFL | kSpeakerFR);
            fail(kExitFailure, o.in + ": layout " + speakers + (frontPair ? " is not one the fold takes" : " has no front pair") +
                        " (it takes " + layoutNames() + "; give --layout if the mask is wrong)");
        }
        if (l->channels != clip.channels)
            fail(kExitFailure, o.in + ": layout " + speakers + " names " + std::to_string(l->channels) + " speakers, the file has " +
                        channels + " (give --layout)");
        source = "from the channel mask";
        return *l;
    }
    if (clip.channels <= 2) fail(kExitFailure, o.in + ": a " + (clip.channels == 1 ? "mono" : "stereo") + " file has nothing to fold: pan it with 'corvantine render'");
    const SurroundLayout* l = defaultLayout(clip.channels);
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

// Reads up to `bytes` of audio; fewer only at the end of the stream.
size_t readAudio(ByteSource& source, uint8_t* p, size_t bytes, const std::string& path) {
    const size_t got = source.read(p, bytes);
    if (got < bytes && !source.error().empty()) fail(kExitFailure, path + ": " + source.error());
    return got;
}

int fold(const FoldOptions& o) {
    checkOutput(o.out, {o.in}, "the output");
    WavInput input;
    failOnInput(openWavInput(o.in, input));
    const WavHeader& header = input.header;
    FileSource& source = *input.source;
    const WavFormat& format = header.format;
    SampleKind kind = SampleKind::pcm16;
    const std::string unsupported = sampleKindOf(format, kind);
    if (!unsupported.empty()) fail(kExitFailure, o.in + ": " + unsupported);
    const MixShape shape{int32_t(format.channels), format.extensible && format.channelMask != 0, format.channelMask};
    std::string layoutSource;
    const SurroundLayout& layout = chooseLayout(o, shape, layoutSource);
    const int32_t rate = int32_t(format.sampleRateHz);

    StreamEncoder encoder;
    if (!openStream(encoder, rate))
        fail(kExitFailure, o.in + ": " + streamRateRefusal(rate));
    StreamSettings s;
    s.simple = o.simple;
    s.network = o.network;
    for (int32_t k = 0; k < kLevelCount; ++k)
        s.gain[k] = o.levelsGiven ? levelGain(nearestSliderPosition(o.levelsDb[k])) : 1.0f;
    if (o.simple && o.levelsGiven) warnAlways("the simple encoder has no channel levels: --levels is ignored");
    if (o.simple && o.networkGiven && o.network == PhaseNetwork::wideband)
        warnAlways("the simple encoder has no phase network: --network is ignored");

    const FoldPlan plan = makeFoldPlan(layout, o.lfe, o.trimDb);
    const SampleKind outKind = outputKind(o, kind);
    const size_t inFrameBytes = size_t(format.channels) * size_t(sampleBytes(kind));
    const size_t outFrameBytes = 2 * size_t(sampleBytes(outKind));
    WavFormat outFormat;
    outFormat.kind = outKind == SampleKind::float32 ? WavSampleType::floating : WavSampleType::pcm;
    outFormat.channels = 2;
    outFormat.bitsPerSample = uint16_t(8 * sampleBytes(outKind));
    outFormat.sampleRateHz = format.sampleRateHz;
    // Wide samples go out in an extensible header, which names the pair FL FR.
    if (outKind == SampleKind::pcm24 || outKind == SampleKind::float32) outFormat.channelMask = 0x3;
    const uint64_t frames = header.lengthKnown ? header.dataBytes / inFrameBytes : 0;

    // Streamed chunk by chunk: constant memory whatever the length.
    std::string error;
    OutputFile out;
    if (!out.open(o.out, true, error)) fail(kExitFailure, o.out + ": " + error);
    const std::vector<uint8_t> head = wavHeaderBytes(outFormat, frames * outFrameBytes, header.lengthKnown);
    if (!out.write(head.data(), head.size(), error)) fail(kExitFailure, o.out + ": " + error);

    constexpr uint32_t kChunk = 4096;
    std::vector<uint8_t> raw(kChunk * inFrameBytes), samples(kChunk * outFrameBytes);
    std::vector<float> in(size_t(kChunk) * format.channels);
    std::vector<float> l(kChunk), c(kChunk), r(kChunk), sur(kChunk), lt(kChunk), rt(kChunk), pair(2 * kChunk);
    std::vector<const float*> channels(format.channels);
    for (uint32_t ch = 0; ch < format.channels; ++ch) channels[ch] = in.data() + ch;
    uint64_t done = 0, overs = 0;
    double peak = 0;
    for (;;) {
        const uint64_t left = header.lengthKnown ? frames - done : kChunk;
        if (left == 0) break;
        const size_t want = size_t(std::min<uint64_t>(kChunk, left)) * inFrameBytes;
        const size_t got = readAudio(source, raw.data(), want, o.in);
        const uint32_t n = uint32_t(got / inFrameBytes);
        if (n == 0) {
            if (header.lengthKnown) fail(kExitFailure, o.in + ": truncated: the data chunk ends early");
            break;
        }
        samplesToFloats(kind, raw.data(), size_t(n) * format.channels, in.data());
        foldFrames(plan, channels.data(), format.channels, n, l.data(), c.data(), r.data(), sur.data());
        renderStreamChannels(encoder, s, l.data(), c.data(), r.data(), sur.data(), lt.data(), rt.data(), n);
        for (uint32_t i = 0; i < n; ++i) {
            pair[2 * i] = lt[i], pair[2 * i + 1] = rt[i];
            peak = std::max({peak, std::fabs(double(lt[i])), std::fabs(double(rt[i]))});
        }
        overs += floatsToSamples(outKind, pair.data(), 2 * size_t(n), samples.data());
        if (!out.write(samples.data(), size_t(n) * outFrameBytes, error)) fail(kExitFailure, o.out + ": " + error);
        done += n;
        if (got < want) {
            if (header.lengthKnown) fail(kExitFailure, o.in + ": truncated: the data chunk ends early");
            break;
        }
    }
    if (!header.lengthKnown) {
        // A pipe's length is known now: the header gets it where the output can seek.
        const std::vector<uint8_t> sized = wavHeaderBytes(outFormat, done * outFrameBytes, true);
        if (sized.size() == head.size()) out.rewriteAt(0, sized.data(), sized.size());
    }
    if (!out.commit(error)) fail(kExitFailure, o.out + ": " + error);

    if (overs > 0) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "the fold went beyond full scale in %llu samples (peak %+.1f dB)%s; try --trim %.0f",
                      static_cast<unsigned long long>(overs), 20.0 * std::log10(peak),
                      outKind == SampleKind::float32 ? "" : ", clipped in the output",
                      std::max(-24.0, std::floor(-20.0 * std::log10(peak)) - 1.0));
        warnAlways(buf);
    }
    if (!quiet()) {
        std::FILE* const said = summaryStream(o.out);
        std::fprintf(said, "read %s: %s (%s), %d Hz, %s, %llu frames\n", o.in.c_str(), layout.name,
                     layoutSource.c_str(), rate, sampleKindName(kind), static_cast<unsigned long long>(done));
        std::fprintf(said, "fold: %s%s\n", describeFold(plan).c_str(),
                     o.trimDb != 0 ? (", all trimmed by " + std::to_string(o.trimDb).substr(0, 5) + " dB").c_str() : "");
        std::fprintf(said, "encoder: %s, %s network%s\n", o.simple ? "simple" : "full",
                     o.simple ? "no" : (o.network == PhaseNetwork::wideband ? "wideband" : "classic"),
                     o.levelsGiven && !o.simple ? ", levels as given" : "");
        std::fprintf(said, "wrote %s: %s stereo Lt/Rt\n", o.out.c_str(), sampleKindName(outKind));
    }
    return 0;
}

}  // namespace

int runFold(const CommandLine& line) { return fold(foldOptions(line)); }

}  // namespace corv
