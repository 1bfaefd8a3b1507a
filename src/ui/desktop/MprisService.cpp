/*
 * Exposes the player panel over MPRIS: two adaptors, parented to the service, forward D-Bus calls
 * and properties to it, and it reads or drives the panel, held by a guarded pointer so the
 * panel-reading methods fall back to an idle answer once the panel is gone. Property changes reach
 * the bus through announce(), which the panel's playback and volume signals trigger and which
 * sends only values that differ from those last sent. Seeks on the panel become the Seeked signal,
 * in microseconds. Track id, length and cover art are derived from the open row and the panel's
 * count of opens.
 */
#include "ui/desktop/MprisService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>

#include "core/BusyFlag.h"
#include "media/SupportedTypes.h"
#include "media/TrackPath.h"
#include "player/PanelState.h"
#include "ui/ItemListModel.h"
#include "ui/desktop/SessionBus.h"
#include "ui/player/PlayerPanel.h"

namespace ui {
namespace {

// MPRIS times are in microseconds; the panel works in seconds.
constexpr qlonglong kMicroseconds = 1000000;
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// "HH:MM:SS" of the duration column, in seconds; -1 when it is not one.
int columnSeconds(const QString& text) {
    // Example: "01:02:03" gives (1*60+2)*60+3 = 3723; "4:05" or "1:x:2" gives -1.
    const QStringList parts = text.split(':');
    if (parts.size() != 3) return -1;
    int seconds = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0) return -1;
        seconds = seconds * 60 + n;
    }
    return seconds;
}

}  // namespace

MprisService::MprisService(PlayerPanel& panel, Window window, QObject* parent)
    : QObject(parent), panel_(&panel), window_(std::move(window)) {
    // The adaptors must exist before registerObject so ExportAdaptors publishes them; Seeked is
    // relayed through the player adaptor so it goes out on that interface.
    new MprisRootAdaptor(this);
    auto* player = new MprisPlayerAdaptor(this);
    connect(this, &MprisService::seekedTo, player, &MprisPlayerAdaptor::Seeked);

    if (!sessionBusAvailable()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Any failure from here on leaves registered_ false and the panel unwatched, so nothing is
    // ever announced.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) return;
    // A second player on the same bus (another user's copy, a test) takes an instance name.
    if (!bus.registerService(kServiceName) &&
        !bus.registerService(QString(kServiceName) + ".instance" +
                             QString::number(QCoreApplication::applicationPid()))) {
        // The object leaves the bus when neither the plain name nor the instance name, e.g.
        // ".instance4242" for process 4242, could be had.
        bus.unregisterObject(kObjectPath);
        return;
    }
    registered_ = true;

    connect(&panel, &PlayerPanel::playbackChanged, this, &MprisService::announce);
    connect(&panel, &PlayerPanel::volumeChanged, this, &MprisService::announce);
    connect(&panel, &PlayerPanel::seeked, this,
            [this](int seconds) { emit seekedTo(qlonglong(seconds) * kMicroseconds); });
    // Seeded with the current values so the first announce() reports only real changes.
    lastStatus_ = playbackStatus();
    lastMetadata_ = metadata();
    lastVolume_ = volume();
}

MprisService::~MprisService() {
    // The cover file goes regardless of registration.
    if (!artFile_.isEmpty()) QFile::remove(artFile_);
    if (!registered_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    bus.unregisterService(kServiceName);
}

// --- the root interface ------------------------------------------------------------------

void MprisService::raise() {
    // An unset raise function makes the call a no-op.
    if (window_.raise) window_.raise();
}

void MprisService::quit() {
    if (window_.quit) window_.quit();
}

// --- what the player shows ---------------------------------------------------------------

QString MprisService::playbackStatus() const {
    // A destroyed panel reads as Stopped.
    if (!panel_) return QStringLiteral("Stopped");
    switch (panel_->playback()) {
        case PlayerPanel::Playback::Playing:
            return QStringLiteral("Playing");
        case PlayerPanel::Playback::Paused:
            return QStringLiteral("Paused");
        case PlayerPanel::Playback::Stopped:
            break;
    }
    return QStringLiteral("Stopped");
}

QDBusObjectPath MprisService::trackId() const {
    // Each open gets its own id, e.g. the third open is ".../track/3", so clients can tell one
    // track from the next; with nothing opened the MPRIS no-track path is returned.
    if (!panel_ || panel_->openCount() == 0)
        return QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QDBusObjectPath(
        QStringLiteral("/org/doduraz/Rezevud/track/%1").arg(panel_->openCount()));
}

qlonglong MprisService::lengthMicroseconds() const {
    if (!panel_) return -1;
    const double duration = panel_->state().duration();
    // Engine duration in seconds, e.g. 215.5 gives 215500000.
    if (duration > 0) return qlonglong(duration * kMicroseconds);
    // Until the engine reports it, the list's "Duration" column.
    const QStringList& row = panel_->openedRow();
    // Column 5 is Duration: "00:03:30" gives 210 s, 210000000 µs, and an unreadable or short row
    // gives -1, which metadata() leaves out.
    const int seconds = row.size() > 5 ? columnSeconds(row[5]) : -1;
    return seconds < 0 ? -1 : qlonglong(seconds) * kMicroseconds;
}

QVariantMap MprisService::metadata() const {
    QVariantMap map;
    // No open track yields an empty map.
    if (!panel_ || panel_->openCount() == 0) return map;
    map.insert("mpris:trackid", QVariant::fromValue(trackId()));
    // Columns 1 to 7: track, artist, title, album, genre, duration, path.
    const QStringList& row = panel_->openedRow();
    // The text fields are set only when the row has exactly kColumns - 1 entries; the length below
    // does not depend on that.
    if (row.size() == ItemListModel::kColumns - 1) {
        const QString& path = row[6];
        // An empty title falls back to the file name, e.g. "/m/a.flac" gives "a.flac"; artist is a
        // one-item list.
        map.insert("xesam:title", row[2].isEmpty() ? path.section('/', -1) : row[2]);
        if (!row[1].isEmpty()) map.insert("xesam:artist", QStringList{row[1]});
        if (!row[3].isEmpty()) map.insert("xesam:album", row[3]);
        // "3" or "3/12": the number before the slash.
        bool ok = false;
        // Non-numeric text leaves the number out.
        const int number = row[0].section('/', 0, 0).trimmed().toInt(&ok);
        if (ok) map.insert("xesam:trackNumber", number);
        // Names media::isCdaName accepts get no url.
        if (!media::isCdaName(path.toStdString()))
            map.insert("xesam:url", QUrl::fromLocalFile(path).toString());
    }
    const qlonglong length = lengthMicroseconds();
    if (length >= 0) map.insert("mpris:length", length);
    const QString art = artUrl();
    if (!art.isEmpty()) map.insert("mpris:artUrl", art);
    return map;
}

QString MprisService::artUrl() const {
    if (!panel_ || !window_.cover || panel_->openedRow().size() != ItemListModel::kColumns - 1)
        return {};
    // The cache key is the open count, so the cover is fetched and written once per open; an empty
    // picture is not asked for again until the next open.
    if (artTrack_ != panel_->openCount()) {
        artTrack_ = panel_->openCount();
        if (!artFile_.isEmpty()) QFile::remove(artFile_);
        artFile_.clear();
        const std::vector<unsigned char> picture =
            window_.cover(panel_->openedRow()[6].toStdString());
        if (!picture.empty()) {
            // A private file of this process, in the user's runtime folder where there is one.
            QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
            if (folder.isEmpty()) folder = QDir::tempPath();
            // One file per process, overwritten for each track.
            const QString name = QDir(folder).filePath(
                QString("rezevud-cover-%1").arg(QCoreApplication::applicationPid()));
            // QSaveFile writes aside and renames on commit, so readers never see a half-written
            // file; any failure leaves no art.
            QSaveFile file(name);
            if (file.open(QIODevice::WriteOnly) &&
                file.write(reinterpret_cast<const char*>(picture.data()), qint64(picture.size())) ==
                    qint64(picture.size()) &&
                file.commit())
                artFile_ = name;
        }
    }
    return artFile_.isEmpty() ? QString() : QUrl::fromLocalFile(artFile_).toString();
}

qlonglong MprisService::position() const {
    if (!panel_) return 0;
    const double p = panel_->state().position();
    // A negative engine position reads as 0.
    return p < 0 ? 0 : qlonglong(p * kMicroseconds);
}

double MprisService::volume() const {
    // Panel volume 128 maps to 1.0, 64 to 0.5.
    return panel_ ? panel_->volume() / 128.0 : 0.0;
}

void MprisService::setVolume(double volume) {
    if (!panel_ || !std::isfinite(volume)) return;
    // NaN and infinities are ignored; 0.5 gives 64, and 1.7 is clamped to 128.
    panel_->setVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 128)));
}

// --- the player's actions ----------------------------------------------------------------

void MprisService::play() {
    // The window's Play beeps while a job runs; a remote Play is quietly ignored.
    if (!panel_ || core::isBusy() || panel_->playback() == PlayerPanel::Playback::Playing) return;
    panel_->requestPlay();
}

void MprisService::pause() {
    if (panel_ && panel_->playback() == PlayerPanel::Playback::Playing) panel_->pause();
}

void MprisService::playPause() {
    if (!panel_) return;
    // Anything but Playing calls play(), so a busy job blocks resuming here too.
    if (panel_->playback() == PlayerPanel::Playback::Playing)
        panel_->pause();
    else
        play();
}

void MprisService::stop() {
    if (panel_) panel_->stop();
}

void MprisService::next() {
    if (panel_) panel_->next();
}

void MprisService::previous() {
    if (panel_) panel_->previous();
}

void MprisService::seek(qlonglong offset) {
    // A relative seek needs a playing or paused track with known duration and position; otherwise
    // it is ignored.
    if (!panel_ || panel_->playback() == PlayerPanel::Playback::Stopped) return;
    const double duration = panel_->state().duration();
    const double position = panel_->state().position();
    if (duration < 0 || position < 0) return;
    // In seconds as a double, so that no offset overflows.
    const double target = position + double(offset) / kMicroseconds;
    // Example: at 100 s, offset -150000000 gives -50 and seeks to 0; an offset reaching the
    // duration skips to the next track.
    if (target >= duration) {
        panel_->next();  // past the end: as the file's end would
        return;
    }
    // int() truncates, so 12.9 s seeks to 12.
    panel_->seekTo(target <= 0 ? 0 : int(target));
}

void MprisService::setPosition(const QDBusObjectPath& track, qlonglong position) {
    if (!panel_ || panel_->playback() == PlayerPanel::Playback::Stopped) return;
    if (track.path() != trackId().path()) return;  // a track no longer playing
    const qlonglong length = lengthMicroseconds();
    // Positions past the length or while the length is unknown are ignored; integer division
    // truncates 2500000 µs to 2 s.
    if (position < 0 || length < 0 || position > length) return;
    panel_->seekTo(int(position / kMicroseconds));
}

// Tells the bus what changed since the last time.
void MprisService::announce() {
    QVariantMap changed;
    const QString status = playbackStatus();
    // Each assignment inside insert also updates the cached value.
    if (status != lastStatus_) changed.insert("PlaybackStatus", lastStatus_ = status);
    const QVariantMap data = metadata();
    if (data != lastMetadata_) changed.insert("Metadata", lastMetadata_ = data);
    const double v = volume();
    if (v != lastVolume_) changed.insert("Volume", lastVolume_ = v);
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties",
                                                     "PropertiesChanged");
    // Arguments: interface, changed properties, and an empty list of invalidated ones.
    signal << QString(kPlayerInterface) << changed << QStringList();
    // Position is never announced here; clients learn of jumps from Seeked.
    QDBusConnection::sessionBus().send(signal);
}

// --- adaptors ----------------------------------------------------------------------------

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    QStringList types;
    const QMimeDatabase mimes;
    // Each pattern loses its first character and gains an "x", e.g. "*.ogg" becomes "x.ogg", which
    // is looked up by extension alone.
    for (const QString& pattern : QString::fromStdString(media::supportedTypes().extensions)
                                      .split(';', Qt::SkipEmptyParts)) {
        const QString name =
            mimes.mimeTypeForFile("x" + pattern.mid(1), QMimeDatabase::MatchExtension).name();
        // Unknown extensions map to application/octet-stream and are dropped, as are duplicates.
        if (name != "application/octet-stream" && !types.contains(name)) types << name;
    }
    return types;
}

void MprisRootAdaptor::Raise() {
    service_->raise();
}

void MprisRootAdaptor::Quit() {
    service_->quit();
}

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

void MprisPlayerAdaptor::OpenUri(const QString& Uri, const QDBusMessage& message) {
    (void)Uri;
    // Marking the reply delayed stops Qt sending an empty success reply after the slot returns.
    message.setDelayedReply(true);
    QDBusConnection::sessionBus().send(message.createErrorReply(
        QDBusError::NotSupported, QStringLiteral("Add files to a list to play them")));
}

}  // namespace ui
