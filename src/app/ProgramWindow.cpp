#include "app/ProgramWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QStringList>

#include "app/Application.h"
#include "core/Settings.h"
#include "media/TrackPath.h"
#include "ui/BrowserOpener.h"
#include "ui/CdPage.h"
#include "ui/DriveWatcher.h"
#include "ui/ListPage.h"
#include "ui/MainWindow.h"
#include "ui/QtPrompt.h"
#include "ui/Splash.h"
#include "ui/desktop/JobAnnouncer.h"
#include "ui/desktop/MprisService.h"
#include "ui/desktop/SessionBus.h"
#include "ui/player/PlayerPanel.h"
#include "update/Update.h"

namespace app {

ProgramWindow::ProgramWindow(Application& application, std::unique_ptr<ui::Splash> splash)
    : application_(application) {
    prompt_ = std::make_unique<ui::QtPrompt>();
    core::setPrompt(prompt_.get());

    if (!splash) {
        splash = std::make_unique<ui::Splash>();
        splash->show();
    }

    settings_ = std::make_unique<core::Settings>();
    browser_ = std::make_unique<ui::BrowserOpener>();
    window_ = std::make_unique<ui::MainWindow>(
        *settings_, application.system().normalized(),
        [](core::Settings& s) { return std::make_unique<ui::CdPage>(s); });
    window_->adoptSplash(std::move(splash));
    window_->setUpdateCheck([this] {
        update_ = std::make_unique<update::Update>();
        // The download page opens from the window's thread, through the desktop.
        update_->setBrowser([this](const std::string& address) { return browser_->open(address); });
        if (update_->configure({}, update::Update::configuredHost(*settings_), {},
                               update::Update::kProductId, update::Update::kCurrentVersion))
            update_->start();
    });
    window_->setPendingStep([this] {
        application_.pending().step(*this);
        return !application_.pending().list().empty();
    });
    application_.pending().setAppendHook([this] { window_->wake(); });
    application.setBringForward([this] { window_->bringForward(); });

    // Media keys and sound applets drive the player over the session bus, when there is one.
    if (ui::PlayerPanel* player = window_->player())
        mpris_ = std::make_unique<ui::MprisService>(
            *player, ui::MprisService::Window{
                         [this] { window_->bringForward(); }, [this] { window_->close(); },
                         // A CD track shows its disc's cover.
                         [this](const std::string& path) {
                             std::vector<unsigned char> picture;
                             if (!media::isCdaName(path)) return picture;
                             for (int i = 0; i < window_->pageCount() && picture.empty(); ++i) {
                                 auto covers = window_->page(i)->discCovers();
                                 auto it = covers.find(media::driveOfPath(path));
                                 if (it != covers.end()) picture = std::move(it->second);
                             }
                             return picture;
                         }});

    // The desktop hears of jobs: no suspend, progress on the dock icon, a notice at the end.
    const bool session = ui::sessionBusAvailable();
    const bool system = !qgetenv("DBUS_SYSTEM_BUS_ADDRESS").isEmpty() ||
                        QFileInfo::exists("/run/dbus/system_bus_socket");
    jobs_ = std::make_unique<ui::JobAnnouncer>(
        session ? QDBusConnection::sessionBus() : QDBusConnection(QString()),
        system ? QDBusConnection::systemBus() : QDBusConnection(QString()),
        ui::JobAnnouncer::Window{[] { return QApplication::activeWindow() != nullptr; },
                                 [this] { window_->bringForward(); }});
    QObject::connect(window_.get(), &ui::MainWindow::jobStarted, jobs_.get(),
                     &ui::JobAnnouncer::started);
    QObject::connect(window_.get(), &ui::MainWindow::jobProgress, jobs_.get(),
                     &ui::JobAnnouncer::progress);
    QObject::connect(window_.get(), &ui::MainWindow::jobEnded, jobs_.get(),
                     &ui::JobAnnouncer::ended);

    drives_ = std::make_unique<ui::DriveWatcher>();
    // The disc images of the CD page are watched as drives: one that changes or goes away
    // makes the page scan again. The watch ends before the window goes.
    if (auto* cd = dynamic_cast<ui::CdPage*>(window_->page(window_->findPage("CDAudio"))))
        drives_->setExtraDrives([cd] { return cd->imagePaths(); });
    QObject::connect(drives_.get(), &ui::DriveWatcher::mediaChanged, window_.get(),
                     [this](bool arrived, const QString& drive) {
                         window_->mediaChanged(arrived, drive.toStdString());
                     });
    drives_->start();
}

ProgramWindow::~ProgramWindow() {
    application_.setBringForward({});
    application_.pending().setAppendHook({});
    mpris_.reset();
    jobs_.reset();
    drives_.reset();
    window_.reset();
    // A question the update check still has open is answered No, so that its thread can end.
    prompt_->cancelPending();
    browser_->cancelPending();
    core::setPrompt(nullptr);
    if (update_) update_->join();
    update_.reset();
    browser_.reset();
    prompt_.reset();
}

void ProgramWindow::showMaximized() {
    window_->showMaximized();
}

int ProgramWindow::findPage(const std::string& name) {
    return window_->findPage(name);
}

void ProgramWindow::selectPage(int index) {
    window_->selectPage(index);
}

msg::Obj* ProgramWindow::pageEndpoint(int index) {
    ui::ListPage* page = window_->page(index);
    return page ? &page->endpoint() : nullptr;
}

int ProgramWindow::openList(const std::string& path) {
    return window_->openList(QString::fromStdString(path));
}

void ProgramWindow::addMediaFiles(int index, const std::vector<std::string>& paths) {
    ui::ListPage* page = window_->page(index);
    if (!page) return;
    QStringList names;
    for (const std::string& path : paths) names << QString::fromStdString(path);
    page->addPaths(names);
}

}  // namespace app
