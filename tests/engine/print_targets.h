// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Where test print jobs go over raw TCP: a listener on loopback that keeps every connection's
// bytes.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk::test {

using Stream = std::vector<std::uint8_t>;

// A loopback port that nothing listens on (a moment ago, at least).
int closedPort();

// A loopback port whose listen queue is full: it listens but never accepts, and connections of
// its own fill the queue, so a further connection hangs as it would against a printer that has
// stopped taking them.
class FullListener {
public:
    FullListener();
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;
    ~FullListener();

    int port() const { return _port; }
    // Whether a further connection from here is still pending after `milliseconds`.
    bool stillFull(int milliseconds) const;

private:
    int _fd = -1;
    int _port = 0;
    std::vector<int> _fillers;
};

class TcpListener {
public:
    TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    int port() const { return _port; }
    // Each connection's bytes once it has closed, in order.
    std::vector<Stream> streams();
    // Waits up to `milliseconds` for `count` closed connections.
    bool waitFor(std::size_t count, int milliseconds = 10000);

private:
    void serve();

    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::mutex _mutex;
    std::vector<Stream> _streams;
    std::thread _thread;
};

}  // namespace vesk::test
