// What ReplayGain costs a job: the same MP3 job (20 one-minute generated WAVs, 192 kbit/s, one
// album folder, priority "High") with and without "ReplayGain tags". Runs alternate; the medians
// of the wall times, of the per-round ratios and of the CPU-time ratios are printed.
//
//   bench_replaygain [rounds] [files] [seconds]     (defaults 3, 20, 60)

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportBench.h"
#include "transcoder/MediaLibrary.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double wall = -1;
    double cpu = 0;
};

Run runJob(const std::vector<std::string>& inputs, const std::string& outDir, bool gain) {
    const double before = cpuSeconds(RUSAGE_SELF);
    Run run;
    run.wall = runMp3Job(inputs, outDir, gain);
    run.cpu = cpuSeconds(RUSAGE_SELF) - before;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const int seconds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
    mffmpg::initMediaLibrary();

    std::string pattern = (fs::temp_directory_path() / "rezevud-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path work = pattern;
    const std::vector<std::string> inputs = writeBenchWavs(work, files, seconds);
    std::printf("%d files of %d s, MP3 192 kbit/s, %d rounds\n", files, seconds, rounds);

    std::vector<double> plainWall, gainWall, wallRatio, cpuRatio;
    for (int r = 0; r < rounds; ++r) {
        // Alternate the order so that neither side always runs first on a busy machine.
        Run plain, gain;
        for (int step = 0; step < 2; ++step) {
            if ((step + r) % 2 == 0) {
                plain = runJob(inputs, (work / "plain").string(), false);
            } else {
                gain = runJob(inputs, (work / "gain").string(), true);
            }
        }
        if (plain.wall < 0 || gain.wall < 0) {
            std::fprintf(stderr, "bench_replaygain: a run failed\n");
            fs::remove_all(work);
            return 1;
        }
        std::printf("round %d: without %.2f s (CPU %.2f s), with ReplayGain %.2f s (CPU %.2f s)\n",
                    r + 1, plain.wall, plain.cpu, gain.wall, gain.cpu);
        std::fflush(stdout);
        plainWall.push_back(plain.wall);
        gainWall.push_back(gain.wall);
        wallRatio.push_back(gain.wall / plain.wall);
        cpuRatio.push_back(gain.cpu / plain.cpu);
    }
    fs::remove_all(work);
    std::printf("median wall time: without %.2f s, with ReplayGain %.2f s\n", median(plainWall),
                median(gainWall));
    std::printf("median ratio with / without ReplayGain: %.3f (target <= 1.10)\n",
                median(wallRatio));
    std::printf("median CPU-time ratio with / without ReplayGain: %.3f\n", median(cpuRatio));
    return 0;
}
