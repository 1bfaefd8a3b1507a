#include "app/HandOver.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/InstanceDetection.h"
#include "core/Diagnostics.h"

namespace app {
namespace {

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// A folder of this user that no one else may enter or change. `follow`: the path may be a link
// (the runtime folder is the session's choice); our own folder must be the folder itself.
bool isPrivateFolder(const QByteArray& path, bool follow) {
    struct stat st {};
    if ((follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QString handOverFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(QFile::encodeName(runtime), true))
        return runtime;
    // The temporary folder is shared: another user may have made the name first, so the folder
    // is checked after the attempt to make it, whoever made it.
    const QString own = QStringLiteral("%1/rezevud-%2").arg(QDir::tempPath()).arg(geteuid());
    const QByteArray path = QFile::encodeName(own);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
    return isPrivateFolder(path, false) ? own : QString();
}

QString handOverName(const QString& folder, const std::string& programFile, int pid) {
    if (folder.isEmpty()) return {};
    const QString stem = QFileInfo(QString::fromStdString(programFile)).completeBaseName();
    return QStringLiteral("%1/%2-%3-%4-%5.sock")
        .arg(folder, stem)
        .arg(geteuid())
        .arg(fnv1a(programFile), 16, 16, QLatin1Char('0'))
        .arg(pid);
}

QString handOverName(const std::string& programFile, int pid) {
    return handOverName(handOverFolder(), programFile, pid);
}

bool peerIs(int fd, int pid) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == geteuid() && peer.pid == pid;
}

QByteArray encodeHandOver(const std::u16string& text) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size() + 1) * 2);
    for (char16_t c : text) {
        if (c == 0) break;
        bytes.append(static_cast<char>(c & 0xFF));
        bytes.append(static_cast<char>(c >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

std::optional<std::u16string> decodeHandOver(const QByteArray& bytes) {
    std::u16string text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (c == 0) return text;
        text.push_back(c);
    }
    return std::nullopt;
}

HandOverServer::HandOverServer(Handler handler, QObject* parent,
                               std::chrono::milliseconds idleLimit)
    : QObject(parent),
      handler_(std::move(handler)),
      idleLimit_(idleLimit),
      server_(std::make_unique<QLocalServer>()) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Connections beyond these wait in a short queue of the system's, where they hold none of
    // our files; when that is full too, a second start tries again until its time is up.
    server_->setMaxPendingConnections(kMaxConnections);
    server_->setListenBacklogSize(kMaxConnections);
    connect(server_.get(), &QLocalServer::newConnection, this, &HandOverServer::accept);
    watch_.setInterval(1000);
    connect(&watch_, &QTimer::timeout, this, &HandOverServer::watch);
    idleCheck_.setInterval(
        std::clamp(idleLimit_ / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(500)));
    connect(&idleCheck_, &QTimer::timeout, this, &HandOverServer::dropIdle);
}

HandOverServer::~HandOverServer() {
    close();
}

bool HandOverServer::listen(const QString& name) {
    name_ = name;
    watch_.start();
    if (name.isEmpty()) return false;
    // A socket file left by an earlier process with the same id would refuse the name.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

bool HandOverServer::isListening() const {
    return server_->isListening();
}

QString HandOverServer::errorString() const {
    return name_.isEmpty() ? QStringLiteral("no private folder for the socket")
                           : server_->errorString();
}

void HandOverServer::close() {
    watch_.stop();
    idleCheck_.stop();
    name_.clear();
    while (!connections_.empty()) release(connections_.begin()->first);
    if (!server_->isListening()) return;
    server_->close();  // also removes the socket file
}

void HandOverServer::watch() {
    if (name_.isEmpty()) return;
    // Qt closes the server (and removes its file) when accepting fails, for example when the
    // process has run out of file handles; a cleaner may remove the file of a quiet server.
    if (server_->isListening() && QFileInfo::exists(name_)) return;
    server_->close();
    QLocalServer::removeServer(name_);
    if (server_->listen(name_))
        core::warning("app::HandOverServer::watch", __LINE__, "hand-over socket made again");
}

void HandOverServer::accept() {
    while (static_cast<int>(connections_.size()) < kMaxConnections) {
        QLocalSocket* socket = server_->nextPendingConnection();
        if (!socket) return;
        connections_[socket].active = std::chrono::steady_clock::now();
        socket->write(&kHandOverReady, 1);
        socket->flush();
        // Idle connections are looked for only while there are connections.
        if (!idleCheck_.isActive()) idleCheck_.start();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        receive(socket);  // data may have arrived with the connection
        if (connections_.count(socket) && socket->state() != QLocalSocket::ConnectedState)
            finish(socket);
    }
}

void HandOverServer::receive(QLocalSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end() || !socket->isOpen()) return;
    Connection& connection = it->second;
    const QByteArray more = socket->read(connection.reader.room());
    if (more.isEmpty()) return;
    connection.active = std::chrono::steady_clock::now();
    switch (connection.reader.add(more)) {
        case HandOverReader::State::Waiting:
            return;
        case HandOverReader::State::TooLong:
            return drop(socket, "too long");
        case HandOverReader::State::Complete: {
            std::optional<std::u16string> text = connection.reader.text();
            if (text && text->empty()) text.reset();  // a start without arguments
            if (handler_) handler_(text);
            // One byte into an empty socket buffer: written whole, at once.
            socket->write(&kHandOverTaken, 1);
            socket->flush();
            release(socket);
            accept();
            return;
        }
    }
}

void HandOverServer::finish(QLocalSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    HandOverReader& reader = it->second.reader;
    if (socket->isOpen()) reader.add(socket->read(reader.room()));
    if (reader.state() == HandOverReader::State::TooLong) return drop(socket, "too long");
    // A start that only asks for the window sends nothing; a cut-off text is no command line.
    const std::optional<std::u16string> text = reader.text();
    const bool empty = reader.isEmpty();
    release(socket);
    if (handler_ && (text || empty)) handler_(text);
    accept();
}

void HandOverServer::dropIdle() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<QLocalSocket*> idle;
    for (const auto& [socket, connection] : connections_)
        if (now - connection.active > idleLimit_) idle.push_back(socket);
    for (QLocalSocket* socket : idle) drop(socket, "idle");
}

void HandOverServer::drop(QLocalSocket* socket, const std::string& why) {
    if (!connections_.count(socket)) return;
    core::warning("app::HandOverServer::drop", __LINE__, "hand-over connection dropped: " + why);
    release(socket);
    accept();
}

void HandOverServer::release(QLocalSocket* socket) {
    connections_.erase(socket);
    if (connections_.empty()) idleCheck_.stop();
    // Nothing more is read from it: its signals go before the connection is cut.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

namespace {

enum class Exchange { Taken, Gone, Late };

// Waits for the one-byte answer `expected` on `socket` until `deadline`.
Exchange awaitAnswer(QLocalSocket& socket, char expected,
                     std::chrono::steady_clock::time_point deadline,
                     const std::function<int()>& left) {
    while (socket.bytesAvailable() < 1) {
        if (socket.waitForReadyRead(left())) continue;
        if (socket.state() != QLocalSocket::ConnectedState) return Exchange::Gone;
        if (std::chrono::steady_clock::now() >= deadline) return Exchange::Late;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == expected ? Exchange::Taken : Exchange::Gone;
}

// Waits until the first instance is ready, sends `bytes` and waits until it has taken them.
Exchange exchange(QLocalSocket& socket, const QByteArray& bytes,
                  std::chrono::steady_clock::time_point deadline,
                  const std::function<int()>& left) {
    if (Exchange ready = awaitAnswer(socket, kHandOverReady, deadline, left);
        ready != Exchange::Taken)
        return ready;
    if (socket.write(bytes) != bytes.size()) return Exchange::Gone;
    while (socket.bytesToWrite() > 0) {
        if (socket.waitForBytesWritten(left())) continue;
        if (socket.state() != QLocalSocket::ConnectedState) return Exchange::Gone;
        if (std::chrono::steady_clock::now() >= deadline) return Exchange::Late;
    }
    return awaitAnswer(socket, kHandOverTaken, deadline, left);
}

}  // namespace

HandOverResult sendHandOver(const QString& name, int firstPid, const std::string& programFile,
                            const std::optional<std::u16string>& text,
                            std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    const QByteArray bytes = encodeHandOver(text.value_or(std::u16string()));
    if (bytes.size() > kMaxHandOverBytes) return HandOverResult::TooLong;
    const std::function<int()> left = [deadline] {
        return static_cast<int>(std::clamp<long long>(
            duration_cast<milliseconds>(deadline - steady_clock::now()).count(), 1, 1000));
    };
    for (;;) {
        if (!name.isEmpty()) {
            QLocalSocket socket;
            socket.connectToServer(name);
            // Only the first instance itself may have the text: a listener that another
            // process put at the name gets nothing.
            if (socket.waitForConnected(left()) &&
                peerIs(static_cast<int>(socket.socketDescriptor()), firstPid)) {
                switch (exchange(socket, bytes, deadline, left)) {
                    case Exchange::Taken:
                        socket.disconnectFromServer();
                        return HandOverResult::Delivered;
                    case Exchange::Late:
                        // A first instance that never said it was ready never reads this.
                        socket.abort();
                        return HandOverResult::NoAnswer;
                    case Exchange::Gone:
                        break;
                }
            }
            socket.abort();
        }
        if (!isRunningProgram(firstPid, programFile)) return HandOverResult::FirstEnded;
        if (steady_clock::now() >= deadline) return HandOverResult::NoAnswer;
        // The first instance is still starting up and not listening yet.
        std::this_thread::sleep_for(milliseconds(20));
    }
}

}  // namespace app
