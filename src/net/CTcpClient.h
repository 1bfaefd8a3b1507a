#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "net/NetSocket.h"

namespace net {

// The small TCP client behind every plain GET (covers, the update check): line-oriented reading.
// Its error texts are for the log only; the user never sees them.
class CTcpClient {
public:
    static constexpr std::size_t kMaxLine = 499;
    static constexpr std::size_t kMaxError = 50;

    enum class Read { Line, Piece, Closed, Error };

    explicit CTcpClient(NetBounds bounds = {});

    // Resolves the host and connects; the error text names what failed.
    bool connect(const std::string& host, int port);
    // Sends the text followed by "\r\n".
    bool writeLine(const std::string& text);
    // One line without its "\r" bytes and "\n". A line longer than 499 characters gives Piece
    // with its first 499 characters ("ReadStr Error: Buffer overrun!"); the next call goes on
    // with the rest. Closed: the peer closed before a line end (the partial text is returned).
    Read readLine(std::string& line);
    // Appends the bytes after the header until the peer closes, `expected` bytes arrived
    // (when not negative), or the bound is passed (false, with nothing kept beyond it).
    bool readBody(std::vector<unsigned char>& body, long long expected, std::size_t maxBytes);
    // Reads `count` bytes exactly (chunked bodies); false when the peer closes first.
    bool readExactly(std::vector<unsigned char>& body, std::size_t count);

    const std::string& lastError() const { return lastError_; }
    const NetBounds& bounds() const { return bounds_; }

private:
    // Receives more bytes into the pending buffer; false on close, error, time-out or stop.
    bool fill(bool& closed);
    void setError(const std::string& text);

    NetBounds bounds_;
    std::chrono::steady_clock::time_point deadline_;  // the whole exchange, from connect
    NetSocket socket_;
    std::string pending_;  // received, not yet handed out
    std::size_t pendingPos_ = 0;
    std::string lastError_;
};

}  // namespace net
