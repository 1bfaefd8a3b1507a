#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstring>

namespace testing_support {

// A client end of the hand-over socket that a test drives byte by byte, or keeps idle.
class RawClient {
public:
    // Does not wait when the server's queue is full: connected() is then false.
    explicit RawClient(const QString& name)
        : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = name.toLocal8Bit();
        if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return;
        std::memcpy(address.sun_path, path.constData(), path.size());
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    void send(const QByteArray& bytes) const {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(fd_, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += n;
        }
    }
    void shutdownWriting() const { shutdown(fd_, SHUT_WR); }
    // What the server has sent and is not read yet, without waiting.
    QByteArray receive() const {
        char bytes[64];
        const ssize_t n = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
        return n > 0 ? QByteArray(bytes, n) : QByteArray();
    }
    // True once the server has closed its end (after whatever it still sends).
    bool closedByServer() const {
        char byte = 0;
        return recv(fd_, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

}  // namespace testing_support
