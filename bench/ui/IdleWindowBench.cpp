// What the program costs while it sits idle: the real program started with no list, no job and
// no playback (offscreen, or on Xvfb with QT_QPA_PLATFORM=xcb), left alone for a warm-up, then
// watched from /proc: CPU seconds per second (the threads' time on a processor), and wake-ups per
// second (the context switches, voluntary and not, of all its threads). Prints both against their
// targets (0.0005 s/s and 5 per s) as ratios.
//
//   bench_idle_window [warm-up seconds] [measured seconds] [program]
//   (default 30 30 and the program built with it; another build can be given as a reference)
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr double kCpuTarget = 0.0005;
constexpr double kWakeTarget = 5;

// Per thread: nanoseconds on a processor (schedstat, finer than the clock ticks of stat) and
// context switches, voluntary and not.
struct ThreadCounts {
    double cpu = 0;
    long long switches = 0;
};
using Sample = std::map<QString, ThreadCounts>;

Sample sample(qint64 pid) {
    Sample s;
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadCounts& counts = s[task];
        std::ifstream schedstat(tasks.filePath(task + "/schedstat").toStdString());
        unsigned long long ns = 0;
        if (schedstat >> ns) counts.cpu = ns / 1e9;
        std::ifstream status(tasks.filePath(task + "/status").toStdString());
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                counts.switches += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return s;
}

// What the threads alive at the end did since `before` (a thread started in between counts
// whole; one that ended in between is lost with its last counts).
ThreadCounts difference(const Sample& before, const Sample& after) {
    ThreadCounts d;
    for (const auto& [task, counts] : after) {
        const auto it = before.find(task);
        d.cpu += counts.cpu - (it != before.end() ? it->second.cpu : 0);
        d.switches += counts.switches - (it != before.end() ? it->second.switches : 0);
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    const int warmUp = argc > 1 ? std::max(0, std::atoi(argv[1])) : 30;
    const int measured = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;

    QTemporaryDir work;
    QDir(work.path()).mkpath("config/Doduraz");
    QDir(work.path()).mkpath("run");
    QFile::setPermissions(work.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // No update check: nothing leaves the machine.
    std::ofstream(work.filePath("config/Doduraz/rezevud.ini").toStdString())
        << "[Settings]\nUpdate_Host=\n";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!env.contains("SDL_AUDIODRIVER")) env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("XDG_CONFIG_HOME", work.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", work.filePath("run"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString exe = argc > 3 ? QString(argv[3]) : QString(REZEVUD_EXE);
    program.start(exe, {});
    if (!program.waitForStarted() || !program.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    const qint64 pid = program.processId();
    QThread::sleep(warmUp);
    const Sample before = sample(pid);
    QThread::sleep(measured);
    const Sample after = sample(pid);
    program.terminate();
    program.waitForFinished(30000);
    if (before.empty() || after.empty()) {
        std::fprintf(stderr, "could not read /proc/%lld\n", static_cast<long long>(pid));
        return 1;
    }

    const ThreadCounts d = difference(before, after);
    const double cpu = d.cpu / measured;
    const double wakes = double(d.switches) / measured;
    std::printf(
        "idle program %s (no list, no job, no playback), platform %s, %d s after start, "
        "over %d s\n",
        qPrintable(exe), qPrintable(env.value("QT_QPA_PLATFORM")), warmUp, measured);
    std::printf("CPU:        %.5f s per s (target %.4f, ratio %.2f)\n", cpu, kCpuTarget,
                cpu / kCpuTarget);
    std::printf("wake-ups:   %.1f per s (target %.0f, ratio %.2f)\n", wakes, kWakeTarget,
                wakes / kWakeTarget);
    return 0;
}
