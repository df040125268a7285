// How fast `corvantine analyze` does its work, as multiples of real time, on
// one core: the calibration (the engine's encodes of the test signal at every
// grid position), the window measurement and placement, and the intended walk,
// for a 6 s and a 60 s clip of 16-bit stereo at 44100 Hz along a moving path.
// File reading and the picture are left out (they are linear and small).
//
// The last lines printed are the summary:
//   analyze: calibration C ms; 6 s clip A ms (N x real time); 60 s clip B ms (M x real time)
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/field_analysis.h"
#include "core/byte_image.h"
#include "core/settings_block.h"
#include "render/block_setup.h"
#include "render/path_walk.h"
#include "render/render_buffer.h"

namespace corv {
namespace {

constexpr int32_t kRateHz = 44100;
constexpr int16_t kFlags = kFormatStereo | kFormat16Bit;

struct Encode {
    std::vector<uint8_t> block;  // as the render found it
    std::vector<float> lt, rt;
};

// `seconds` of noise rendered once round the field.
Encode encodeClip(int32_t seconds) {
    Encode e;
    const int32_t frames = seconds * kRateHz;
    e.block = newSettingsBlock(kFlags);
    set(e.block.data(), block::sampleRate, kRateHz);
    constexpr int32_t kPoints = 400;
    for (int32_t i = 0; i < kPoints; ++i) {
        const double a = 2 * 3.141592653589793 * i / kPoints;
        setPathX(e.block.data(), i, int16_t(255 - 250 * std::sin(a)));
        setPathY(e.block.data(), i, int16_t(127 - 125 * std::cos(a)));
        setPathTime(e.block.data(), i, 1 + i * (frames / kPoints));
    }
    setPathTime(e.block.data(), kPoints, 0);
    set(e.block.data(), block::pointCount, int16_t(kPoints));
    std::vector<uint8_t> audio(size_t(frames) * 4);
    uint32_t seed = 5;
    for (int32_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int16_t v = int16_t(int32_t(seed >> 20) - 2048);
        storeI16(audio.data() + 4 * i, v);
        storeI16(audio.data() + 4 * i + 2, v);
    }
    std::vector<uint8_t> work = e.block;
    const int32_t bytes = int32_t(audio.size());
    renderBuffer(bufferCall(work.data(), audio.data(), audio.data(), 0, bytes, {bytes, kFlags, kRateHz}));
    e.lt.resize(size_t(frames));
    e.rt.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i) {
        e.lt[size_t(i)] = float(loadI16(audio.data() + 4 * i) / 32768.0);
        e.rt[size_t(i)] = float(loadI16(audio.data() + 4 * i + 2) / 32768.0);
    }
    return e;
}

// What the command does after reading the file.
size_t analyse(const Encode& e) {
    WindowMeter meter(kRateHz);
    meter.push(e.lt.data(), e.rt.data(), int32_t(e.lt.size()));
    std::vector<FieldWindow> windows = meter.finish();
    placeWindows(calibrateField(e.block.data(), kRateHz), windows);
    ClipPathWalk walk(e.block.data(), kRateHz, kFlags, 16384);
    std::vector<int16_t> xs, ys;
    double sum = 0;
    for (const FieldWindow& w : windows) {
        xs.resize(size_t(w.frames));
        ys.resize(size_t(w.frames));
        walk.next(w.frames, xs.data(), ys.data());
        sum += fieldDistance(w.x, w.y, xs[0], ys[0]);
    }
    benchmark::DoNotOptimize(sum);
    return windows.size();
}

const Encode& clip(int32_t seconds) {
    static const Encode six = encodeClip(6), sixty = encodeClip(60);
    return seconds == 6 ? six : sixty;
}

void BM_Calibration(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(calibrateField(clip(6).block.data(), kRateHz).points.size());
}
BENCHMARK(BM_Calibration)->Unit(benchmark::kMillisecond);

void BM_Analyse(benchmark::State& state) {
    const Encode& e = clip(int32_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(analyse(e));
    state.counters["x_real_time"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Analyse)->Arg(6)->Arg(60)->Unit(benchmark::kMillisecond);

double bestMs(int repeats, const std::function<void()>& f) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        best = ms < best ? ms : best;
    }
    return best;
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv) {
    using namespace corv;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double cal = bestMs(5, [] { benchmark::DoNotOptimize(calibrateField(clip(6).block.data(), kRateHz).points.size()); });
    const double six = bestMs(5, [] { analyse(clip(6)); });
    const double sixty = bestMs(3, [] { analyse(clip(60)); });
    std::printf("analyze: calibration %.1f ms; 6 s clip %.1f ms (%.0f x real time); 60 s clip %.1f ms (%.0f x real time)\n",
                cal, six, 6000.0 / six, sixty, 60000.0 / sixty);
    return 0;
}
