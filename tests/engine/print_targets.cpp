// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "print_targets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace vesk::test {

namespace {

int boundSocket(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

QString program(const char* name) {
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")});
}

}  // namespace

int closedPort() {
    int port = 0;
    ::close(boundSocket(&port));
    return port;
}

TcpListener::TcpListener() {
    _fd = boundSocket(&_port);
    ::listen(_fd, 4);
    _thread = std::thread([this] { serve(); });
}

TcpListener::~TcpListener() {
    _stopping = true;
    _thread.join();
    ::close(_fd);
}

void TcpListener::serve() {
    while (!_stopping) {
        pollfd waiting{_fd, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int connection = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        Stream bytes;
        std::uint8_t buffer[1 << 16];
        while (!_stopping) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = ::read(connection, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        ::close(connection);
        std::lock_guard lock(_mutex);
        _streams.push_back(std::move(bytes));
    }
}

std::vector<Stream> TcpListener::streams() {
    std::lock_guard lock(_mutex);
    return _streams;
}

bool TcpListener::waitFor(std::size_t count) {
    return QTest::qWaitFor([&] { return streams().size() >= count; }, 10000);
}

std::unique_ptr<IppPrinter> IppPrinter::start(QString* why) {
    const QString printer = program("ippeveprinter");
    const QString bus = program("dbus-daemon");
    if (printer.isEmpty() || bus.isEmpty()) {
        *why = QStringLiteral("ippeveprinter (cups-ipp-utils) and dbus-daemon are needed");
        return nullptr;
    }
    std::unique_ptr<IppPrinter> self(new IppPrinter());
    const QString busAddress = QStringLiteral("unix:path=") + self->_folder.filePath("bus");
    // The printer wants a system bus for service discovery even when it announces nothing; a
    // private bus stands in for it.
    self->_bus.start(
        bus, {QStringLiteral("--session"), QStringLiteral("--nofork"),
              QStringLiteral("--address=") + busAddress, QStringLiteral("--print-address")});
    if (!self->_bus.waitForReadyRead(5000)) {
        *why = QStringLiteral("the message bus did not start");
        return nullptr;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
    self->_printer.setProcessEnvironment(environment);
    self->_printer.setProcessChannelMode(QProcess::MergedChannels);
    QDir(self->_folder.path()).mkpath(QStringLiteral("spool"));
    // A port picked now may be taken before the printer binds it: try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        self->_port = closedPort();
        self->_printer.start(
            printer, {QStringLiteral("-p"), QString::number(self->_port), QStringLiteral("-n"),
                      QStringLiteral("localhost"), QStringLiteral("-r"), QStringLiteral("off"),
                      QStringLiteral("-d"), self->_folder.filePath("spool"), QStringLiteral("-k"),
                      QStringLiteral("-c"), QStringLiteral("/bin/true"), QStringLiteral("-f"),
                      QStringLiteral("application/vnd.cups-raw"), QStringLiteral("Vesk Test")});
        self->_printer.waitForStarted();
        const bool up = QTest::qWaitFor(
            [&] { return self->_printer.state() != QProcess::Running || accepts(self->_port); },
            5000);
        if (up && self->_printer.state() == QProcess::Running) {
            return self;
        }
        self->_printer.kill();
        self->_printer.waitForFinished();
    }
    *why = QStringLiteral("ippeveprinter did not start: ") +
           QString::fromLocal8Bit(self->_printer.readAll());
    return nullptr;
}

IppPrinter::~IppPrinter() {
    for (QProcess* process : {&_printer, &_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
}

QString IppPrinter::uri() const {
    return QStringLiteral("ipp://localhost:%1/ipp/print").arg(_port);
}

std::vector<Stream> IppPrinter::jobs() const {
    // The printer keeps each job's document as <job>-<name>.dat and, once the whole document is
    // in and the job runs, writes what the print command said beside it as .prn.
    const QDir spool(_folder.filePath("spool"));
    QStringList documents = spool.entryList({QStringLiteral("*.dat")}, QDir::Files);
    std::sort(documents.begin(), documents.end(), [](const QString& a, const QString& b) {
        return a.section(u'-', 0, 0).toInt() < b.section(u'-', 0, 0).toInt();
    });
    std::vector<Stream> jobs;
    for (const QString& document : documents) {
        QString done = document;
        done.replace(done.size() - 4, 4, QStringLiteral(".prn"));
        if (!spool.exists(done)) {
            break;
        }
        QFile file(spool.filePath(document));
        if (!file.open(QIODevice::ReadOnly)) {
            break;
        }
        const QByteArray bytes = file.readAll();
        jobs.emplace_back(bytes.begin(), bytes.end());
    }
    return jobs;
}

bool IppPrinter::waitFor(std::size_t count) const {
    return QTest::qWaitFor([&] { return jobs().size() >= count; }, 10000);
}

}  // namespace vesk::test
