// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Where test print jobs go: a TCP listener on loopback that keeps every connection's bytes, and
// a real IPP printer (ippeveprinter) on loopback that keeps every job's bytes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace vesk::test {

using Stream = std::vector<std::uint8_t>;

// A loopback port that nothing listens on (a moment ago, at least).
int closedPort();

class TcpListener {
public:
    TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    int port() const { return _port; }
    // Each connection's bytes once it has closed, in order.
    std::vector<Stream> streams();
    // Waits up to 10 s for `count` closed connections.
    bool waitFor(std::size_t count);

private:
    void serve();

    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::mutex _mutex;
    std::vector<Stream> _streams;
    std::thread _thread;
};

// ippeveprinter on a loopback port, accepting raw jobs and keeping their bytes. It needs a
// message bus to start, so a private one is started beside it; both are ended on destruction.
class IppPrinter {
public:
    // Null, with why in `why`, when the programs are missing or the printer does not come up.
    static std::unique_ptr<IppPrinter> start(QString* why);
    ~IppPrinter();

    QString uri() const;
    // Each job's bytes, in job order, once the printer has taken the whole job.
    std::vector<Stream> jobs() const;
    // Waits up to 10 s for `count` jobs.
    bool waitFor(std::size_t count) const;

private:
    IppPrinter() = default;

    QTemporaryDir _folder;
    QProcess _bus;
    QProcess _printer;
    int _port = 0;
};

}  // namespace vesk::test
