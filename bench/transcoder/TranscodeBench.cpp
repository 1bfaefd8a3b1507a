// Benchmark driver: converts one file with the engine exactly as the job runner's worker does
// for a lone file at priority "High", runs a whole job (priority "High": four workers) over
// files in a format's default settings, or writes a deterministic test signal (a tone, or
// music-like chords over pink noise).
//   rezevud-transcode-bench convert IN OUT [codec|-] [bit rate|-] RATE CHANNELS
//   rezevud-transcode-bench job FORMAT OUTDIR IN...        (FORMAT: mp3, wav, flac...)
//   rezevud-transcode-bench tone|music OUT SECONDS
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "export/ExportFormats.h"
#include "export/JobRunner.h"
#include "export/Priority.h"
#include "export/RowSource.h"
#include "transcoder/CMyFFMpeg.h"
#include "transcoder/MediaLibrary.h"

namespace {

// A canonical 16-bit stereo 44100 Hz WAV whose samples come from `next(frame, left, right)`.
template <class Sample>
bool writeWav(const std::string& path, long seconds, Sample next) {
    std::ofstream out(path, std::ios::binary);
    const long frames = seconds * 44100;
    const std::uint32_t dataBytes = std::uint32_t(frames * 4);
    auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    std::vector<std::int16_t> block(2 * 44100);
    for (long start = 0; start < frames; start += 44100) {
        for (long i = 0; i < 44100; ++i) {
            double left = 0, right = 0;
            next(start + i, left, right);
            auto pcm = [](double v) {
                return std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
            };
            block[2 * i] = pcm(left);
            block[2 * i + 1] = pcm(right);
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    }
    return bool(out.flush());
}

// 440 Hz left, 660 Hz right, at half scale.
bool writeTone(const std::string& path, long seconds) {
    return writeWav(path, seconds, [](long frame, double& left, double& right) {
        const double t = double(frame) / 44100;
        left = 0.49 * std::sin(2 * std::numbers::pi * 440 * t);
        right = 0.49 * std::sin(2 * std::numbers::pi * 660 * t);
    });
}

// Something closer to music than a tone, which hides the costs real music shows (an encoder's
// and a lossless decoder's work depends on the signal): a four-chord progression of plucked,
// harmonic-rich notes over a bass line, spread across the channels, with pink noise beneath.
// Deterministic: the noise comes from a fixed seed, turned into numbers by our own arithmetic.
bool writeMusic(const std::string& path, long seconds) {
    // C, G, A minor, F: MIDI notes of each chord (bass first), two seconds each.
    static const int chords[4][4] = {
        {36, 60, 64, 67}, {43, 59, 62, 67}, {45, 60, 64, 69}, {41, 60, 65, 69}};
    constexpr long kChord = 2 * 44100, kBeat = 44100 / 4;
    std::mt19937 random(20261212);
    double pink[7] = {};
    auto frequency = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    return writeWav(path, seconds, [&](long frame, double& left, double& right) {
        const int* chord = chords[(frame / kChord) % 4];
        const double t = double(frame) / 44100;
        // Each note is plucked again every beat and dies away; its harmonics fall by 1/k.
        const double sinceBeat = double(frame % kBeat) / 44100;
        const double pluck = std::exp(-6.0 * sinceBeat);
        left = right = 0;
        for (int n = 0; n < 4; ++n) {
            const double f = frequency(chord[n]);
            double note = 0;
            for (int k = 1; k <= 6; ++k) note += std::sin(2 * std::numbers::pi * f * k * t) / k;
            const double level = (n == 0 ? 0.16 : 0.09) * (n == 0 ? 1.0 : pluck);
            const double pan = 0.5 + 0.3 * (n - 1.5) / 1.5;
            left += level * note * (1 - pan);
            right += level * note * pan;
        }
        // Pink noise (Paul Kellet's filter of white noise) at about -30 dB.
        const double white = double(random()) / double(std::mt19937::max()) * 2 - 1;
        pink[0] = 0.99886 * pink[0] + white * 0.0555179;
        pink[1] = 0.99332 * pink[1] + white * 0.0750759;
        pink[2] = 0.96900 * pink[2] + white * 0.1538520;
        pink[3] = 0.86650 * pink[3] + white * 0.3104856;
        pink[4] = 0.55000 * pink[4] + white * 0.5329522;
        pink[5] = -0.7616 * pink[5] - white * 0.0168980;
        const double noise =
            (pink[0] + pink[1] + pink[2] + pink[3] + pink[4] + pink[5] + pink[6] + white * 0.5362) *
            0.005;
        pink[6] = white * 0.115926;
        left += noise;
        right += noise;
    });
}

// The job the converter page starts for these files: priority "High", the format's defaults.
int runJob(const std::string& format, const std::string& outDir, char** inputs, int count) {
    exporter::RowList rows;
    for (int i = 0; i < count; ++i) {
        char track[24];
        std::snprintf(track, sizeof track, "%02d", i + 1);
        rows.rows().push_back({true, {track, "Bench", track, "Album", "", "", inputs[i]}});
    }
    exporter::JobRunner runner;
    if (!runner.setFormatIndex(exporter::formatIndexOfKey(format))) {
        std::fprintf(stderr, "unknown format '%s'\n", format.c_str());
        return 2;
    }
    runner.setPriorityIndex(exporter::kHigh);
    runner.setOutputFolder(outDir);
    if (!runner.start(rows, nullptr)) return 1;
    while (runner.running()) runner.waitAndTick(std::chrono::milliseconds(20));
    if (runner.converted() != count) {
        for (const std::string& line : runner.report()) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "tone" && argc == 4) return writeTone(argv[2], std::atol(argv[3])) ? 0 : 1;
    if (mode == "music" && argc == 4) return writeMusic(argv[2], std::atol(argv[3])) ? 0 : 1;
    if (mode == "job" && argc >= 5) {
        mffmpg::initMediaLibrary();
        return runJob(argv[2], argv[3], argv + 4, argc - 4);
    }
    if (mode != "convert" || argc != 8) {
        std::fprintf(stderr,
                     "usage: %s convert IN OUT CODEC|- BITRATE|- RATE CHANNELS\n"
                     "       %s job FORMAT OUTDIR IN...\n"
                     "       %s tone|music OUT SECONDS\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    mffmpg::initMediaLibrary();
    mffmpg::CMyFFMpeg engine;
    engine.SetThreadCount(exporter::engineThreadCount(exporter::kHigh));
    if (!engine.OpenInputFile(argv[2])) {
        std::fprintf(stderr, "%s", engine.GetErrorText().c_str());
        return 1;
    }
    engine.SetAudioOnly(true);
    if (std::string(argv[4]) != "-") engine.SetAudioCodec(argv[4]);
    if (std::string(argv[5]) != "-") engine.SetOption("ab", argv[5]);
    engine.SetAudioSampleRate(std::atoi(argv[6]));
    engine.SetAudioChannels(std::atoi(argv[7]));
    if (!engine.OpenOutputFile(argv[3]) || engine.Run() < 0) {
        std::fprintf(stderr, "%s", engine.GetErrorText().c_str());
        return 1;
    }
    return 0;
}
