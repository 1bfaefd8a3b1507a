#include "ExportBench.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "export/ExportFormats.h"
#include "export/JobRunner.h"
#include "export/Priority.h"
#include "export/RowSource.h"

// Music-like material: a few partials with a slow vibrato over quiet noise, different per file.
void writeBenchWav(const std::string& path, int index, int seconds) {
    const int rate = 44100, channels = 2;
    const std::uint32_t frames = static_cast<std::uint32_t>(rate * seconds);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(index);
    const double base = 110.0 * (1 + index % 7);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        double f = base * (1 + 0.01 * std::sin(2 * M_PI * 5 * t));
        double v = 0.3 * std::sin(2 * M_PI * f * t) + 0.15 * std::sin(2 * M_PI * 2.01 * f * t) +
                   0.08 * std::sin(2 * M_PI * 3.02 * f * t);
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            double n = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.05;
            samples[std::size_t(i) * channels + c] =
                static_cast<std::int16_t>(std::lround((v * (c ? 0.9 : 1.0) + n) * 32767));
        }
    }
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

std::vector<std::string> writeBenchWavs(const std::filesystem::path& folder, int files,
                                        int seconds) {
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "in%02d.wav", i + 1);
        paths.push_back((folder / name).string());
        writeBenchWav(paths.back(), i, seconds);
    }
    return paths;
}

double runMp3Job(const std::vector<std::string>& inputs, const std::string& outDir,
                 bool replayGain) {
    std::filesystem::remove_all(outDir);
    exporter::RowList rows;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        char track[24];
        std::snprintf(track, sizeof track, "%02zu", i + 1);
        rows.rows().push_back({true, {track, "Bench", "Tone", "Album", "", "", inputs[i]}});
    }
    exporter::JobRunner runner;
    runner.setFormatIndex(exporter::kMp3);
    runner.setPriorityIndex(exporter::kHigh);
    runner.setOutputFolder(outDir);
    runner.setReplayGain(replayGain);
    const auto start = std::chrono::steady_clock::now();
    if (!runner.start(rows, nullptr)) return -1;
    while (runner.running()) runner.waitAndTick(std::chrono::milliseconds(20));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (runner.converted() != static_cast<int>(inputs.size())) {
        std::fprintf(stderr, "only %d of %zu files converted\n", runner.converted(), inputs.size());
        return -1;
    }
    return seconds;
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
