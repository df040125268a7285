// The active decoder's cost, as multiples of real time at 48 kHz on one core:
// the tile core (the default) in each layout, the low-latency core in four
// bands and in one, and the passive matrix, over the same programme-like
// pair, in one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/pair_decoder.h"

namespace {

using namespace corv;

constexpr double kRate = 48000;
constexpr size_t kFrames = 4096;  // one call, as the tool makes them

// A source wandering over the field over decorrelated ambience.
struct Pair {
    std::vector<float> lt = std::vector<float>(kFrames), rt = std::vector<float>(kFrames);
    Pair() {
        uint32_t s = 1;
        auto noise = [&] {
            s = s * 1664525u + 1013904223u;
            return float(int32_t(s) / 2147483648.0);
        };
        for (size_t i = 0; i < kFrames; ++i) {
            const float x = 0.3f * noise(), t = float(i) / kFrames;
            lt[i] = x * (1 - t) + 0.05f * noise();
            rt[i] = x * t * 0.7f + 0.05f * noise();
        }
    }
};

void decode(benchmark::State& state, const char* layout, DecoderCore core, int32_t bands, bool active) {
    const Pair in;
    DecoderSettings s;
    s.speakers = layoutNamed(layout)->speakers;
    s.bandCount = bands;
    s.active = active;
    PairDecoder d(kRate, s, core);
    std::vector<float> out(size_t(d.channels()) * kFrames);
    float* o[kMaxDecoderOutputs];
    for (int32_t k = 0; k < d.channels(); ++k) o[k] = out.data() + size_t(k) * kFrames;
    for (auto _ : state) {
        d.process(in.lt.data(), in.rt.data(), o, kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
    state.counters["real_time_x"] =
        benchmark::Counter(double(kFrames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(decode, tiles_51, "5.1", DecoderCore::tiles, 4, true);
BENCHMARK_CAPTURE(decode, tiles_40, "4.0", DecoderCore::tiles, 4, true);
BENCHMARK_CAPTURE(decode, tiles_71, "7.1", DecoderCore::tiles, 4, true);
BENCHMARK_CAPTURE(decode, low_latency_51_4_bands, "5.1", DecoderCore::lowLatency, 4, true);
BENCHMARK_CAPTURE(decode, low_latency_51_1_band, "5.1", DecoderCore::lowLatency, 1, true);
BENCHMARK_CAPTURE(decode, low_latency_71_4_bands, "7.1", DecoderCore::lowLatency, 4, true);
BENCHMARK_CAPTURE(decode, passive_51, "5.1", DecoderCore::lowLatency, 4, false);

BENCHMARK_MAIN();
