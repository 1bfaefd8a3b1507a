#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/HandOverReader.h"

class QLocalServer;
class QLocalSocket;

namespace app {

// The single-instance hand-over. The first instance listens on a local socket in a folder that
// only its user can enter, named from the program file and its process id. A second instance
// connects (which asks the first to bring its window forward), makes sure that the listener is
// the first instance itself, waits for it to say that it is ready, and sends its command-line
// text as UTF-16LE with a terminating zero (an empty text without arguments). It has succeeded
// when the first instance answers that it has taken the text. A first instance that does not
// read (stopped, or hung) therefore never gets a text that its sender gave up on.

// The folder for hand-over sockets: $XDG_RUNTIME_DIR when it is set and is a folder of this
// user that no one else may enter; otherwise "rezevud-UID" in the temporary folder, created
// with mode 0700 and used only while it is a real folder (no link) of this user with that mode.
// Empty when neither can be had: a shared folder is never used.
QString handOverFolder();

// The socket's path in `folder`: the user id, the program file's name and a hash of its path,
// and the process id. Empty when `folder` is.
QString handOverName(const QString& folder, const std::string& programFile, int pid);
// The same in handOverFolder().
QString handOverName(const std::string& programFile, int pid);

// The longest hand-over on the wire; a longer one is refused by both ends.
inline constexpr qsizetype kMaxHandOverBytes = 256 * 1024;

// The first instance's answers, one byte each: on accepting a connection, and once it has taken
// (queued) the text.
inline constexpr char kHandOverReady = 0x05;
inline constexpr char kHandOverTaken = 0x06;

class HandOverServer : public QObject {
    Q_OBJECT
public:
    // Called once per second start: with the command-line text when a non-empty one was sent,
    // as soon as it is complete (the start is told it was taken when this returns); without
    // one, for an empty text or after a connection that sent nothing has ended. Never called
    // for a connection that was dropped.
    using Handler = std::function<void(const std::optional<std::u16string>& text)>;

    // A few connections are served at a time (the others wait to be accepted); one that sends
    // nothing for `idleLimit` is dropped.
    static constexpr int kMaxConnections = 4;

    explicit HandOverServer(Handler handler, QObject* parent = nullptr,
                            std::chrono::milliseconds idleLimit = std::chrono::seconds(5));
    ~HandOverServer() override;

    // Listens on `name`, and on it again whenever the server stops or its socket file goes.
    bool listen(const QString& name);
    bool isListening() const;
    QString errorString() const;
    void close();

    // Connections being served now.
    int connectionCount() const { return static_cast<int>(connections_.size()); }

private:
    struct Connection {
        HandOverReader reader{kMaxHandOverBytes};
        std::chrono::steady_clock::time_point active;
    };

    void accept();
    void receive(QLocalSocket* socket);
    void finish(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const std::string& why);
    void release(QLocalSocket* socket);
    void watch();
    void dropIdle();

    Handler handler_;
    std::chrono::milliseconds idleLimit_;
    std::unique_ptr<QLocalServer> server_;
    std::map<QLocalSocket*, Connection> connections_;
    QString name_;
    QTimer watch_;
    QTimer idleCheck_;
};

enum class HandOverResult {
    Delivered,
    FirstEnded,  // the first instance is gone
    NoAnswer,    // the first instance still runs but did not take the hand-over in time
    TooLong,     // the text is longer than a hand-over may be; nothing was sent
};

// Connects to the first instance (pid `firstPid`, running `programFile`), sends `text` (or an
// empty one) and waits until the first instance has taken it. Trying again every 20 ms while the
// first instance still runs (it may not be listening yet) until `deadline`. A listener that is
// not process `firstPid` of this user, or that does not say it is ready, gets nothing.
HandOverResult sendHandOver(const QString& name, int firstPid, const std::string& programFile,
                            const std::optional<std::u16string>& text,
                            std::chrono::steady_clock::time_point deadline);

// True when the other end of the connected local socket `fd` is process `pid` of this user.
bool peerIs(int fd, int pid);

// The wire form of a hand-over text: UTF-16LE with a terminating zero.
QByteArray encodeHandOver(const std::u16string& text);
// The text up to the first zero character; nullopt while no complete text has arrived.
std::optional<std::u16string> decodeHandOver(const QByteArray& bytes);

}  // namespace app
