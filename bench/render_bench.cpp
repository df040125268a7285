// Frames per second of the render paths on the same material: three seconds of
// 16-bit stereo audio at 44100 Hz along a path that moves across the field,
// rendered in host-sized buffers through renderBuffer, by the reference path
// and by the fast path, for both encoders. As a floor for the full encoder: a
// bare loop of only the three all-pass recurrences over the same frames, with
// the canonical rounding, which no frame-by-frame encoder can beat because each
// frame's sections wait for the previous frame's states.
//
// The float stream entry (the plug-ins' path) renders the same material as
// float32 planar buffers, x = s / 32768, in calls of a host's buffer with the
// position moving from call to call.
//
// The discrete layouts (the same source, calls and moving positions, to 5.1
// and 7.1 interleaved as the tool writes them, and planar as the plug-ins do)
// beside the float stream's Lt/Rt: they have no filters, so they must not be
// slower.
//
// The float stream at 48, 96 and 192 kHz, both networks, on the same frames:
// the cost per frame of the high rates against 48 kHz's.
//
// The last lines printed are the summary:
//   full by rate: 96 kHz R x, 192 kHz Q x the cost per frame at 48 kHz (wideband alike)
//   discrete: 5.1 N frames/s (R x full stream), 7.1 ... 
//   float: full N frames/s (R x full/fast), simple M frames/s (Q x simple/fast)
//   simple: fast N frames/s, reference M frames/s
//   full: fast N frames/s, reference M frames/s, allpass-floor B frames/s
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/x86/target.h"
#include "engine/coefficient_sets.h"
#include "engine/fast_encoder.h"
#include "engine/pan_law.h"
#include "render/discrete_stream.h"
#include "render/render_buffer.h"
#include "render/stream_render.h"
#include "core/settings_block.h"

namespace corv {
namespace {

constexpr int32_t kRateHz = 44100;
constexpr int32_t kFrames = 3 * kRateHz;
constexpr int32_t kBufferFrames = 4096;  // a host's buffer

// The material: a 441 Hz triangle in the left channel with some noise, an
// 1225 Hz triangle in the right, the mean of both as the input.
const std::vector<uint8_t>& material() {
    static const std::vector<uint8_t> audio = [] {
        std::vector<uint8_t> a(size_t(kFrames) * 4);
        uint32_t seed = 12345;
        for (int32_t n = 0; n < kFrames; ++n) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t tri = n % 100 < 50 ? n % 100 : 100 - n % 100;
            const int32_t tri2 = n % 36 < 18 ? n % 36 : 36 - n % 36;
            storeI16(&a[size_t(n) * 4], int16_t(tri * 480 - 12000 + int32_t(seed >> 22) - 512));
            storeI16(&a[size_t(n) * 4 + 2], int16_t(tri2 * 1000 - 9000));
        }
        return a;
    }();
    return audio;
}

// A block whose path sweeps the field: a new point every 100 frames.
std::vector<uint8_t> makeBlock(int16_t encoderMode) {
    std::vector<uint8_t> b(kSettingsBlockBytes, 0);
    applyDefaults(b.data());
    checkLayout(b.data());
    set(b.data(), block::sampleRate, kRateHz);
    set(b.data(), block::encoderMode, encoderMode);
    set(b.data(), block::inputChannel, int16_t(2));
    const int32_t points = kFrames / 100;
    for (int32_t i = 0; i < points && i < block::kPathEntryLimit; ++i) {
        setPathX(b.data(), i, int16_t(i * 7 % 512));
        setPathY(b.data(), i, int16_t(i * 3 % 256));
        setPathTime(b.data(), i, 100 * (i + 1));
    }
    return b;
}

void renderClip(std::vector<uint8_t>& blockBytes, std::vector<uint8_t>& dest, RenderPath path, FastKernel kernel) {
    const std::vector<uint8_t>& source = material();
    for (int32_t first = 0; first < kFrames; first += kBufferFrames) {
        const int32_t frames = kFrames - first < kBufferFrames ? kFrames - first : kBufferFrames;
        renderBuffer(bufferCall(blockBytes.data(), source.data() + size_t(first) * 4, dest.data() + size_t(first) * 4,
                                first * 4, frames * 4, {0, int16_t(kFormatStereo | kFormat16Bit), kRateHz}),
                     path, kernel);
    }
}

void BM_Render(benchmark::State& state, int16_t encoderMode, RenderPath path, FastKernel kernel) {
    std::vector<uint8_t> b = makeBlock(encoderMode);
    std::vector<uint8_t> dest(material().size());
    for (auto _ : state) {
        renderClip(b, dest, path, kernel);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}

// The material as the float stream takes it: one buffer per channel.
struct PlanarMaterial {
    std::vector<float> left, right;
};

const PlanarMaterial& planarMaterial() {
    static const PlanarMaterial planar = [] {
        PlanarMaterial p;
        const std::vector<uint8_t>& audio = material();
        for (int32_t n = 0; n < kFrames; ++n) {
            p.left.push_back(float(loadI16(&audio[size_t(n) * 4]) / 32768.0));
            p.right.push_back(float(loadI16(&audio[size_t(n) * 4 + 2]) / 32768.0));
        }
        return p;
    }();
    return planar;
}

// `rateHz`: the same frames taken at another rate (the high rates' sets and
// image filter at 96 and 192 kHz), for the cost per frame at each rate.
void BM_Stream(benchmark::State& state, bool simple, int32_t rateHz, PhaseNetwork network) {
    const PlanarMaterial& in = planarMaterial();
    std::vector<float> lt(static_cast<size_t>(kFrames)), rt(static_cast<size_t>(kFrames));
    StreamEncoder e;
    openStream(e, rateHz);
    StreamSettings s;
    s.network = network;
    s.simple = simple;
    s.inputChannel = 2;
    for (auto _ : state) {
        for (int32_t first = 0, call = 0; first < kFrames; first += kBufferFrames, ++call) {
            const int32_t frames = kFrames - first < kBufferFrames ? kFrames - first : kBufferFrames;
            s.x = int16_t(call * 7 % 512);
            s.y = int16_t(call * 3 % 256);
            renderStream(e, s, &in.left[size_t(first)], &in.right[size_t(first)], &lt[size_t(first)],
                         &rt[size_t(first)], uint32_t(frames));
        }
        benchmark::DoNotOptimize(lt.data());
        benchmark::DoNotOptimize(rt.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}

// The discrete render of the stream's source at the stream's positions, held
// per call: interleaved (the tool's file) or planar (a plug-in's buffers).
void BM_Discrete(benchmark::State& state, const DiscreteLayout* layout, bool planar) {
    const PlanarMaterial& in = planarMaterial();
    const size_t channels = size_t(layout->channels);
    std::vector<float> out(static_cast<size_t>(kFrames) * channels);
    DiscreteStreamSettings s;
    DiscreteStream d;
    d.open(*layout, kRateHz, s);
    float* outs[kMaxDiscreteChannels];
    for (auto _ : state) {
        for (int32_t first = 0, call = 0; first < kFrames; first += kBufferFrames, ++call) {
            const int32_t frames = kFrames - first < kBufferFrames ? kFrames - first : kBufferFrames;
            for (size_t c = 0; c < channels; ++c)
                outs[c] = planar ? out.data() + c * size_t(kFrames) + size_t(first) : out.data() + size_t(first) * channels + c;
            d.renderAt(s, int16_t(call * 7 % 512), int16_t(call * 3 % 256), &in.left[size_t(first)],
                       &in.right[size_t(first)], uint32_t(frames), outs, planar ? 1 : channels);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}

// The FIR outputs of the material's surround, band by band, as the full encoder
// forms them at the path's positions (the floor's input; its values only need
// to be realistic, not the encoder's own).
struct Bands {
    std::vector<float> low, mid, high;
};

const Bands& bands() {
    static const Bands b = [] {
        Bands out;
        const std::vector<uint8_t>& audio = material();
        const CoefficientSet& set = selectCoefficientSet(kRateHz);
        std::vector<double> s(size_t(kFrames) + 30, 0.0), u(size_t(kFrames) + fir::kChunkPad);
        for (int32_t n = 0; n < kFrames; ++n) {
            const float x = float((loadI16(&audio[size_t(n) * 4]) + loadI16(&audio[size_t(n) * 4 + 2])) / 65536.0);
            const PanGains g = computePanGains(int16_t(n / 100 * 7 % 512), int16_t(n / 100 * 3 % 256));
            s[size_t(n) + 30] = float(double(x) * g.surround);
        }
        const float* taps[3] = {set.lowTaps, set.midTaps, set.highTaps};
        std::vector<float>* dst[3] = {&out.low, &out.mid, &out.high};
        for (int32_t band = 0; band < 3; ++band) {
            double t[31];
            for (int32_t k = 0; k < 31; ++k) t[k] = taps[band][k];
            fir::portable(s.data(), t, 30, u.data(), kFrames, nullptr);
            dst[band]->assign(u.begin(), u.begin() + kFrames);
        }
        return out;
    }();
    return b;
}

void BM_AllPassFloor(benchmark::State& state) {
    const Bands& b = bands();
    const CoefficientSet& set = selectCoefficientSet(kRateHz);
    const float a0 = set.allPassCoef[0], a1 = set.allPassCoef[1], a2 = set.allPassCoef[2];
    std::vector<float> P(static_cast<size_t>(kFrames));
    float s0 = 0, s1 = 0, s2 = 0;
    for (auto _ : state) {
        for (int32_t n = 0; n < kFrames; ++n) {
            const float vLow = float(s0 - double(a0) * b.low[size_t(n)]);
            s0 = float(b.low[size_t(n)] + double(a0) * vLow);
            const float vMid = float(s1 - double(a1) * b.mid[size_t(n)]);
            s1 = float(b.mid[size_t(n)] + double(a1) * vMid);
            const float vHigh = float(s2 - double(a2) * b.high[size_t(n)]);
            s2 = float(b.high[size_t(n)] + double(a2) * vHigh);
            P[size_t(n)] = float((double(vHigh) + vMid + vLow) * 0.707f);
        }
        benchmark::DoNotOptimize(P.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}

// Keeps every benchmark's frames per second for the summary: the median when
// the run is repeated (--benchmark_repetitions), else the one measurement.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> framesPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto it = run.counters.find("items_per_second");
            if ((single || median) && it != run.counters.end())
                framesPerSecond[run.run_name.str()] = it->second.value;
        }
    }
};

// The clock, estimated from a chain of dependent integer additions (one cycle
// each on every x86 core of the last two decades), for cycles per frame.
double estimatedClockHz() {
#if defined(CORV_X86_64)
    uint64_t x = 0;
    constexpr int64_t kSteps = 200000000;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < kSteps; ++i) asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 4.0 * double(kSteps) / seconds;
#else
    return 0.0;
#endif
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv) {
    using namespace corv;
    benchmark::RegisterBenchmark("simple/reference", BM_Render, int16_t(1), RenderPath::reference, FastKernel::automatic);
    benchmark::RegisterBenchmark("simple/fast", BM_Render, int16_t(1), RenderPath::fast, FastKernel::automatic);
    benchmark::RegisterBenchmark("simple/fast-sse2", BM_Render, int16_t(1), RenderPath::fast, FastKernel::sse2);
    benchmark::RegisterBenchmark("full/reference", BM_Render, int16_t(0), RenderPath::reference, FastKernel::automatic);
    benchmark::RegisterBenchmark("full/fast", BM_Render, int16_t(0), RenderPath::fast, FastKernel::automatic);
    benchmark::RegisterBenchmark("full/fast-sse2", BM_Render, int16_t(0), RenderPath::fast, FastKernel::sse2);
    benchmark::RegisterBenchmark("full/fast-portable", BM_Render, int16_t(0), RenderPath::fast, FastKernel::portable);
    benchmark::RegisterBenchmark("full/allpass-floor", BM_AllPassFloor);
    benchmark::RegisterBenchmark("simple/stream-float", BM_Stream, true, kRateHz, PhaseNetwork::classic);
    benchmark::RegisterBenchmark("full/stream-float", BM_Stream, false, kRateHz, PhaseNetwork::classic);
    // The rates per frame: 48 kHz is a set of its own class, 96 and 192 kHz the high-rate sets.
    for (const int32_t rate : {48000, 96000, 192000}) {
        const std::string khz = std::to_string(rate / 1000);
        benchmark::RegisterBenchmark(("full/stream-float-" + khz + "k").c_str(), BM_Stream, false, rate,
                                     PhaseNetwork::classic);
        benchmark::RegisterBenchmark(("wideband/stream-float-" + khz + "k").c_str(), BM_Stream, false, rate,
                                     PhaseNetwork::wideband);
    }
    static const DiscreteLayout k51 = discreteLayoutOf(layoutCalled("5.1").speakers);
    static const DiscreteLayout k71 = discreteLayoutOf(layoutCalled("7.1").speakers);
    benchmark::RegisterBenchmark("discrete/5.1", BM_Discrete, &k51, false);
    benchmark::RegisterBenchmark("discrete/7.1", BM_Discrete, &k71, false);
    benchmark::RegisterBenchmark("discrete/5.1-planar", BM_Discrete, &k51, true);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto fps = [&](const char* name) {
        const auto it = reporter.framesPerSecond.find(name);
        return it == reporter.framesPerSecond.end() ? 0.0 : it->second;
    };
    const double clockHz = estimatedClockHz();
    if (clockHz > 0) {
        std::printf("clock about %.2f GHz (dependent-add chain); cycles per frame:\n", clockHz / 1e9);
        for (const auto& [name, rate] : reporter.framesPerSecond)
            if (rate > 0) std::printf("  %-20s %7.1f\n", name.c_str(), clockHz / rate);
    }
    std::printf("full: fast/reference %.1fx, fast/allpass-floor %.2f\n", fps("full/fast") / fps("full/reference"),
                fps("full/fast") / fps("full/allpass-floor"));
    std::printf("float: full %.0f frames/s (%.2fx full/fast), simple %.0f frames/s (%.2fx simple/fast)\n",
                fps("full/stream-float"), fps("full/stream-float") / fps("full/fast"), fps("simple/stream-float"),
                fps("simple/stream-float") / fps("simple/fast"));
    std::printf("discrete: 5.1 %.0f frames/s (%.2fx full stream), 7.1 %.0f frames/s (%.2fx), 5.1 planar %.0f frames/s\n",
                fps("discrete/5.1"), fps("discrete/5.1") / fps("full/stream-float"), fps("discrete/7.1"),
                fps("discrete/7.1") / fps("full/stream-float"), fps("discrete/5.1-planar"));
    for (const char* network : {"full", "wideband"}) {
        const std::string base = std::string(network) + "/stream-float-";
        const double at48 = fps((base + "48k").c_str());
        std::printf("%s by rate: 96 kHz %.2fx, 192 kHz %.2fx the cost per frame at 48 kHz\n", network,
                    at48 / fps((base + "96k").c_str()), at48 / fps((base + "192k").c_str()));
    }
    std::printf("simple: fast %.0f frames/s, reference %.0f frames/s\n", fps("simple/fast"), fps("simple/reference"));
    std::printf("full: fast %.0f frames/s, reference %.0f frames/s, allpass-floor %.0f frames/s\n", fps("full/fast"),
                fps("full/reference"), fps("full/allpass-floor"));
    return 0;
}
