// The equalizer over 44100 Hz stereo blocks of 1024 frames with every band active, against a
// plain copy of the same block as the floor. Prints how many times faster than real time each
// runs on one core, and the equalizer's cost over the copy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "player/Equalizer.h"
#include "player/EqualizerPresets.h"

namespace {

constexpr int kFrames = 1024;
constexpr int kRate = 44100;

std::vector<std::int16_t> music() {
    std::vector<std::int16_t> s(kFrames * 2);
    for (int f = 0; f < kFrames; ++f)
        for (int c = 0; c < 2; ++c)
            s[f * 2 + c] = static_cast<std::int16_t>(
                9000 * std::sin(2 * M_PI * 220 * (c + 1) * f / kRate) +
                5000 * std::sin(2 * M_PI * 5000 * f / kRate) + ((f * 7919) % 2001) - 1000);
    return s;
}

void BM_Copy(benchmark::State& state) {
    const auto source = music();
    std::vector<std::int16_t> block(source.size());
    for (auto _ : state) {
        std::memcpy(block.data(), source.data(), source.size() * 2);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Equalizer(benchmark::State& state) {
    const auto source = music();
    std::vector<std::int16_t> block(source.size());
    player::Equalizer eq;
    eq.configure(kRate, 2);
    const auto& gains = player::builtInPresets()[player::presetIndex("Rock")].gains;
    for (int b = 0; b < player::Equalizer::kBands; ++b) eq.setGain(b, gains[b]);
    for (auto _ : state) {
        std::memcpy(block.data(), source.data(), source.size() * 2);
        std::lock_guard guard(eq.mutex());  // as the audio callback holds it
        eq.run(block.data(), kFrames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_Copy);
BENCHMARK(BM_Equalizer);

// Keeps each run's CPU seconds per block for the summary.
class Summary : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> secondsPerBlock;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            // With repetitions the median stands for the run.
            if (r.error_occurred || r.iterations <= 0) continue;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const double seconds = r.run_type == Run::RT_Aggregate
                                       ? r.GetAdjustedCPUTime() / 1e9
                                       : r.cpu_accumulated_time / double(r.iterations);
            secondsPerBlock[r.run_name.function_name] = seconds;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    const double block = double(kFrames) / kRate;
    auto copy = summary.secondsPerBlock["BM_Copy"];
    auto eq = summary.secondsPerBlock["BM_Equalizer"];
    if (copy > 0 && eq > 0) {
        std::printf("\ncopy floor: %.0f x real time\n", block / copy);
        std::printf("equalizer (10 bands, stereo, 44100 Hz): %.0f x real time (target 300)\n",
                    block / eq);
        std::printf("equalizer / copy time: %.1f\n", eq / copy);
    }
    benchmark::Shutdown();
    return 0;
}
