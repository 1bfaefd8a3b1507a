#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace testing_support {
namespace {

// Waits for fd or the wake pipe; false when the server stops or the peer is gone.
bool waitFd(int fd, short events, int wakeFd) {
    pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        int n = ::poll(p, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (p[1].revents & POLLIN)) return false;
        return (p[0].revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

bool sendAll(int fd, const std::string& data, int wakeFd) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        if (!waitFd(fd, POLLOUT, wakeFd)) return false;
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string LoopbackServer::Request::target() const {
    std::string l = line();
    std::size_t a = l.find(' ');
    std::size_t b = l.rfind(' ');
    if (a == std::string::npos || b <= a) return {};
    return l.substr(a + 1, b - a - 1);
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("loopback server: no socket");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("loopback server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    stopping_ = true;
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &byte, 1);
    acceptThread_.join();
    for (auto& worker : workers_) worker.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string LoopbackServer::base() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void LoopbackServer::waitForRequests(std::size_t count) const {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return requests_.size() >= count; });
}

std::string LoopbackServer::httpResponse(const std::string& body, const std::string& status,
                                         const std::string& extraHeaders) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        if (!waitFd(listenFd_, POLLIN, wakePipe_[0])) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void LoopbackServer::serve(int fd) {
    Request request;
    std::string data;
    char chunk[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t bodyLength = 0;
    for (;;) {
        if (headEnd != std::string::npos && data.size() >= headEnd + bodyLength) break;
        if (!waitFd(fd, POLLIN, wakePipe_[0])) return;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return;
        data.append(chunk, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos &&
            (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
            headEnd += 4;
            std::size_t at = data.find("Content-Length:");
            if (at == std::string::npos) at = data.find("content-length:");
            if (at != std::string::npos && at < headEnd) {
                bodyLength = std::strtoul(data.c_str() + at + 15, nullptr, 10);
            }
        }
    }
    request.head = data.substr(0, headEnd);
    request.body = data.substr(headEnd, bodyLength);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    arrived_.notify_all();
    Reply reply = handler_(request);
    if (!sendAll(fd, reply.data, wakePipe_[0])) return;
    if (reply.more) {
        while (!stopping_ && sendAll(fd, reply.more(), wakePipe_[0])) {
        }
        return;
    }
    if (reply.keepOpen) {
        // Until the client gives up: its close makes the socket readable with nothing to read.
        while (waitFd(fd, POLLIN, wakePipe_[0])) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        }
    }
}

}  // namespace testing_support
