// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/delivery/output_sink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/thread_start.h"
#include "output/stream/output_error.h"

namespace vesk::engine::output {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;
constexpr int kConnectTimeoutMs = 5000;
// A printer that takes no data for this long has stopped.
constexpr auto kStallLimit = std::chrono::seconds(60);
// A direct printer answers "busy" while it still prints an earlier job.
constexpr auto kBusyLimit = std::chrono::seconds(30);
constexpr auto kPollStep = std::chrono::milliseconds(100);
// How long a printer that has acknowledged the whole job is given to close or reset the
// connection before the job counts as delivered; many keep it open while they print.
constexpr auto kCloseGrace = std::chrono::seconds(1);

std::string errnoText(int error) {
    return std::strerror(error);
}

// Collects the writer's small records into large writes.
class BufferedSink : public OutputSink {
public:
    void write(std::span<const std::uint8_t> bytes) final {
        _buffer.insert(_buffer.end(), bytes.begin(), bytes.end());
        if (_buffer.size() >= kBufferBytes) {
            flush();
        }
    }

protected:
    void flush() {
        if (!_buffer.empty()) {
            send(_buffer);
            _buffer.clear();
        }
    }
    virtual void send(std::span<const std::uint8_t> bytes) = 0;

private:
    std::vector<std::uint8_t> _buffer;
};

// --- Print files ---

class FileSink final : public BufferedSink {
public:
    FileSink(std::filesystem::path target, std::filesystem::path temporary, int fd)
        : _target(std::move(target)), _temporary(std::move(temporary)), _fd(fd) {}
    ~FileSink() override { abort(); }

    void finish() override {
        flush();
        const int fd = std::exchange(_fd, -1);
        const bool synced = ::fsync(fd) == 0;
        const int syncError = errno;
        const bool closed = ::close(fd) == 0;
        if (!synced || !closed) {
            removeQuietly(_temporary);
            throw OutputError(std::string(synced ? "Unable to close PRN temporary file: "
                                                 : "Unable to synchronize PRN temporary file: ") +
                              errnoText(synced ? errno : syncError));
        }
        try {
            commitTemporary(_temporary, _target);
        } catch (const std::exception& error) {
            removeQuietly(_temporary);
            throw OutputError(std::string("Unable to replace PRN output file: ") + error.what());
        }
        _temporary.clear();
    }

    void abort() noexcept override {
        if (_fd >= 0) {
            ::close(std::exchange(_fd, -1));
        }
        removeQuietly(_temporary);
        _temporary.clear();
    }

private:
    void send(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw OutputError("Unable to write PRN temporary file: " + errnoText(errno));
            }
            done += static_cast<std::size_t>(n);
        }
        // The disk starts on what is written while the page is still rendered, so the sync at
        // the end waits for little more than the last piece. Only a hint: the sync decides.
        ::sync_file_range(_fd, _written, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
        _written += static_cast<off_t>(bytes.size());
    }

    std::filesystem::path _target;
    std::filesystem::path _temporary;
    int _fd;
    off_t _written = 0;
};

// --- Raw TCP ---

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

// One lookup of a host name, shared by the thread that makes it and the job that waits for it.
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

// Connects as the job starts, a few seconds at most for each address the host has; a cancel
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

    // The kernel takes a whole small job at once, so a printer that drops the connection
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

// --- Print queues ---

bool isPrinterAddress(const std::string& queue) {
    return queue.starts_with("ipp://") || queue.starts_with("ipps://");
}

// The name the operator knows a queue by: a system queue's own name without the engine's scheme
// ("cups://Film" is "Film"), a printer address as it is.
std::string queueName(const std::string& queue) {
    for (const std::string_view scheme : {"cups://", "bonjour://"}) {
        if (queue.starts_with(scheme)) {
            return queue.substr(scheme.size());
        }
    }
    return queue;
}

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// A raw job on a queue of the print service (by name), or straight on an IPP printer (by its
// address), in plain IPP operations: Create-Job, then one Send-Document whose data follows as
// it is made. Whether the queue exists and takes jobs is asked at once; the job itself is made
// once the first data is ready, so a failed render leaves none behind.
class QueueSink final : public BufferedSink {
public:
    QueueSink(const std::string& queue, std::string jobName,
              std::shared_ptr<const std::atomic<bool>> cancelled)
        : _queue(queue)
        , _name(queueName(queue))
        , _jobName(std::move(jobName))
        , _cancelled(std::move(cancelled)) {}

    // Finds the queue, connects to its service and asks whether it takes jobs.
    void connect() override {
        if (_http) {
            return;
        }
        // The print service's address is read afresh, not as this thread first found it.
        cupsSetServer(nullptr);
        const bool address = isPrinterAddress(_queue);
        _dest.reset(address ? cupsGetDestWithURI(nullptr, _queue.c_str())
                            : cupsGetNamedDest(CUPS_HTTP_DEFAULT, _name.c_str(), nullptr));
        if (!_dest) {
            throwMissingQueue();
        }
        const char* uri =
            cupsGetOption("printer-uri-supported", _dest->num_options, _dest->options);
        _uri = uri != nullptr ? uri : _queue;
        char scheme[32], user[256], host[256], resource[1024];
        int port = 0;
        if (httpSeparateURI(HTTP_URI_CODING_ALL, _uri.c_str(), scheme, sizeof scheme, user,
                            sizeof user, host, sizeof host, &port, resource,
                            sizeof resource) < HTTP_URI_OK) {
            throw OutputError("The print queue \"" + _name + "\" does not exist.");
        }
        _resource = resource;
        _http.reset(cupsConnectDest(_dest.get(),
                                    address ? CUPS_DEST_FLAGS_DEVICE : CUPS_DEST_FLAGS_NONE,
                                    kConnectTimeoutMs, nullptr, nullptr, 0, nullptr, nullptr));
        if (!_http) {
            throw OutputError(offlineMessage(_name + ": " + cupsLastErrorString()));
        }
        // A printer that stops taking data would hold a write or a read for good: each wait
        // ends after a poll step and goes on unless the job is cancelled.
        httpSetTimeout(_http.get(), std::chrono::duration<double>(kPollStep).count(),
                       &QueueSink::goOn, const_cast<std::atomic<bool>*>(_cancelled.get()));
        checkAccepting();
    }

    ~QueueSink() override { abort(); }

    void finish() override {
        connect();
        flush();
        begin();
        const std::unique_ptr<ipp_t, IppDelete> response(
            cupsGetResponse(_http.get(), _resource.c_str()));
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            throwIfCancelled();
            throw OutputError(explained("System print queue upload could not be completed.",
                                        cupsLastErrorString()));
        }
        _job = 0;
    }

    void abort() noexcept override {
        if (_job != 0 && _http) {
            ipp_t* request = operation(IPP_OP_CANCEL_JOB);
            ippDelete(cupsDoRequest(_http.get(), request, _resource.c_str()));
        }
        _job = 0;
    }

private:
    static int goOn(http_t*, void* cancelled) {
        return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 0 : 1;
    }

    void throwIfCancelled() const {
        if (_cancelled->load()) {
            throwCancelled();
        }
    }

    // The print service answers "not found" for a queue it lacks, and the library says the
    // same when there is no service to ask: only reaching the service tells them apart.
    [[noreturn]] void throwMissingQueue() const {
        if (!isPrinterAddress(_queue)) {
            const std::unique_ptr<http_t, HttpClose> service(
                httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             kConnectTimeoutMs, nullptr));
            if (!service) {
                throw OutputError(offlineMessage(_name + ": the print service cannot be reached"));
            }
        }
        throw OutputError("The print queue \"" + _name + "\" does not exist.");
    }

    // A request for the queue, with the job's id once there is one.
    ipp_t* operation(ipp_op_t op) const {
        ipp_t* request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, _uri.c_str());
        if (_job != 0) {
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", _job);
        }
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        return request;
    }

    void checkAccepting() {
        ipp_t* request = operation(IPP_OP_GET_PRINTER_ATTRIBUTES);
        static const char* const wanted[] = {"printer-is-accepting-jobs", "printer-state"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                      nullptr, wanted);
        const std::unique_ptr<ipp_t, IppDelete> response(
            cupsDoRequest(_http.get(), request, _resource.c_str()));
        if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
            if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
                throw OutputError("The print queue \"" + _name + "\" does not exist.");
            }
            throw OutputError(offlineMessage(_name + ": " + cupsLastErrorString()));
        }
        ipp_attribute_t* accepting =
            ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        if (accepting != nullptr && !ippGetBoolean(accepting, 0)) {
            throw OutputError("The print queue \"" + _name + "\" does not accept jobs.");
        }
    }

    // The job's id; 0 with the reason in cupsLastError().
    int createJob() {
        ipp_t* request = operation(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                     _jobName.c_str());
        const std::unique_ptr<ipp_t, IppDelete> response(
            cupsDoRequest(_http.get(), request, _resource.c_str()));
        ipp_attribute_t* id =
            response ? ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
        return id != nullptr && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE
                   ? ippGetInteger(id, 0)
                   : 0;
    }

    void begin() {
        if (_started) {
            return;
        }
        connect();
        // A printer that still prints an earlier job answers busy: it is asked again.
        const auto deadline = std::chrono::steady_clock::now() + kBusyLimit;
        while ((_job = createJob()) <= 0) {
            throwIfCancelled();
            if (cupsLastError() != IPP_STATUS_ERROR_BUSY ||
                std::chrono::steady_clock::now() > deadline) {
                throw OutputError(explained("System print queue job could not be created.",
                                            cupsLastErrorString()));
            }
            std::this_thread::sleep_for(kPollStep);
        }
        ipp_t* request = operation(IPP_OP_SEND_DOCUMENT);
        // Raw: a queue passes the bytes on as they are.
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     CUPS_FORMAT_RAW);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                     _jobName.c_str());
        ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
        const http_status_t status =
            cupsSendRequest(_http.get(), request, _resource.c_str(), CUPS_LENGTH_VARIABLE);
        ippDelete(request);
        if (status != HTTP_STATUS_CONTINUE) {
            throwIfCancelled();
            throw OutputError(explained("System print queue upload could not be started.",
                                        cupsLastErrorString()));
        }
        _started = true;
    }

    void send(std::span<const std::uint8_t> bytes) override {
        begin();
        throwIfCancelled();
        if (cupsWriteRequestData(_http.get(), reinterpret_cast<const char*>(bytes.data()),
                                 bytes.size()) != HTTP_STATUS_CONTINUE) {
            throwIfCancelled();
            throw OutputError(
                explained("System print queue upload failed.", cupsLastErrorString()));
        }
    }

    std::string _queue;
    std::string _name;
    std::string _jobName;
    std::shared_ptr<const std::atomic<bool>> _cancelled;
    std::unique_ptr<cups_dest_t, DestFree> _dest;
    std::string _uri;
    std::string _resource;
    std::unique_ptr<http_t, HttpClose> _http;
    int _job = 0;
    bool _started = false;
};

}  // namespace

std::string Target::label() const {
    switch (kind) {
        case Kind::file:
            return file.filename().string();
        case Kind::queue:
            return queueName(queue);
        case Kind::tcp:
            return host + ":" + std::to_string(port);
        case Kind::none:
            break;
    }
    return {};
}

std::string explained(std::string_view failure, const std::string& detail) {
    return std::string(failure) + " (" + detail + ")";
}

std::string offlineMessage(const std::string& detail) {
    return explained("Printer is offline or unavailable.", detail);
}

std::unique_ptr<OutputSink> openFile(const std::filesystem::path& path) {
    if (path.empty()) {
        throw OutputError("PRN output path is empty.");
    }
    // What a project save would not replace, a print file does not either, in the print
    // file's own words.
    if (const std::string why = replaceRefusal(path); !why.empty()) {
        std::error_code error;
        const std::filesystem::file_status existing = std::filesystem::status(path, error);
        if (error && existing.type() != std::filesystem::file_type::not_found) {
            throw OutputError("Unable to inspect existing PRN output file: " + path.string() + " " +
                              why);
        }
        if (!std::filesystem::is_regular_file(existing)) {
            throw OutputError("Existing PRN output is not a regular file.");
        }
        throw OutputError("Existing PRN output file is not writable: " + path.string());
    }
    // Through a link the file it names is replaced, beside itself (a rename stays within one
    // file system); the rename gives the new file the permissions of the one it replaces.
    const std::filesystem::path file = followedLink(path);
    const std::filesystem::path temporary = temporarySibling(file);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw OutputError("Unable to open PRN temporary file: " + errnoText(errno));
    }
    return std::make_unique<FileSink>(file, temporary, fd);
}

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

std::unique_ptr<OutputSink> openQueue(const std::string& queue, const std::string& jobName,
                                      std::shared_ptr<const std::atomic<bool>> cancelled) {
    if (queue.empty()) {
        throw OutputError("No print queue is set for this printer.");
    }
    return std::make_unique<QueueSink>(queue, jobName, std::move(cancelled));
}

std::unique_ptr<OutputSink> openTarget(const Target& target, const std::string& jobName,
                                       std::shared_ptr<const std::atomic<bool>> cancelled) {
    switch (target.kind) {
        case Target::Kind::file:
            return openFile(target.file);
        case Target::Kind::queue:
            return openQueue(target.queue, jobName, std::move(cancelled));
        case Target::Kind::tcp:
            return openTcp(target.host, target.port, std::move(cancelled));
        case Target::Kind::none:
            break;
    }
    throw OutputError("The printer has no output connection.");
}

}  // namespace vesk::engine::output
