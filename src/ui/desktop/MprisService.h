#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

namespace ui {

class PlayerPanel;

// The player as media keys, sound applets and lock screens see it: MPRIS 2 on the session
// bus, "org.mpris.MediaPlayer2.rezevud" at "/org/mpris/MediaPlayer2". Every call takes the
// path a click on the panel takes; Play (like the window's Play) does nothing while a job
// keeps the program busy. Without a session bus it registers nothing and costs nothing.
class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.rezevud";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    struct Window {
        std::function<void()> raise;
        std::function<void()> quit;
        // The cover picture of a row's file, where one is known (a disc's cover for its
        // tracks); empty otherwise.
        std::function<std::vector<unsigned char>(const std::string& path)> cover;
    };

    MprisService(PlayerPanel& panel, Window window, QObject* parent = nullptr);
    ~MprisService() override;

    // True when the service is on the bus.
    bool registered() const { return registered_; }

    // The root interface.
    void raise();
    void quit();

    // The player interface.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double volume() const;
    void setVolume(double volume);
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offset);
    void setPosition(const QDBusObjectPath& track, qlonglong position);

signals:
    void seekedTo(qlonglong position);

private:
    QDBusObjectPath trackId() const;
    QString artUrl() const;
    qlonglong lengthMicroseconds() const;
    void announce();

    QPointer<PlayerPanel> panel_;
    Window window_;
    bool registered_ = false;
    QString lastStatus_;
    QVariantMap lastMetadata_;
    double lastVolume_ = -1;
    // The cover of the file playing, written once per file for the applets to read.
    mutable int artTrack_ = 0;
    mutable QString artFile_;
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService* service);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Rezevud"); }
    QString desktopEntry() const { return QStringLiteral("doduraz-rezevud"); }
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    MprisService* service_;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canControl)
    Q_PROPERTY(bool CanPause READ canControl)
    Q_PROPERTY(bool CanSeek READ canControl)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const { return service_->playbackStatus(); }
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return service_->metadata(); }
    double volume() const { return service_->volume(); }
    void setVolume(double volume) { service_->setVolume(volume); }
    qlonglong position() const { return service_->position(); }
    bool canControl() const { return true; }

public slots:
    void Play() { service_->play(); }
    void Pause() { service_->pause(); }
    void PlayPause() { service_->playPause(); }
    void Stop() { service_->stop(); }
    void Next() { service_->next(); }
    void Previous() { service_->previous(); }
    void Seek(qlonglong Offset) { service_->seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        service_->setPosition(TrackId, Position);
    }
    // Files reach the player through a list.
    void OpenUri(const QString& Uri, const QDBusMessage& message);

signals:
    void Seeked(qlonglong Position);

private:
    MprisService* service_;
};

}  // namespace ui
