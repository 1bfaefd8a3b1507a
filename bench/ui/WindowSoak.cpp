// The program under load for a long while, as a user would load it: its window takes FILES
// files (a folder on the command line, the rest handed over by second starts every few seconds),
// converts them to MP3 with four workers while the player plays and seeks, Stop and Convert are
// pressed at random moments, overwrite questions are answered either way, and between jobs the
// list is saved and opened again. At the end one whole job runs, and the program checks: every
// ticked file converted or reported, nothing in the output folder but whole files, and memory
// after the first 500 files against memory at the end (peak and final RSS).
//
//   xvfb-run -a bench_window_soak [FILES [SEED]]      (default 2000 files; offscreen works too)

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/ProgramWindow.h"
#include "core/BusyFlag.h"
#include "core/Settings.h"
#include "export/Priority.h"
#include "support/WavWriter.h"
#include "ui/ItemListModel.h"
#include "ui/ListPage.h"
#include "ui/MainWindow.h"
#include "ui/Splash.h"
#include "ui/export/ExportDialog.h"
#include "ui/player/PlayerPanel.h"
#include "ui/player/PositionSlider.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;

namespace {

constexpr int kFirstShare = 4;      // a quarter of the files comes by second starts
constexpr int kHandOverBatch = 25;  // files per second start
constexpr int kHandOverEveryMs = 3000;
constexpr int kStops = 4;  // Stop pressed this often before the last, whole job

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// The seconds of audio in a file; 0 when it cannot be read whole.
double secondsIn(const std::string& path) {
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return 0;
    double seconds = 0;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->duration > 0)
        seconds = ctx->duration / double(AV_TIME_BASE);
    avformat_close_input(&ctx);
    return seconds;
}

class Soak : public QObject {
public:
    Soak(ui::MainWindow& window, fs::path work, std::vector<std::string> later, int total,
         unsigned seed)
        : window_(window),
          work_(std::move(work)),
          later_(std::move(later)),
          total_(total),
          random_(seed) {
        page_ = window_.page(window_.findPage("Audio"));
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
        timer_.start(100);
        // A user who answers fast: a job of 2 000 files may ask 2 000 times.
        connect(&answers_, &QTimer::timeout, this, [this] { answerQuestion(); });
        answers_.start(5);
        handOvers_.start();
        progress_.start();
    }

    // Figures and checks, once the event loop has ended; the exit status.
    int report() {
        int outputs = 0, whole = 0, leftovers = 0;
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(work_ / "out", ec)) {
            if (!entry.is_regular_file()) continue;
            if (entry.path().filename().string().rfind(".rezevud-", 0) == 0) {
                ++leftovers;
                continue;
            }
            ++outputs;
            // Every file is opened, and its length must be the input's.
            if (secondsIn(entry.path().string()) > 0.35) ++whole;
        }
        const long peak = statusKiB("VmHWM:");
        std::printf(
            "soak: %d files listed of %d, %d second starts (%d failed), %d jobs, %d stops, "
            "%d questions answered\n",
            listed_, total_, started_, failedHandOvers_, jobs_, stops_, questions_);
        std::printf("soak: last job %d converted, %d failed (each reported: %s) of %d ticked\n",
                    lastConverted_, lastFailed_, lastReported_ ? "yes" : "no", lastTicked_);
        std::printf("soak: output folder %d files, %d whole, %d temporaries left\n", outputs, whole,
                    leftovers);
        std::printf(
            "soak: RSS after 500 files %.1f MiB, peak %.1f MiB, final %.1f MiB; final / "
            "after-500 ratio %.3f\n",
            rssAt500_ / 1024.0, peak / 1024.0, finalRss_ / 1024.0,
            rssAt500_ ? double(finalRss_) / rssAt500_ : 0.0);
        const bool ok = finished_ && listed_ == total_ && failedHandOvers_ == 0 && lastReported_ &&
                        lastConverted_ + lastFailed_ == lastTicked_ && leftovers == 0 &&
                        whole == outputs && outputs == total_;
        std::printf("soak: %s\n", ok ? "passed" : "FAILED");
        return ok ? 0 : 1;
    }

private:
    int rows() const { return page_->model().rowCount(); }
    bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(random_) < p; }
    ui::ExportDialog* dialog() const {
        for (ui::ExportDialog* d : window_.findChildren<ui::ExportDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }

    void step() {
        const long rss = statusKiB("VmRSS:");
        if (progress_.elapsed() >= 10000) {
            progress_.restart();
            std::printf("soak: %d rows, %d files done, %d jobs, %d stops, RSS %.1f MiB%s%s\n",
                        rows(), done_, jobs_, stops_, rss / 1024.0,
                        page_->threadBusy() ? ", reading tags" : "",
                        core::isBusy() ? ", busy" : "");
            std::fflush(stdout);
        }
        if (!rssAt500_ && done_ >= 500) rssAt500_ = rss;
        handOver();
        if (answerQuestion()) return;
        seek();
        if (ui::ExportDialog* d = dialog()) {
            opening_ = false;
            return drive(*d);
        }
        if (opening_) return;
        if (finished_) {
            finalRss_ = rss;
            listed_ = rows();
            timer_.stop();
            QCoreApplication::quit();
            return;
        }
        // Between jobs: once the first files are in and read, play, keep the list, convert.
        if (rows() < 100 || page_->threadBusy() || core::isBusy()) return;
        if (jobs_ > 0 && chance(0.5)) saveAndOpenList();
        if (!playing_) {
            page_->play();
            playing_ = true;
        }
        QTimer::singleShot(0, page_, &ui::ListPage::convert);  // modal: not from this slot
        opening_ = true;
    }

    void handOver() {
        if (later_.empty() || handOvers_.elapsed() < kHandOverEveryMs) return;
        handOvers_.restart();
        QStringList files;
        while (!later_.empty() && files.size() < kHandOverBatch) {
            files << QString::fromStdString(later_.back());
            later_.pop_back();
        }
        auto* second = new QProcess(this);
        connect(second, &QProcess::finished, this, [this, second](int code) {
            if (code != 0) ++failedHandOvers_;
            second->deleteLater();
        });
        second->start(QCoreApplication::applicationFilePath(), QStringList{"--hand-over"} + files);
        ++started_;
    }

    // The job's overwrite questions: yes mostly, sometimes no.
    bool answerQuestion() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return false;
        ++questions_;
        const bool yes = finalJob_ || chance(0.8);
        if (QAbstractButton* b = box->button(yes ? QMessageBox::Yes : QMessageBox::No)) b->click();
        return true;
    }

    // The player's position slider dragged somewhere now and then.
    void seek() {
        ui::PlayerPanel* panel = window_.player();
        if (!playing_ || !panel || !chance(0.05)) return;
        ui::PositionSlider* slider = panel->positionSlider();
        const QPointF at(std::uniform_int_distribution<>(0, slider->width() - 1)(random_),
                         slider->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, slider->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, slider->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &press);
        QApplication::sendEvent(slider, &release);
    }

    void drive(ui::ExportDialog& d) {
        exporter::JobRunner& job = d.runner();
        if (job.running()) {
            done_ = doneBefore_ + job.converted() + job.failed();
            // Stop at a random moment of the job, a few times.
            if (!finalJob_ && stops_ < kStops && chance(0.02)) {
                d.stopButton()->click();
                ++stops_;
            }
            return;
        }
        if (started_job_) {  // a job ended in this dialog
            started_job_ = false;
            doneBefore_ += job.converted() + job.failed();
            done_ = doneBefore_;
            if (finalJob_) {
                lastConverted_ = job.converted();
                lastFailed_ = job.failed();
                int errors = 0;
                for (const std::string& line : job.report())
                    if (line.rfind("ERROR:", 0) == 0) ++errors;
                lastReported_ = errors == lastFailed_;
                finished_ = true;
            }
            d.closeButton()->click();
            return;
        }
        // Every file is in, and Stop was pressed often enough: the last job runs whole.
        finalJob_ = later_.empty() && rows() == total_ && stops_ >= kStops && !page_->threadBusy();
        lastTicked_ = 0;
        for (int r = 0; r < rows(); ++r)
            if (page_->model().row(r).tick == ui::ItemListModel::Tick::Ticked) ++lastTicked_;
        for (int i = 0; i < d.formatList()->count(); ++i)
            if (d.formatList()->itemText(i).contains("MP3")) d.formatList()->setCurrentIndex(i);
        d.priorityList()->setCurrentIndex(exporter::kHigh);
        d.convertButton()->click();
        started_job_ = true;
        ++jobs_;
    }

    void saveAndOpenList() {
        const QString list = QString::fromStdString((work_ / "soak.vovaru").string());
        if (page_->saveListFile(list) == 1) window_.openList(list);
    }

    ui::MainWindow& window_;
    ui::ListPage* page_ = nullptr;
    fs::path work_;
    std::vector<std::string> later_;
    int total_ = 0;
    int listed_ = 0;
    std::mt19937 random_;
    QTimer timer_;
    QTimer answers_;
    QElapsedTimer handOvers_;
    QElapsedTimer progress_;
    bool opening_ = false, playing_ = false, started_job_ = false, finalJob_ = false,
         finished_ = false;
    int started_ = 0, failedHandOvers_ = 0, jobs_ = 0, stops_ = 0, questions_ = 0;
    int done_ = 0, doneBefore_ = 0;
    int lastConverted_ = 0, lastFailed_ = 0, lastTicked_ = 0;
    bool lastReported_ = false;
    long rssAt500_ = 0, finalRss_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--hand-over") {
        app::Application second;
        const auto code = second.startUp(app::programArguments(argc - 1, argv + 1));
        return code ? *code : 3;  // 3: no first instance took it
    }
    const int total = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 1;

    char pattern[] = "/tmp/rezevud-soak-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    for (const char* folder : {"config/Doduraz", "run", "in/first", "in/later", "out"})
        fs::create_directories(work / folder);
    fs::permissions(work / "run", fs::perms::owner_all);
    // The settings file is named after the program.
    std::ofstream(work / "config/Doduraz" / (core::Settings::programName() + ".ini"))
        << "[Settings]\nUpdate_Host=\nAudio_SavePath=" << (work / "out").string() << "\n";
    ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (work / "run").c_str(), 1);

    testing_support::SineTone tone;
    tone.frames = tone.sampleRate * 2 / 5;  // 0.4 s
    std::vector<std::string> later;
    for (int i = 0; i < total; ++i) {
        const bool first = i < total - total / kFirstShare;
        char name[32];
        std::snprintf(name, sizeof name, "file_%05d.wav", i);
        const fs::path path = work / "in" / (first ? "first" : "later") / name;
        tone.frequency = 220 + i % 400;
        if (!testing_support::writeSineWav(path.string(), tone)) return 2;
        if (!first) later.push_back(path.string());
    }

    app::Application application;
    const std::string firstFolder = (work / "in/first").string();
    if (application.startUp({firstFolder})) return 2;  // not the first instance
    QApplication qt(argc, argv);
    std::unique_ptr<Soak> soak;
    application.run([&](app::Application& self) -> std::shared_ptr<void> {
        auto windows = std::make_shared<app::ProgramWindow>(self);
        soak = std::make_unique<Soak>(windows->window(), work, later, total, seed);
        return windows;
    });
    const int status = soak ? soak->report() : 2;
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
