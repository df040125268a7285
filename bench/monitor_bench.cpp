// The headphone monitor's cost: 48 kHz speaker feeds of 5.1 and 7.1 through the
// distribution's measured set, in a host's 1024-frame calls, printed as
// multiples of real time on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "monitor/headphone_decoder.h"
#include "monitor/speaker_monitor.h"

namespace corv {
namespace {

constexpr double kRateHz = 48000.0;
constexpr uint32_t kCallFrames = 1024;

void monitorRealTime(benchmark::State& state) {
    const uint32_t mask = static_cast<uint32_t>(state.range(0));
    const int32_t block = static_cast<int32_t>(state.range(1));
    SpeakerMonitor::Opened opened = SpeakerMonitor::open(kDefaultSofaPath, kRateHz, mask, block);
    if (!opened.monitor) {
        state.SkipWithError("no measured set");
        return;
    }
    SpeakerMonitor& monitor = *opened.monitor;
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<std::vector<float>> feeds(static_cast<size_t>(monitor.channels()), std::vector<float>(kCallFrames));
    std::vector<const float*> in;
    for (auto& f : feeds) {
        for (float& x : f) x = d(gen);
        in.push_back(f.data());
    }
    std::vector<float> left(kCallFrames), right(kCallFrames);
    for (auto _ : state) {
        monitor.process(in.data(), kCallFrames, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
    }
    const double frames = static_cast<double>(state.iterations()) * kCallFrames;
    state.counters["x_real_time"] = benchmark::Counter(frames / kRateHz, benchmark::Counter::kIsRate);
    state.counters["filter_frames"] = monitor.filterFrames();
}
BENCHMARK(monitorRealTime)->Args({0x3F, 256})->Args({0x3F, 1024})->Args({0x63F, 256})->Unit(benchmark::kMicrosecond);

// The whole headphone monitor of a pair: the active decoder's 5.1 (or 7.1)
// heard through the set, as `decode --headphones` and the headphone plug-in run it.
void headphoneDecodeRealTime(benchmark::State& state) {
    DecoderSettings settings;
    settings.speakers = layoutCalled(state.range(0) == 8 ? "7.1" : "5.1").speakers;
    HeadphoneDecoder::Opened opened = HeadphoneDecoder::open(kDefaultSofaPath, kRateHz, settings, 256);
    if (!opened.decoder) {
        state.SkipWithError("no measured set");
        return;
    }
    std::mt19937 gen(2);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> lt(kCallFrames), rt(kCallFrames), left(kCallFrames), right(kCallFrames);
    for (uint32_t i = 0; i < kCallFrames; ++i) lt[i] = d(gen), rt[i] = 0.5f * lt[i] + d(gen) * 0.5f;
    for (auto _ : state) {
        opened.decoder->process(lt.data(), rt.data(), left.data(), right.data(), kCallFrames);
        benchmark::DoNotOptimize(left.data());
    }
    const double frames = static_cast<double>(state.iterations()) * kCallFrames;
    state.counters["x_real_time"] = benchmark::Counter(frames / kRateHz, benchmark::Counter::kIsRate);
}
BENCHMARK(headphoneDecodeRealTime)->Arg(6)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corv

BENCHMARK_MAIN();
