// rezevud-shots OUTDIR [all]: pictures of the window for the README, taken on whatever screen Qt
// has (scripts/screenshots runs it under Xvfb): the CD page with a named disc image and its
// cover, the converter page with rows, the player playing a row, the explorer of "Load Files"
// and the job dialog.
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/shots/SampleFiles.h"
#include "core/BusyFlag.h"
#include "core/Message.h"
#include "core/MessageNames.h"
#include "core/Obj.h"
#include "core/Settings.h"
#include "player/EqualizerPresets.h"
#include "player/PanelState.h"
#include "player/PlaybackEngine.h"
#include "transcoder/MediaLibrary.h"
#include "ui/AboutBox.h"
#include "ui/CdPage.h"
#include "ui/ConverterPage.h"
#include "ui/FolderChooser.h"
#include "ui/ItemEditor.h"
#include "ui/ItemListModel.h"
#include "ui/MainWindow.h"
#include "ui/QtPrompt.h"
#include "ui/explorer/Explorer.h"
#include "ui/explorer/ExplorerListView.h"
#include "ui/explorer/FolderListModel.h"
#include "ui/export/ExportDialog.h"
#include "ui/player/PlayerPanel.h"

namespace {

struct Sample {
    shots::SampleTags tags;
    double seconds;
};

const Sample kSamples[] = {
    {{"Morning Tide", "Ada Varga", "Harbour Lights", "Ambient", "1"}, 32.0},
    {{"Salt Wind", "Ada Varga", "Harbour Lights", "Ambient", "2"}, 24.0},
    {{"Lanterns", "Ada Varga", "Harbour Lights", "Ambient", "3"}, 41.0},
    {{"Quay at Dusk", "Ada Varga", "Harbour Lights", "Ambient", "4"}, 29.0},
    {{"Copper Sky", "The Ellis Trio", "Late Hours", "Jazz", "1"}, 37.0},
    {{"Blue Step", "The Ellis Trio", "Late Hours", "Jazz", "2"}, 22.0},
    {{"After Rain", "The Ellis Trio", "Late Hours", "Jazz", "3"}, 33.0},
    {{"Northbound", "Mira Kolar", "Open Roads", "Folk", "1"}, 26.0},
    {{"Two Rivers", "Mira Kolar", "Open Roads", "Folk", "2"}, 39.0},
    {{"Hill Song", "Mira Kolar", "Open Roads", "Folk", "3"}, 21.0},
};

// Runs `check` every 50 ms until it holds, then `then`.
void when(std::function<bool()> check, std::function<void()> then) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, check, then] {
        if (!check()) return;
        timer->deleteLater();
        then();
    });
    timer->start(50);
}

// A cover of our own for the disc of the CD page's picture.
std::vector<unsigned char> coverPicture() {
    QImage image(500, 500, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sea(0, 0, 0, 500);
    sea.setColorAt(0, QColor(250, 200, 120));
    sea.setColorAt(0.55, QColor(220, 110, 90));
    sea.setColorAt(0.56, QColor(40, 70, 110));
    sea.setColorAt(1, QColor(15, 30, 55));
    painter.fillRect(image.rect(), sea);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 236, 180));
    painter.drawEllipse(QPoint(250, 275), 70, 70);
    painter.fillRect(0, 278, 500, 222, QColor(30, 55, 90));
    for (int i = 0; i < 6; ++i)
        painter.fillRect(200 + (i % 2) * 20, 300 + 25 * i, 100 - 12 * i, 4, QColor(255, 220, 150));
    QFont font = painter.font();
    font.setPixelSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 40, 500, 60), Qt::AlignCenter, "HARBOUR LIGHTS");
    font.setPixelSize(24);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(0, 100, 500, 40), Qt::AlignCenter, "Ada Varga");
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return {bytes.begin(), bytes.end()};
}

bool save(QWidget& window, const QString& path) {
    QScreen* screen = window.screen();
    // A dialog is taken with what its frame covers; the main window with the whole screen.
    QPixmap shot;
    if (screen && window.parentWidget()) {
        const QRect r = window.frameGeometry().adjusted(-8, -8, 8, 8);
        shot = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    } else if (screen) {
        shot = screen->grabWindow(0);
    }
    if (shot.isNull() || QGuiApplication::platformName() == "offscreen") shot = window.grab();
    const bool ok = shot.save(path);
    std::printf("rezevud-shots: %s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rezevud-shots OUTDIR [all]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const bool more = argc > 2 && std::string(argv[2]) == "all";
    QDir().mkpath(out);
    if (!mffmpg::initMediaLibrary()) return 1;
    // The player plays for the picture; no sound card is needed for that.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    player::PlaybackEngine& engine = player::PlaybackEngine::instance();
    if (!engine.startUp()) std::fprintf(stderr, "rezevud-shots: %s", engine.message().c_str());

    QTemporaryDir work;
    const QString music = work.filePath("Music");
    QDir().mkpath(music);
    int n = 0;
    for (const Sample& s : kSamples) {
        const QString folder = music + "/" + QString::fromStdString(s.tags.artist);
        QDir().mkpath(folder);
        const QString file =
            folder + QString("/%1 %2.wav").arg(s.tags.track.c_str()).arg(s.tags.title.c_str());
        shots::writeTaggedWav(file.toStdString(), s.tags, s.seconds, 220.0 + 40 * n++);
    }
    const QString output = work.filePath("Converted");
    QDir().mkpath(output);
    // A disc image named by its sheet; the lookups find no network.
    std::vector<shots::SampleTags> discTracks;
    for (int i = 0; i < 4; ++i) discTracks.push_back(kSamples[i].tags);
    const QString discFolder = work.filePath("Harbour Lights");
    QDir().mkpath(discFolder);
    const std::string disc =
        shots::writeDiscImage(discFolder.toStdString(), "Harbour Lights", discTracks, 8.0);

    ui::QtPrompt prompt;
    core::setPrompt(&prompt);
    core::Settings settings(work.filePath("settings.ini").toStdString());
    settings.writeString(core::Settings::kSection, "Audio_SavePath", output.toStdString());
    settings.writeString(core::Settings::kSection, "CDAudio_SavePath", output.toStdString());
    settings.writeString(core::Settings::kSection, "Audio_LoadPath",
                         (music + "/Ada Varga").toStdString());
    settings.writeString(core::Settings::kSection, ui::CdPage::kImagesKey, disc + "\n");
    settings.writeString(core::Settings::kSection, "Reachability_Host", "127.0.0.1:1");
    ui::MainWindow window(settings, 29,
                          [](core::Settings& s) { return std::make_unique<ui::CdPage>(s); });
    window.show();
    auto* cd = static_cast<ui::CdPage*>(window.page(window.findPage("CDAudio")));

    auto* page = static_cast<ui::ConverterPage*>(window.page(window.findPage("Audio")));
    int result = 1;

    // The job dialog during a four-worker MP3 job, taken once every slot shows progress.
    std::unique_ptr<ui::ExportDialog> dialog;
    auto finish = [&] {
        dialog.reset();
        // With "all": the smaller windows too, for a look at their layout.
        if (more) {
            ui::ItemEditor editor(page->model(), 2, &window);
            editor.show();
            editor.move(window.geometry().center() - editor.rect().center());
            ui::AboutBox about(&window);
            about.show();
            about.move(100, 100);
            ui::FolderChooser chooser("Save to directory", output, &window);
            chooser.show();
            chooser.move(700, 100);
            QCoreApplication::processEvents();
            save(editor, out + "/item-editor.png");
            save(about, out + "/about.png");
            save(chooser, out + "/folder-chooser.png");
        }
        core::setBusy(false);
        window.close();
        QApplication::quit();
    };
    auto shootJob = [&] {
        dialog = std::make_unique<ui::ExportDialog>(&window, page->model(), output.toStdString(),
                                                    &settings, &page->endpoint());
        dialog->show();
        dialog->move(window.geometry().center() - dialog->rect().center());
        const int mp3 = dialog->formatList()->findText("MP3", Qt::MatchContains);
        if (mp3 >= 0) dialog->formatList()->setCurrentIndex(mp3);
        dialog->priorityList()->setCurrentIndex(dialog->priorityList()->count() - 1);
        dialog->convertButton()->click();
        when(
            [&] {
                int busySlots = 0;
                for (int i = 0; i < 4; ++i) busySlots += dialog->slotBar(i)->value() > 0;
                return busySlots == 4 || !dialog->runner().running();
            },
            [&] {
                if (!save(*dialog, out + "/job-dialog.png")) result = 1;
                dialog->stopButton()->click();
                when([&] { return !dialog->runner().running(); }, finish);
            });
    };
    // The "Load Files" tab, opened at the folder stored when files were last loaded.
    auto shootExplorer = [&] {
        page->showLoadFiles();
        ui::Explorer& explorer = page->explorer();
        QItemSelectionModel* selection = explorer.list().selectionModel();
        for (int row : {1, 2})
            selection->select(explorer.listModel().index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTimer::singleShot(300, [&] {
            if (!save(window, out + "/explorer.png")) result = 1;
            shootJob();
        });
    };
    // The player while it plays the highlighted row with the "Rock" preset.
    auto shootPlayer = [&] {
        ui::PlayerPanel* panel = window.player();
        const int rock = player::presetIndex("Rock");
        panel->presetList()->setCurrentIndex(rock);
        emit panel->presetList()->activated(rock);
        panel->volumeSlider()->setValue(-100);
        page->play();
        when([&] { return !engine.started() || window.player()->state().position() >= 4.2; },
             [&] {
                 if (!save(window, out + "/player.png")) result = 1;
                 window.player()->stop();
                 shootExplorer();
             });
    };
    auto shootConverter = [&] {
        window.selectPage(window.findPage("Audio"));
        page->addPaths({music});
        when(
            [&] {
                return !core::isBusy() && page->model().rowCount() == int(std::size(kSamples)) &&
                       !page->model().cell(page->model().rowCount() - 1, 3).isEmpty();
            },
            [&] {
                page->model().setTick(5, ui::ItemListModel::Tick::Unticked);
                page->model().setTick(6, ui::ItemListModel::Tick::Unticked);
                page->list().selectRow(2);
                page->albumBox()->setText("Harbour Lights");
                QTimer::singleShot(300, [&] {
                    result = save(window, out + "/converter-page.png") ? 0 : 1;
                    shootPlayer();
                });
            });
    };
    // The CD page once the disc image is read, with the cover the lookups would have fetched.
    when(
        [&] {
            return !window.startupPending() && !core::isBusy() && cd->model().rowCount() == 4 &&
                   !cd->threadBusy() && !cd->currentDiscId().empty();
        },
        [&] {
            // Without a window manager "maximised" has no effect: fill the screen by hand.
            if (QScreen* screen = window.screen()) window.setGeometry(screen->availableGeometry());
            cd->endpoint().post(cd->currentDiscId(), msg::names::SET_COVER,
                                msg::Payload::bytes(coverPicture()));
            cd->list().selectRow(1);
            window.setStatusText(3, {});
            QTimer::singleShot(400, [&] {
                if (!save(window, out + "/cd-page.png")) result = 1;
                shootConverter();
            });
        });
    QApplication::exec();
    core::setPrompt(nullptr);
    return result;
}
