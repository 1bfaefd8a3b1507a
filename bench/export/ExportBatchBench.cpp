// Batch conversion against the ffmpeg tool: 20 one-minute generated WAVs to MP3 at 192 kbit/s
// with priority "High", against ffmpeg over the same files two at a time (xargs -P2) and one at
// a time (xargs -P1). Runs alternate; the medians of the wall times and of the per-round ratios
// are printed, with the CPU time each side spent, which other load on the machine hardly moves.
//
//   bench_export_batch [rounds] [files] [seconds]     (defaults 3, 20, 60)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ExportBench.h"
#include "transcoder/MediaLibrary.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double runFfmpeg(const std::vector<std::string>& inputs, const std::string& outDir, int parallel,
                 const std::string& listFile) {
    fs::remove_all(outDir);
    fs::create_directories(outDir);
    {
        std::ofstream list(listFile);
        for (const std::string& in : inputs) {
            list << in << "\n" << outDir << "/" << fs::path(in).stem().string() << ".mp3\n";
        }
    }
    const std::string command =
        "xargs -P" + std::to_string(parallel) + " -n2 -d '\\n' sh -c 'exec ffmpeg -nostdin " +
        "-loglevel error -y -i \"$0\" -vn -c:a libmp3lame -b:a 192k -ar 44100 -ac 2 \"$1\"' < " +
        listFile;
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return status == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "bench_export_batch: the ffmpeg tool is missing\n");
        return 1;
    }
    mffmpg::initMediaLibrary();

    std::string pattern = (fs::temp_directory_path() / "rezevud-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path work = pattern;
    const std::vector<std::string> inputs = writeBenchWavs(work, files, seconds);
    std::printf("%d files of %d s, MP3 192 kbit/s, %d rounds\n", files, seconds, rounds);

    std::vector<double> ours, p2, p1, ratio2, ratio1, cpuRatio;
    for (int r = 0; r < rounds; ++r) {
        // Alternate the order so that no contender always runs first on a busy machine.
        double o = 0, a = 0, b = 0, oCpu = 0, aCpu = 0;
        for (int step = 0; step < 3; ++step) {
            switch ((step + r) % 3) {
                case 0: {
                    const double before = cpuSeconds(RUSAGE_SELF);
                    o = runMp3Job(inputs, (work / "ours").string(), false);
                    oCpu = cpuSeconds(RUSAGE_SELF) - before;
                    break;
                }
                case 1: {
                    const double before = cpuSeconds(RUSAGE_CHILDREN);
                    a = runFfmpeg(inputs, (work / "p2").string(), 2, (work / "list").string());
                    aCpu = cpuSeconds(RUSAGE_CHILDREN) - before;
                    break;
                }
                case 2:
                    b = runFfmpeg(inputs, (work / "p1").string(), 1, (work / "list").string());
                    break;
            }
        }
        if (o < 0 || a < 0 || b < 0) {
            std::fprintf(stderr, "bench_export_batch: a run failed\n");
            fs::remove_all(work);
            return 1;
        }
        std::printf(
            "round %d: rezevud %.2f s, ffmpeg -P2 %.2f s, ffmpeg -P1 %.2f s"
            " (CPU: rezevud %.2f s, ffmpeg -P2 %.2f s)\n",
            r + 1, o, a, b, oCpu, aCpu);
        std::fflush(stdout);
        ours.push_back(o);
        p2.push_back(a);
        p1.push_back(b);
        ratio2.push_back(o / a);
        ratio1.push_back(o / b);
        cpuRatio.push_back(oCpu / aCpu);
    }
    fs::remove_all(work);
    std::printf("median wall time: rezevud %.2f s, ffmpeg -P2 %.2f s, ffmpeg -P1 %.2f s\n",
                median(ours), median(p2), median(p1));
    std::printf("median ratio rezevud / ffmpeg -P2: %.3f (target <= 1.05)\n", median(ratio2));
    std::printf("median ratio rezevud / ffmpeg -P1: %.3f (target <= 0.55)\n", median(ratio1));
    // What the machine's other load hardly moves: the work each side spent on the same batch.
    std::printf("median CPU-time ratio rezevud / ffmpeg: %.3f\n", median(cpuRatio));
    return 0;
}
