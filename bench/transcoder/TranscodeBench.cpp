// Benchmark driver: converts one file with the engine exactly as the job runner does, or
// writes the deterministic test tone.
//   rezevud-transcode-bench convert IN OUT [codec|-] [bit rate|-] RATE CHANNELS
//   rezevud-transcode-bench tone OUT SECONDS
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "transcoder/CMyFFMpeg.h"
#include "transcoder/MediaLibrary.h"

namespace {

// 16-bit stereo 44100 Hz: 440 Hz left, 660 Hz right, at half scale.
bool writeTone(const std::string& path, long seconds) {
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
            const double t = double(start + i) / 44100;
            block[2 * i] = std::int16_t(16000 * std::sin(2 * std::numbers::pi * 440 * t));
            block[2 * i + 1] = std::int16_t(16000 * std::sin(2 * std::numbers::pi * 660 * t));
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    }
    return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "tone" && argc == 4) return writeTone(argv[2], std::atol(argv[3])) ? 0 : 1;
    if (mode != "convert" || argc != 8) {
        std::fprintf(stderr,
                     "usage: %s convert IN OUT CODEC|- BITRATE|- RATE CHANNELS\n"
                     "       %s tone OUT SECONDS\n",
                     argv[0], argv[0]);
        return 2;
    }
    mffmpg::initMediaLibrary();
    mffmpg::CMyFFMpeg engine;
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
