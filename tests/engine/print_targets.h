// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Where test print jobs go over raw TCP: a listener on loopback that keeps every connection's
// bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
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
    // One that reads at most `takeAtMost` bytes of a connection and then closes it, as a printer
    // does that drops a job halfway; or one that keeps a connection open after its end, as a
    // printer may while it prints.
    explicit TcpListener(std::size_t takeAtMost = SIZE_MAX, bool closesAtEnd = true);
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    int port() const { return _port; }
    // Each connection's bytes once it has ended, in order.
    std::vector<Stream> streams();
    // Waits up to `milliseconds` for `count` ended connections.
    bool waitFor(std::size_t count, int milliseconds = 10000);

private:
    void serve();

    int _fd = -1;
    int _port = 0;
    std::size_t _takeAtMost;
    bool _closesAtEnd;
    std::atomic<bool> _stopping{false};
    std::mutex _mutex;
    std::vector<Stream> _streams;
    std::thread _thread;
};

// An IPP printer on loopback that answers the requests before a job's document and then stops
// reading the document, as a printer does that has run out of film: the sender's writes block.
// Or one that fails a job at one step: it refuses to create the job, refuses the document
// before it is sent, or takes the document and then answers that it failed, each with the
// status message "Out of film".
class StalledIppPrinter {
public:
    enum class Fault { stall, refuseJob, refuseDocument, failDocument };
    explicit StalledIppPrinter(Fault fault = Fault::stall);
    StalledIppPrinter(const StalledIppPrinter&) = delete;
    StalledIppPrinter& operator=(const StalledIppPrinter&) = delete;
    ~StalledIppPrinter();

    std::string uri() const;
    // Whether a job's document has begun to arrive.
    bool stalled() const { return _stalled.load(); }

private:
    void serve(int connection);

    Fault _fault;
    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _stalled{false};
    std::thread _thread;
};

}  // namespace vesk::test
