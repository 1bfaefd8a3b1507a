#include "app/HandOver.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <chrono>
#include <cstdint>
#include <thread>

#include "app/InstanceDetection.h"
#include "core/Diagnostics.h"

namespace app {
namespace {

// A hand-over longer than this is no command line; its connection is dropped.
constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

QString handOverName(const std::string& programFile, int pid) {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
    const QString stem = QFileInfo(QString::fromStdString(programFile)).completeBaseName();
    return QStringLiteral("%1/%2-%3-%4-%5.sock")
        .arg(dir, stem)
        .arg(getuid())
        .arg(fnv1a(programFile), 16, 16, QLatin1Char('0'))
        .arg(pid);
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

HandOverServer::HandOverServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(std::make_unique<QLocalServer>()) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &HandOverServer::accept);
}

HandOverServer::~HandOverServer() {
    close();
}

bool HandOverServer::listen(const QString& name) {
    // A socket file left by an earlier process with the same id would refuse the name.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

QString HandOverServer::errorString() const {
    return server_->errorString();
}

void HandOverServer::close() {
    if (!server_->isListening()) return;
    server_->close();  // also removes the socket file
}

void HandOverServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        received_[socket];
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        receive(socket);  // data may have arrived with the connection
        if (socket->state() != QLocalSocket::ConnectedState) finish(socket);
    }
}

void HandOverServer::receive(QLocalSocket* socket) {
    auto it = received_.find(socket);
    if (it == received_.end()) return;
    it->second.append(socket->readAll());
    if (it->second.size() > kMaxBytes) {
        core::warning("app::HandOverServer::receive", __LINE__, "hand-over too long, dropped");
        it->second.clear();
        socket->abort();
    }
}

void HandOverServer::finish(QLocalSocket* socket) {
    auto it = received_.find(socket);
    if (it == received_.end()) return;
    it->second.append(socket->readAll());
    const std::optional<std::u16string> text = decodeHandOver(it->second);
    received_.erase(it);
    socket->deleteLater();
    if (handler_) handler_(text);
}

HandOverResult sendHandOver(const QString& name, int firstPid, const std::string& programFile,
                            const std::optional<std::u16string>& text) {
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(1000)) {
            if (text) {
                socket.write(encodeHandOver(*text));
                while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
                }
            }
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(5000);
            return HandOverResult::Delivered;
        }
        if (!isRunningProgram(firstPid, programFile)) return HandOverResult::FirstEnded;
        // The first instance is still starting up and not listening yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace app
