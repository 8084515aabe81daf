// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "print_targets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>

namespace vesk::test {

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A connection attempt that is left to run; the socket is non-blocking.
int connecting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_in address = loopback(port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    return fd;
}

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

}  // namespace

int closedPort() {
    int port = 0;
    ::close(boundSocket(&port));
    return port;
}

FullListener::FullListener() {
    _fd = boundSocket(&_port);
    ::listen(_fd, 0);
    // The queue takes one or two, by the kernel's rounding; more make sure.
    for (int i = 0; i < 4; ++i) {
        _fillers.push_back(connecting(_port));
    }
    QTest::qWait(100);
}

FullListener::~FullListener() {
    for (const int fd : _fillers) {
        ::close(fd);
    }
    ::close(_fd);
}

bool FullListener::stillFull(int milliseconds) const {
    const int fd = connecting(_port);
    pollfd waiting{fd, POLLOUT, 0};
    const bool pending = ::poll(&waiting, 1, milliseconds) == 0;
    ::close(fd);
    return pending;
}

TcpListener::TcpListener(std::size_t takeAtMost, bool closesAtEnd)
    : _takeAtMost(takeAtMost), _closesAtEnd(closesAtEnd) {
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
        while (!_stopping && bytes.size() < _takeAtMost) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n =
                ::read(connection, buffer, std::min(sizeof(buffer), _takeAtMost - bytes.size()));
            if (n <= 0) {
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        {
            std::lock_guard lock(_mutex);
            _streams.push_back(std::move(bytes));
        }
        while (!_closesAtEnd && !_stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(connection);
    }
}

std::vector<Stream> TcpListener::streams() {
    std::lock_guard lock(_mutex);
    return _streams;
}

bool TcpListener::waitFor(std::size_t count, int milliseconds) {
    return QTest::qWaitFor([&] { return streams().size() >= count; }, milliseconds);
}

}  // namespace vesk::test
