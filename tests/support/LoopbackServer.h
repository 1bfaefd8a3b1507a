#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A real TCP server on 127.0.0.1 (a free port) for network tests: every connection runs on its
// own thread, reads one HTTP request (header, and a body by Content-Length) and sends the
// handler's reply.
class LoopbackServer {
public:
    struct Request {
        std::string head;  // request line and header lines, up to and with "\r\n\r\n"
        std::string body;
        std::string line() const { return head.substr(0, head.find("\r\n")); }
        // The request target ("/path?query").
        std::string target() const;
    };

    struct Reply {
        std::string data;
        // Keep the connection open after `data` until the client closes it or the server stops.
        bool keepOpen = false;
        // When set, sent again and again after `data` until the client goes away.
        std::function<std::string()> more;
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>".
    std::string base() const;
    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    // Blocks until `count` requests have arrived (recorded before the handler runs).
    void waitForRequests(std::size_t count) const;

    // A whole HTTP response with Content-Length.
    static std::string httpResponse(const std::string& body, const std::string& status = "200 OK",
                                    const std::string& extraHeaders = {});

private:
    void acceptLoop();
    void serve(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Request> requests_;
    std::vector<std::thread> workers_;
};

}  // namespace testing_support
