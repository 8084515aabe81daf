// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/delivery/tcp_sink.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <linux/sockios.h>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "base/thread_start.h"
#include "output/delivery/buffered_sink.h"
#include "output/stream/output_error.h"

namespace vesk::engine::output {

namespace {

// A printer that takes no data for this long has stopped.
constexpr auto kStallLimit = std::chrono::seconds(60);
// How long a printer that has acknowledged the whole stream is given to close or reset the
// connection before the stream counts as delivered; many keep it open while they print.
constexpr auto kCloseGrace = std::chrono::seconds(1);

std::mutex g_resolverMutex;
Resolver g_resolver;

Resolver currentResolver() {
    std::lock_guard lock(g_resolverMutex);
    return g_resolver ? g_resolver : Resolver(&::getaddrinfo);
}

struct AddressesFree {
    void operator()(addrinfo* found) const { ::freeaddrinfo(found); }
};
using Addresses = std::unique_ptr<addrinfo, AddressesFree>;

// One lookup of a host name, shared by the thread that makes it and the run that waits for it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int rc = 0;
    Addresses found;
};

// The host's addresses. A lookup cannot be cancelled and may wait on a name server for long, so
// it runs on a thread of its own that nobody joins: a cancel ends the wait within a poll step,
// and the thread ends whenever the name server answers, dropping what it found.
Addresses resolve(const std::string& host, int port, const std::atomic<bool>& cancelled) {
    const std::string label = host + ":" + std::to_string(port);
    auto lookup = std::make_shared<Lookup>();
    try {
        startThread([lookup, resolver = currentResolver(), host, service = std::to_string(port)] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int rc = resolver(host.c_str(), service.c_str(), &hints, &found);
            std::lock_guard lock(lookup->mutex);
            lookup->rc = rc;
            lookup->found.reset(rc == 0 ? found : nullptr);
            lookup->done = true;
            lookup->answered.notify_all();
        }).detach();
    } catch (const std::system_error& error) {
        throw OutputError(offlineMessage(label + ": " + error.what()));
    }
    std::unique_lock lock(lookup->mutex);
    while (!lookup->answered.wait_for(lock, kPollStep, [&] { return lookup->done; })) {
        if (cancelled.load()) {
            throwCancelled();
        }
    }
    if (lookup->rc != 0) {
        throw OutputError(offlineMessage(label + ": " + ::gai_strerror(lookup->rc)));
    }
    return std::move(lookup->found);
}

// Connects as the run starts, a few seconds at most for each address the host has; a cancel
// ends the wait within a poll step.
int connectSocket(const std::string& host, int port, const std::atomic<bool>& cancelled) {
    const std::string label = host + ":" + std::to_string(port);
    const Addresses found = resolve(host, port, cancelled);
    std::string failure = "no address";
    int fd = -1;
    for (const addrinfo* address = found.get(); address != nullptr && fd < 0 && !cancelled.load();
         address = address->ai_next) {
        fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      address->ai_protocol);
        if (fd < 0) {
            failure = errnoText(errno);
            continue;
        }
        int rc = ::connect(fd, address->ai_addr, address->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
            int error = ETIMEDOUT;
            while (!cancelled.load() && std::chrono::steady_clock::now() < deadline) {
                pollfd waiting{fd, POLLOUT, 0};
                if (::poll(&waiting, 1, static_cast<int>(kPollStep.count())) > 0) {
                    socklen_t length = sizeof(error);
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                    break;
                }
            }
            errno = error;
            rc = error == 0 ? 0 : -1;
        }
        if (rc != 0) {
            failure = errnoText(errno);
            ::close(fd);
            fd = -1;
        }
    }
    if (cancelled.load()) {
        if (fd >= 0) {
            ::close(fd);
        }
        throwCancelled();
    }
    if (fd < 0) {
        throw OutputError(offlineMessage(label + ": " + failure));
    }
    return fd;
}

class SocketSink final : public BufferedSink {
public:
    SocketSink(std::string host, int port, std::shared_ptr<const std::atomic<bool>> cancelled)
        : _host(std::move(host))
        , _port(port)
        , _label(_host + ":" + std::to_string(port))
        , _cancelled(std::move(cancelled)) {}
    ~SocketSink() override { abort(); }

    void connect() override {
        if (_fd < 0) {
            _fd = connectSocket(_host, _port, *_cancelled);
        }
    }

    void finish() override {
        connect();
        flush();
        ::shutdown(_fd, SHUT_WR);
        awaitDelivery();
        ::close(std::exchange(_fd, -1));
    }

    void abort() noexcept override {
        if (_fd >= 0) {
            ::close(std::exchange(_fd, -1));
        }
    }

private:
    std::string stopped(int error) const {
        return "The printer at " + _label + " stopped taking data: " + errnoText(error);
    }

    // The kernel takes a whole small stream at once, so a printer that drops the connection
    // halfway shows only afterwards: as a reset, or as bytes it never acknowledges. Done once
    // the printer has acknowledged every byte and then closed its end or kept quiet a moment.
    void awaitDelivery() {
        auto lastProgress = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> acknowledged;
        int unacknowledged = INT_MAX;
        bool closed = false;
        while (true) {
            if (_cancelled->load()) {
                throwCancelled();
            }
            if (closed) {
                // A printer that closed before it had everything resets what came after.
                std::this_thread::sleep_for(kPollStep);
                int error = 0;
                socklen_t length = sizeof(error);
                if (::getsockopt(_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0) {
                    throw OutputError(stopped(error));
                }
            } else if (pollfd waiting{_fd, POLLIN, 0};
                       ::poll(&waiting, 1, static_cast<int>(kPollStep.count())) > 0) {
                std::uint8_t answer[4096];
                // What the printer says back is not read.
                const ssize_t n = ::recv(_fd, answer, sizeof answer, MSG_DONTWAIT);
                closed = n == 0;
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    throw OutputError(stopped(errno));
                }
            }
            const auto now = std::chrono::steady_clock::now();
            int left = 0;
            if (::ioctl(_fd, SIOCOUTQ, &left) != 0) {
                return;  // nothing to learn from this socket: the bytes are sent
            }
            if (left < unacknowledged) {
                unacknowledged = left;
                lastProgress = now;
            }
            if (left == 0) {
                acknowledged = acknowledged.value_or(now);
                if (closed || now - *acknowledged >= kCloseGrace) {
                    return;
                }
            } else if (now - lastProgress > kStallLimit) {
                throw OutputError("The printer at " + _label + " stopped taking data.");
            }
        }
    }

    void send(std::span<const std::uint8_t> bytes) override {
        connect();
        std::size_t done = 0;
        auto lastProgress = std::chrono::steady_clock::now();
        while (done < bytes.size()) {
            if (_cancelled->load()) {
                throwCancelled();
            }
            const ssize_t n =
                ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                lastProgress = std::chrono::steady_clock::now();
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                throw OutputError(stopped(errno));
            }
            if (std::chrono::steady_clock::now() - lastProgress > kStallLimit) {
                throw OutputError("The printer at " + _label + " stopped taking data.");
            }
            pollfd waiting{_fd, POLLOUT, 0};
            ::poll(&waiting, 1, static_cast<int>(kPollStep.count()));
        }
    }

    std::string _host;
    int _port;
    std::string _label;
    std::shared_ptr<const std::atomic<bool>> _cancelled;
    int _fd = -1;
};

}  // namespace

void setResolver(Resolver resolver) {
    std::lock_guard lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

std::unique_ptr<OutputSink> openTcp(const std::string& host, int port,
                                    std::shared_ptr<const std::atomic<bool>> cancelled) {
    if (host.empty() || port < 1 || port > 65535) {
        throw OutputError(offlineMessage("no printer address is set"));
    }
    return std::make_unique<SocketSink>(host, port, std::move(cancelled));
}

}  // namespace vesk::engine::output
