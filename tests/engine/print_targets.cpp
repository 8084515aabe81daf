// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "print_targets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <QTest>

namespace vesk::test {

namespace {

// Takes the port in host byte order and stores it in network order, as the socket calls expect.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A connection attempt that is left to run; the socket is non-blocking.
int connecting(int port) {
    // Being non-blocking, connect returns before the handshake is over, so its result is not
    // looked at; a caller that wants the outcome polls the descriptor. The caller also has to
    // close it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_in address = loopback(port);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    return fd;
}

// The port in the zeroed address is 0, which makes the kernel pick a free one; getsockname then
// reads back which. The socket is bound but not yet listening, and the caller owns it.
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

// The next connection to a listening socket, or -1 once `stopping` is set.
int nextConnection(int listening, const std::atomic<bool>& stopping) {
    while (!stopping) {
        pollfd waiting{listening, POLLIN, 0};
        // The 20 ms limit lets the loop look at `stopping` regularly; a blocking accept would keep
        // the destructor's join waiting for a client that may never come.
        if (::poll(&waiting, 1, 20) > 0) {
            if (const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                connection >= 0) {
                return connection;
            }
        }
    }
    return -1;
}

}  // namespace

// The port was free a moment ago and nothing listens on it once the socket is closed, so
// connecting is refused unless another process takes it in the meantime.
int closedPort() {
    int port = 0;
    ::close(boundSocket(&port));
    return port;
}

// Connections are never accepted. With a backlog of 0 the fillers use up the queue, and later
// attempts stay pending instead of being refused.
FullListener::FullListener() {
    _fd = boundSocket(&_port);
    ::listen(_fd, 0);
    // The queue takes one or two, by the kernel's rounding; more make sure.
    for (int i = 0; i < 4; ++i) {
        _fillers.push_back(connecting(_port));
    }
    // Leaves the fillers' handshakes time to occupy the queue before the test makes its own
    // attempt.
    QTest::qWait(100);
}

FullListener::~FullListener() {
    for (const int fd : _fillers) {
        ::close(fd);
    }
    ::close(_fd);
}

// Tries one more connection. POLLOUT is reported once an attempt is settled, by success or by
// error, so a poll that times out means it is still pending. A true result therefore takes the
// full `milliseconds`.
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
    // Started last, since serve reads `_fd`. The socket already listens by then, so clients can
    // connect as soon as the constructor returns.
    _thread = std::thread([this] { serve(); });
}

// The flag ends the loops in serve, and the socket is closed only after the join, because the
// thread polls it until then.
TcpListener::~TcpListener() {
    _stopping = true;
    _thread.join();
    ::close(_fd);
}

// Handles one connection at a time. Its stream is recorded once reading ends, be it by the peer,
// an error, the limit or the stop, and even when it is empty.
void TcpListener::serve() {
    for (int connection; (connection = nextConnection(_fd, _stopping)) >= 0;) {
        Stream bytes;
        std::uint8_t buffer[1 << 16];
        while (!_stopping && bytes.size() < _takeAtMost) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0) {
                continue;
            }
            // Never reads past the limit: with 100000 allowed and 65536 already taken, at most
            // 34464 are asked for. The rest stays in the kernel's buffers, so a sender with much
            // more to send ends up blocked.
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
        // Without `_closesAtEnd` the connection is held open until the destructor runs, and no
        // further connection is accepted meanwhile.
        while (!_closesAtEnd && !_stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(connection);
    }
}

// Returns a copy made under the lock, as the serving thread may append at any time.
std::vector<Stream> TcpListener::streams() {
    std::lock_guard lock(_mutex);
    return _streams;
}

// qWaitFor keeps processing events, so senders living in the test's own thread can make progress.
// Connections still being read do not count yet.
bool TcpListener::waitFor(std::size_t count, int milliseconds) {
    return QTest::qWaitFor([&] { return streams().size() >= count; }, milliseconds);
}

namespace {

// Adds what `connection` sends next to `bytes`; false when the peer or the test ends.
bool readMore(int connection, std::string& bytes, const std::atomic<bool>& stopping) {
    while (!stopping) {
        pollfd readable{connection, POLLIN, 0};
        if (::poll(&readable, 1, 20) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        // Zero is an orderly close by the peer, a negative value an error; both end the
        // conversation.
        if (n <= 0) {
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

// Lengths are two bytes, high byte first: "job-id" is preceded by 00 06, a four-byte value by 00
// 04. Names and values must stay below 65536 bytes.
void putAttribute(std::string& out, char tag, const std::string& name, const std::string& value) {
    out += tag;
    out += static_cast<char>(name.size() >> 8);
    out += static_cast<char>(name.size() & 0xFF);
    out += name;
    out += static_cast<char>(value.size() >> 8);
    out += static_cast<char>(value.size() & 0xFF);
    out += value;
}

// An IPP answer to the request whose id is `id`, with what Create-Job and
// Get-Printer-Attributes are asked for; a failure when `status` is not 0.
std::string ippAnswer(const std::string& id, char status = 0) {
    // The length is given because the literal contains a zero byte, at which the string would
    // otherwise end. The same goes for the binary values below.
    std::string out("\x02\x00", 2);
    out += status;
    out += '\x00';
    // The client matches an answer to its request by this id, so it is echoed byte for byte.
    out += id;
    out += '\x01';
    putAttribute(out, '\x47', "attributes-charset", "utf-8");
    putAttribute(out, '\x48', "attributes-natural-language", "en");
    if (status != 0) {
        putAttribute(out, '\x41', "status-message", "Out of film");
        out += '\x03';
        return out;
    }
    out += '\x02';
    putAttribute(out, '\x21', "job-id", std::string("\x00\x00\x00\x07", 4));
    out += '\x04';
    putAttribute(out, '\x22', "printer-is-accepting-jobs", std::string("\x01", 1));
    putAttribute(out, '\x23', "printer-state", std::string("\x00\x00\x00\x03", 4));
    out += '\x03';
    return out;
}

// The HTTP answer that carries an IPP answer.
void answerWith(int connection, const std::string& body) {
    // Content-Length tells the client where the body ends, so the connection can stay open for its
    // next request.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)::write(connection, answer.data(), answer.size());
}

constexpr char kServerError = 0x05;  // the status's first byte: server-error-internal-error
constexpr char kCreateJob = 0x05;

}  // namespace

StalledIppPrinter::StalledIppPrinter(Fault fault) : _fault(fault) {
    _fd = boundSocket(&_port);
    ::listen(_fd, 4);
    _thread = std::thread([this] {
        // Connections outlive serve and are closed only when the printer is destroyed. A client
        // whose request is left unanswered thus sees silence, not a hang-up.
        std::vector<int> connections;
        for (int connection; (connection = nextConnection(_fd, _stopping)) >= 0;) {
            connections.push_back(connection);
            serve(connection);
        }
        for (const int connection : connections) {
            ::close(connection);
        }
    });
}

StalledIppPrinter::~StalledIppPrinter() {
    _stopping = true;
    _thread.join();
    ::close(_fd);
}

std::string StalledIppPrinter::uri() const {
    return "ipp://127.0.0.1:" + std::to_string(_port) + "/ipp/print";
}

// Answers the requests of one connection in turn. `bytes` holds what was received but not yet
// used, and carries over from one request to the next.
void StalledIppPrinter::serve(int connection) {
    std::string bytes;
    for (;;) {
        std::size_t end;
        // The blank line that ends the head may arrive split over two reads, so the whole buffer
        // is searched again after each.
        while ((end = bytes.find("\r\n\r\n")) == std::string::npos) {
            if (!readMore(connection, bytes, _stopping)) {
                return;
            }
        }
        const std::string head = bytes.substr(0, end + 4);
        bytes.erase(0, end + 4);
        const std::size_t length = head.find("Content-Length: ");
        // The document is sent in chunks.
        if (length == std::string::npos && _fault == Fault::refuseDocument) {
            // Sent in place of "100 Continue", so a client that waits for that never gets to send
            // the document.
            const std::string refusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            (void)::write(connection, refusal.data(), refusal.size());
            return;
        }
        // A client that sent this expectation holds its body back until it is told to go on.
        if (head.find("100-continue") != std::string::npos) {
            const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
            (void)::write(connection, goOn.data(), goOn.size());
        }
        if (length == std::string::npos && _fault == Fault::failDocument) {
            // A chunk of size zero ends the body. It normally follows the line break of the chunk
            // before it; the second test covers a body that has no other chunk.
            while (bytes.find("\r\n0\r\n\r\n") == std::string::npos &&
                   !bytes.starts_with("0\r\n\r\n")) {
                if (!readMore(connection, bytes, _stopping)) {
                    return;
                }
            }
            // The first chunk holds the request's head: its id follows version and operation.
            const std::size_t chunk = bytes.find("\r\n") + 2;
            // If the size line is "1a", `chunk` is 4, and the id is bytes 8 to 11, after two bytes
            // each of version and operation.
            answerWith(connection, ippAnswer(bytes.substr(chunk + 4, 4), kServerError));
            // The job's cancel follows.
            bytes.clear();
            continue;
        }
        if (length == std::string::npos) {
            // From here on nothing more is read.
            _stalled = true;
            return;
        }
        // 16 is the length of "Content-Length: "; stoul stops at the line break after the digits.
        const std::size_t size = std::stoul(head.substr(length + 16));
        // At least 8 bytes are awaited because the operation and the id are read from the first 8.
        while (bytes.size() < std::max<std::size_t>(size, 8)) {
            if (!readMore(connection, bytes, _stopping)) {
                return;
            }
        }
        // Byte 3 is the low byte of the operation. Only Create-Job is turned down; other requests,
        // such as the one for the printer's attributes, still succeed.
        const bool refused = _fault == Fault::refuseJob && bytes[3] == kCreateJob;
        const std::string body = ippAnswer(bytes.substr(4, 4), refused ? kServerError : 0);
        // Removes just this body, so the start of a following request that came with it is kept.
        bytes.erase(0, size);
        answerWith(connection, body);
    }
}

}  // namespace vesk::test
